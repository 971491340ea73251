#include "ui/testing/testingwindow.h"

#include "audio/jackworker.h"
#include "audio/jackworkerthread.h"
#include "db/databasemanager.h"
#include "ui/screenlabels.h"
#include "ui/training/customcombobox.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <limits>
#include <random>

namespace {

using ScreenLabels::createCaption;
using ScreenLabels::createHeading;

const QString controlStyle = QStringLiteral("color: #FFFFFF; padding: 4px");
const QString notStartedMessage = QStringLiteral("Please start the session first");
const int controlWidth = 250;
const int controlHeight = 30;
const int captionHeight = 20;
const int trackButtonWidth = 100;
const int responseTimeWithoutPlay = 1000;

QPushButton* createTrackButton(const QString& text, Qt::Key key)
{
    auto* button = new QPushButton(text);
    button->setStyleSheet(controlStyle);
    button->setFixedWidth(trackButtonWidth);
    const QKeySequence shortcut(key);
    button->setShortcut(shortcut);
    button->setToolTip(QStringLiteral("Key: %1").arg(shortcut.toString(QKeySequence::NativeText)));
    return button;
}

QString trackName(TrackType trackType)
{
    return trackType == TrackType::Modified ? QStringLiteral("Modified") : QStringLiteral("Reference");
}

} // namespace

TestingWindow::TestingWindow(QWidget* parent)
    : QWidget(parent)
{
}

// The worker thread ends with the screen, stopping the engine and closing its
// JACK client, so that nothing of the audio side outlives the screen.
TestingWindow::~TestingWindow() = default;

QWidget* TestingWindow::createWidget()
{
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(40, 40, 0, 0);

    auto* mainRow = new QHBoxLayout;
    mainRow->addSpacing(20);
    mainRow->addWidget(createControlPanel());
    mainRow->addSpacing(50);
    mainRow->addWidget(createTrialPanel());
    mainRow->addStretch();
    pageLayout->addLayout(mainRow);
    pageLayout->addStretch();

    startWorkerThread();

    connect(startSessionButton, &QPushButton::clicked, this, &TestingWindow::toggleSession);
    connect(trialsSpinBox, &QSpinBox::valueChanged, this, [this](int value) {
        numberOfTrials = value;
        showAttempt(currentTrial + 1);
    });
    connect(audioFileComboBox, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < audioSamples.size())
            didSelectAudioFile(audioSamples.at(index));
    });
    if (QCoreApplication::instance()) {
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                &TestingWindow::endSessionOnQuit);
    }
    return page;
}

QWidget* TestingWindow::createControlPanel()
{
    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->addSpacing(20);

    column->addWidget(createHeading(QStringLiteral("Control Panel")));
    column->addSpacing(20);

    auto* statusBlock = new QVBoxLayout;
    statusBlock->addStretch();
    statusLabel = new QLabel(QStringLiteral("Status: Stopped"));
    statusLabel->setStyleSheet(QStringLiteral("color: white; font-size: 12pt"));
    statusBlock->addWidget(statusLabel);
    statusBlock->addSpacing(8);
    startSessionButton = new QPushButton(QStringLiteral("Start Session"));
    startSessionButton->setStyleSheet(controlStyle);
    statusBlock->addWidget(startSessionButton);
    statusBlock->addStretch();
    column->addLayout(statusBlock);
    column->addSpacing(40);

    auto* trialsBlock = new QVBoxLayout;
    trialsBlock->addWidget(createCaption(QStringLiteral("Select number of trials"), Qt::AlignLeft));
    trialsSpinBox = new QSpinBox;
    trialsSpinBox->setRange(5, 100);
    trialsSpinBox->setValue(numberOfTrials);
    trialsSpinBox->setFixedSize(controlWidth, controlHeight);
    trialsSpinBox->setStyleSheet(controlStyle);
    trialsBlock->addWidget(trialsSpinBox);
    column->addLayout(trialsBlock);
    column->addSpacing(20);

    auto* fileBlock = new QVBoxLayout;
    fileBlock->addWidget(createCaption(QStringLiteral("Select the audio file"), Qt::AlignLeft));
    audioFileComboBox = new CustomComboBox;
    audioFileComboBox->setFixedSize(controlWidth, controlHeight);
    audioFileComboBox->setStyleSheet(controlStyle);
    fileBlock->addWidget(audioFileComboBox);
    column->addLayout(fileBlock);
    column->addStretch();
    return panel;
}

QWidget* TestingWindow::createTrialPanel()
{
    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->addSpacing(20);

    attemptLabel = new QLabel;
    attemptLabel->setStyleSheet(QStringLiteral("color: white; font-weight: bold"));
    attemptLabel->setAlignment(Qt::AlignHCenter);
    attemptLabel->setFixedHeight(captionHeight);
    showAttempt(currentTrial + 1);
    column->addWidget(attemptLabel);
    column->addSpacing(30);

    currentlyPlayingLabel = createCaption(QStringLiteral("Currently Playing: None"), Qt::AlignHCenter);
    column->addWidget(currentlyPlayingLabel);
    column->addSpacing(10);

    auto* playA = createTrackButton(QStringLiteral("Play A"), Qt::Key_A);
    auto* playX = createTrackButton(QStringLiteral("Play X"), Qt::Key_X);
    auto* playB = createTrackButton(QStringLiteral("Play B"), Qt::Key_B);
    auto* playRow = new QHBoxLayout;
    playRow->addStretch();
    playRow->addWidget(playA);
    playRow->addSpacing(20);
    playRow->addWidget(playX);
    playRow->addSpacing(20);
    playRow->addWidget(playB);
    playRow->addStretch();
    column->addLayout(playRow);
    column->addSpacing(60);

    column->addWidget(createCaption(QStringLiteral("Which one of A or B do you think was X?"), Qt::AlignHCenter));
    column->addSpacing(20);

    auto* answerA = createTrackButton(QStringLiteral("X = A"), Qt::Key_1);
    auto* answerB = createTrackButton(QStringLiteral("X = B"), Qt::Key_2);
    auto* answerRow = new QHBoxLayout;
    answerRow->addStretch();
    answerRow->addWidget(answerA);
    answerRow->addSpacing(20);
    answerRow->addWidget(answerB);
    answerRow->addStretch();
    column->addLayout(answerRow);
    column->addStretch();

    connectWidgets(playA, playX, playB, answerA, answerB);
    return panel;
}

void TestingWindow::connectWidgets(QPushButton* playA, QPushButton* playX, QPushButton* playB,
                                   QPushButton* answerA, QPushButton* answerB)
{
    connect(playA, &QPushButton::clicked, this, &TestingWindow::playTrackA);
    connect(playX, &QPushButton::clicked, this, &TestingWindow::playTrackX);
    connect(playB, &QPushButton::clicked, this, &TestingWindow::playTrackB);
    connect(answerA, &QPushButton::clicked, this, [this] { answerTrial(QStringLiteral("A")); });
    connect(answerB, &QPushButton::clicked, this, [this] { answerTrial(QStringLiteral("B")); });
}

void TestingWindow::startWorkerThread()
{
    workerThread = std::make_unique<JackWorkerThread>();
    // Before the thread starts: its first act is to report "Ready".
    connect(jackWorker(), &JackWorker::jackEngineStatus, this, &TestingWindow::handleEngineStatus);
    workerThread->start();
}

void TestingWindow::setDatabaseManager(DatabaseManager* manager)
{
    databaseManager = manager;
}

void TestingWindow::populateAudioFiles()
{
    if (!databaseManager)
        return;
    audioFileComboBox->clear();
    audioSamples = databaseManager->getAudioFiles();
    for (int i = 0; i < audioSamples.size(); ++i) {
        const AudioSample& sample = audioSamples.at(i);
        audioFileComboBox->addItem(sample.fileName);
        if (sample.path == selectedAudioFilePath) {
            audioFileComboBox->setCurrentIndex(i);
            selectedAudioFileId = sample.sampleId;
        }
    }
    if (selectedAudioFilePath.isEmpty() && !audioSamples.isEmpty()) {
        selectedAudioFilePath = audioSamples.first().path;
        selectedAudioFileId = audioSamples.first().sampleId;
    }
}

void TestingWindow::updateSelectedAudioFile(QString filePath)
{
    selectedAudioFilePath = filePath;
    for (const AudioSample& sample : std::as_const(audioSamples)) {
        if (sample.path == filePath) {
            selectedAudioFileId = sample.sampleId;
            break;
        }
    }
}

void TestingWindow::updateSelectedFilterType(FilterType filterType)
{
    selectedFilterType = filterType;
}

void TestingWindow::updateFilterParameters(int newGain, int newFrequency)
{
    gain = newGain;
    frequency = newFrequency;
}

int TestingWindow::getGain() const
{
    return gain;
}

int TestingWindow::getFrequency() const
{
    return frequency;
}

FilterType TestingWindow::getSelectedFilterType() const
{
    return selectedFilterType;
}

QString TestingWindow::getSelectedAudioFilePath() const
{
    return selectedAudioFilePath;
}

void TestingWindow::setMessageBoxRunner(MessageBoxRunner runner)
{
    messageBoxRunner = std::move(runner);
}

void TestingWindow::runMessageBox(QMessageBox& box)
{
    if (messageBoxRunner)
        messageBoxRunner(box);
    else
        box.exec();
}

void TestingWindow::shuffleTracks(TrackType& trackA, TrackType& trackB)
{
    std::random_device device("default");
    std::mt19937 generator(device());
    std::uniform_int_distribution<int> distribution(0, 1);
    if (distribution(generator) == 1) {
        trackA = TrackType::Modified;
        trackB = TrackType::Reference;
    } else {
        trackA = TrackType::Reference;
        trackB = TrackType::Modified;
    }
}

void TestingWindow::didSelectAudioFile(AudioSample audioSample)
{
    if (audioSample.path.isEmpty())
        return;
    selectedAudioFilePath = audioSample.path;
    selectedAudioFileId = audioSample.sampleId;
}

void TestingWindow::startPlayingTrackA()
{
    playTrack(buttonATrackType, QStringLiteral("Currently playing: Track A"));
}

void TestingWindow::playTrackA()
{
    if (!isSessionRunning())
        return showErrorDialog(notStartedMessage);
    startPlayingTrackA();
    startResponseTimer();
}

void TestingWindow::playTrackB()
{
    if (!isSessionRunning())
        return showErrorDialog(notStartedMessage);
    playTrack(buttonBTrackType, QStringLiteral("Currently playing: Track B"));
    startResponseTimer();
}

void TestingWindow::playTrackX()
{
    if (!isSessionRunning())
        return showErrorDialog(notStartedMessage);
    jackWorker()->playFromStart(audio, true);
    currentlyPlayingLabel->setText(QStringLiteral("Currently playing: Track X"));
    startResponseTimer();
}

void TestingWindow::playTrack(TrackType trackType, const QString& playingText)
{
    qDebug() << trackName(trackType);
    jackWorker()->playFromStart(audio, trackType == TrackType::Modified);
    currentlyPlayingLabel->setText(playingText);
}

void TestingWindow::showErrorDialog(const QString& message)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), message, QMessageBox::Ok);
    runMessageBox(box);
}

void TestingWindow::showSessionStartConfirmationDialog(const QString& message)
{
    if (confirm(message, QStringLiteral("Start session")))
        startTestingSessionAction();
}

void TestingWindow::showSessionStopConfirmationDialog(const QString& message)
{
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("Confirmation"));
    box.setText(message);
    box.addButton(QStringLiteral("Close"), QMessageBox::AcceptRole);
    runMessageBox(box);
    // Dismissing the box counts as pressing its only button.
    stopTestingSessionAction();
}

void TestingWindow::showSessionEarlyEndConfirmationDialog(const QString& message)
{
    if (confirm(message, QStringLiteral("Stop session")))
        stopTestingSessionAction();
}

// Asks with a named accepting button beside "Close"; true when the accepting
// button was pressed.
bool TestingWindow::confirm(const QString& message, const QString& acceptText)
{
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("Confirmation"));
    box.setText(message);
    QAbstractButton* accept = box.addButton(acceptText, QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Close"), QMessageBox::RejectRole);
    runMessageBox(box);
    return box.clickedButton() == accept;
}

void TestingWindow::toggleSession()
{
    if (!isSessionRunning()) {
        showSessionStartConfirmationDialog(
            QStringLiteral("The session will have the same filter parameter configugation as your last "
                           "training session.\nDo you want to start new testing session?"));
    } else if (currentTrial != numberOfTrials) {
        showSessionEarlyEndConfirmationDialog(QStringLiteral("You did not attempt all trials. Are you sure?"));
    }
}

void TestingWindow::startTestingSessionAction()
{
    if (isSessionRunning())
        return;
    if (!loadSelectedAudioFile(selectedAudioFilePath)) {
        showErrorDialog(QStringLiteral("File not loaded. Please select a different file."));
        return;
    }
    if (!databaseManager)
        return;

    // The engine comes first: a session row is written only for a session
    // that can actually play.
    lastEngineStatus.clear();
    jackWorker()->startJackServer();
    if (!jackWorker()->isAudioEngineRunning()) {
        showErrorDialog(engineStartFailureMessage());
        return;
    }
    jackWorker()->setActiveFilterType(selectedFilterType);
    jackWorker()->setFilterConfig(frequency, gain);

    const int newSessionId = databaseManager->createTestSession(selectedAudioFileId, numberOfTrials);
    if (newSessionId == -1) {
        jackWorker()->stopJackServer();
        return;
    }
    sessionId = newSessionId;
    sessionOpen = true;

    currentTrial = 0;
    showAttempt(1);
    startSessionButton->setText(QStringLiteral("Stop Session"));
    shuffleTracks(buttonATrackType, buttonBTrackType);
    trialsSpinBox->setEnabled(false);
    trialsSpinBox->setToolTip(QStringLiteral("Please stop the testing session to change trials number."));
    audioFileComboBox->setEnabled(false);
    audioFileComboBox->setToolTip(QStringLiteral("Please stop the testing session to change audio file."));
    emit didChangeTestingSessionState(SessionType::Started);
    responseTimer.invalidate();
}

QString TestingWindow::engineStartFailureMessage() const
{
    const QString errorPrefix = QStringLiteral("Error: ");
    if (lastEngineStatus.startsWith(errorPrefix))
        return QStringLiteral("The audio engine could not be started: %1").arg(lastEngineStatus.mid(errorPrefix.size()));
    return QStringLiteral("The audio engine could not be started.");
}

void TestingWindow::stopTestingSessionAction()
{
    if (!isSessionRunning() || !databaseManager || sessionId == -1)
        return;
    if (!databaseManager->updateTestSessionEndTime(sessionId))
        return;
    sessionOpen = false;
    jackWorker()->stopJackServer();
    returnToIdle();
}

void TestingWindow::returnToIdle()
{
    startSessionButton->setText(QStringLiteral("Start Session"));
    trialsSpinBox->setEnabled(true);
    trialsSpinBox->setToolTip(QString());
    audioFileComboBox->setEnabled(true);
    audioFileComboBox->setToolTip(QString());
    currentTrial = 0;
    showAttempt(1);
    currentlyPlayingLabel->setText(QStringLiteral("Currently playing: None"));
    emit didChangeTestingSessionState(SessionType::Stopped);
    responseTimer.invalidate();
}

void TestingWindow::handleEngineStatus(const QString& status)
{
    lastEngineStatus = status;
    statusLabel->setText(QStringLiteral("Status: %1").arg(status));
    // The engine can stop under a session when the audio server goes away.
    // That status may arrive in the middle of a call into the worker, so the
    // session is ended once that call is over.
    if (sessionOpen && (status == QStringLiteral("Stopped") || !jackWorker()->isAudioEngineRunning()))
        QMetaObject::invokeMethod(this, &TestingWindow::endSessionAfterServerLoss, Qt::QueuedConnection);
}

void TestingWindow::endSessionAfterServerLoss()
{
    if (!sessionOpen || isSessionRunning())
        return;
    sessionOpen = false;
    if (databaseManager && !databaseManager->updateTestSessionEndTime(sessionId))
        qDebug() << "Could not store the end time of session" << sessionId;
    returnToIdle();
    showErrorDialog(QStringLiteral("The audio server stopped, so the testing session has ended.\n"
                                   "The trials answered so far are stored."));
}

// A session still open when the application quits gets its end time while
// the database is still there, and its engine is closed.
void TestingWindow::endSessionOnQuit()
{
    if (!sessionOpen)
        return;
    sessionOpen = false;
    if (databaseManager)
        databaseManager->updateTestSessionEndTime(sessionId);
    jackWorker()->stopJackServer();
}

bool TestingWindow::isSessionRunning()
{
    return workerThread && jackWorker()->isAudioEngineRunning();
}

void TestingWindow::answerTrial(const QString& userResponse)
{
    if (!isSessionRunning())
        return showErrorDialog(notStartedMessage);
    const QString correctResponse =
        buttonATrackType == TrackType::Modified ? QStringLiteral("A") : QStringLiteral("B");
    if (!databaseManager)
        return;
    int responseTime = responseTimeWithoutPlay;
    if (responseTimer.isValid())
        responseTime = int(std::min<qint64>(responseTimer.elapsed(), std::numeric_limits<int>::max()));
    if (!databaseManager->insertTrial(sessionId, correctResponse, userResponse, responseTime))
        return;
    if (currentTrial >= numberOfTrials)
        return;
    ++currentTrial;
    if (currentTrial == numberOfTrials) {
        showSessionStopConfirmationDialog(
            QStringLiteral("Testing Session Completed. Navigate to Statistics to check the test results."));
        return;
    }
    showAttempt(currentTrial + 1);
    shuffleTracks(buttonATrackType, buttonBTrackType);
    startPlayingTrackA();
    restartResponseTimer();
}

void TestingWindow::showAttempt(int attempt)
{
    attemptLabel->setText(QStringLiteral("Attempt %1/%2").arg(attempt).arg(numberOfTrials));
}

void TestingWindow::startResponseTimer()
{
    if (!responseTimer.isValid())
        responseTimer.start();
}

void TestingWindow::restartResponseTimer()
{
    responseTimer.start();
}

bool TestingWindow::loadSelectedAudioFile(QString filePath)
{
    AudioFile<float> decoded;
    if (!decoded.load(filePath.toUtf8().toStdString()))
        return false;
    audio = std::make_shared<const PlayableAudio>(std::move(decoded));
    return true;
}
