#include "ui/testing/testingwindow.h"

#include "audio/loading/audioloader.h"
#include "audio/loading/audioselection.h"
#include "audio/engine/jackworker.h"
#include "audio/loading/loudnessanalyser.h"
#include "db/databasemanager.h"
#include "ui/disabledlook.h"
#include "ui/loadingindicator.h"
#include "ui/playbackoptions.h"
#include "ui/screenlabels.h"
#include "ui/scrollablepage.h"
#include "ui/training/customcombobox.h"
#include "ui/uilog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>


namespace {

using ScreenLabels::createCaption;
using ScreenLabels::createHeading;

const QString controlStyle = DisabledLook::appliedTo(QStringLiteral("color: #FFFFFF; padding: 4px"));
const QString notStartedMessage = QStringLiteral("Please start the session first");
const QString fixedProcedure = QStringLiteral("fixed");
const QString thresholdProcedure = QStringLiteral("threshold");
const int controlWidth = 250;
const int controlHeight = 30;
const int captionHeight = 20;
const int trackButtonWidth = 100;
// The test screen plays at this volume, and records it with the session.
const int testVolumePercent = 50;

QPushButton* createTrackButton(const QString& text)
{
    auto* button = new QPushButton(text);
    button->setStyleSheet(controlStyle);
    button->setFixedWidth(trackButtonWidth);
    return button;
}

} // namespace

TestingWindow::TestingWindow(QWidget* parent)
    : QWidget(parent)
{
}

// The worker ends with the screen, stopping the engine and closing its JACK
// client (or dropping one that connects), so that nothing of the audio side
// outlives the screen.
TestingWindow::~TestingWindow() = default;

void TestingWindow::setAudioLoader(AudioLoader* loader)
{
    audioLoader = loader;
}

QWidget* TestingWindow::createWidget()
{
    connectAudioLoader();
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(40, 40, 0, 0);

    auto* mainRow = new QHBoxLayout;
    mainRow->addSpacing(20);
    mainRow->addWidget(createControlPanel());
    mainRow->addSpacing(30);
    // Beside the control panel: under the file choice the page would not
    // fit the window's smallest height.
    playbackOptions = new PlaybackOptions;
    auto* optionsColumn = new QVBoxLayout;
    optionsColumn->addSpacing(20);
    optionsColumn->addWidget(createHeading(QStringLiteral("Playback")));
    optionsColumn->addSpacing(20);
    optionsColumn->addWidget(playbackOptions);
    optionsColumn->addStretch();
    mainRow->addLayout(optionsColumn);
    mainRow->addSpacing(50);
    mainRow->addWidget(createTrialPanel());
    mainRow->addStretch();
    pageLayout->addLayout(mainRow);
    pageLayout->addStretch();

    createWorker();

    connect(startSessionButton, &QPushButton::clicked, this, &TestingWindow::toggleSession);
    connect(trialsSpinBox, &QSpinBox::valueChanged, this, [this](int value) {
        numberOfTrials = value;
        showAttempt(flow.answeredTrials() + 1);
    });
    connect(procedureComboBox, &QComboBox::currentIndexChanged, this, [this] {
        showTrialsChoice();
        showAttempt(1);
    });
    connect(audioFileComboBox, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < audioSamples.size())
            didSelectAudioFile(audioSamples.at(index));
    });
    if (QCoreApplication::instance()) {
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                &TestingWindow::endSessionOnQuit);
    }
    return ScrollablePage::wrap(page);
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
    // Room for the procedure choice within the page's height.
    column->addSpacing(20);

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
    loadingIndicator = new LoadingIndicator;
    loadingIndicator->connectTo(audioLoader);
    fileBlock->addWidget(loadingIndicator);
    column->addLayout(fileBlock);
    column->addSpacing(20);

    auto* procedureBlock = new QVBoxLayout;
    procedureBlock->addWidget(createCaption(QStringLiteral("Select the procedure"), Qt::AlignLeft));
    procedureComboBox = new QComboBox;
    procedureComboBox->setObjectName(QStringLiteral("procedureComboBox"));
    procedureComboBox->addItem(QStringLiteral("Fixed gain"), fixedProcedure);
    procedureComboBox->addItem(QStringLiteral("Find threshold"), thresholdProcedure);
    procedureComboBox->setFixedSize(controlWidth, controlHeight);
    procedureComboBox->setStyleSheet(controlStyle);
    procedureBlock->addWidget(procedureComboBox);
    column->addLayout(procedureBlock);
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
    showAttempt(1);
    column->addWidget(attemptLabel);
    column->addSpacing(30);

    currentlyPlayingLabel = createCaption(QStringLiteral("Currently Playing: None"), Qt::AlignHCenter);
    column->addWidget(currentlyPlayingLabel);
    column->addSpacing(10);

    auto* playA = createTrackButton(QStringLiteral("Play A"));
    auto* playX = createTrackButton(QStringLiteral("Play X"));
    auto* playB = createTrackButton(QStringLiteral("Play B"));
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

    auto* answerA = createTrackButton(QStringLiteral("X = A"));
    auto* answerB = createTrackButton(QStringLiteral("X = B"));
    auto* answerRow = new QHBoxLayout;
    answerRow->addStretch();
    answerRow->addWidget(answerA);
    answerRow->addSpacing(20);
    answerRow->addWidget(answerB);
    answerRow->addStretch();
    column->addLayout(answerRow);
    column->addStretch();

    connectTrackButton(playA, Qt::Key_A, &TestingWindow::playTrackA);
    connectTrackButton(playX, Qt::Key_X, &TestingWindow::playTrackX);
    connectTrackButton(playB, Qt::Key_B, &TestingWindow::playTrackB);
    connectTrackButton(answerA, Qt::Key_1, &TestingWindow::answerA);
    connectTrackButton(answerB, Qt::Key_2, &TestingWindow::answerB);
    trialButtons = {playA, playX, playB, answerA, answerB};
    return panel;
}

// The key acts at once, like a click. A button's own shortcut would animate
// a click and act about 100 ms later, making keyboard response times longer.
// The shortcut belongs to the button, so it works only while the button shows.
void TestingWindow::connectTrackButton(QPushButton* button, Qt::Key key, void (TestingWindow::*handler)())
{
    connect(button, &QPushButton::clicked, this, handler);
    const QKeySequence sequence(key);
    auto* shortcut = new QShortcut(sequence, button);
    connect(shortcut, &QShortcut::activated, this, handler);
    button->setToolTip(QStringLiteral("Key: %1").arg(sequence.toString(QKeySequence::NativeText)));
}

void TestingWindow::createWorker()
{
    engineWorker = std::make_unique<JackWorker>();
    connect(jackWorker(), &JackWorker::jackEngineStatus, this, &TestingWindow::handleEngineStatus);
    jackWorker()->setUp();
}

bool TestingWindow::isLoadingFile() const
{
    return !startAfterLoading.isEmpty() || startAfterMeasuring || (selection && selection->isLoading());
}

bool TestingWindow::isStartingSession() const
{
    return !startAfterLoading.isEmpty() || startAfterMeasuring || pendingStart.has_value();
}

void TestingWindow::connectAudioLoader()
{
    if (!audioLoader)
        audioLoader = new AudioLoader(this);
    selection = new AudioSelection(audioLoader, this);
    connect(audioLoader, &AudioLoader::loaded, this, &TestingWindow::onFileDecoded);
    connect(audioLoader, &AudioLoader::failed, this, &TestingWindow::onFileLoadFailed);
    loudnessAnalyser = new LoudnessAnalyser(this);
    connect(loudnessAnalyser, &LoudnessAnalyser::measured, this, [this] {
        if (!startAfterMeasuring)
            return;
        // Answered from the cache now.
        startAfterMeasuring = false;
        startTestingSessionAction();
    });
    // The converted file failed under a running session: nothing could play.
    connect(selection, &AudioSelection::failed, this, [this](const QString&, const QString& message) {
        if (!flow.isActive())
            return;
        endSession(false);
        showErrorDialog(message);
    });
}

void TestingWindow::onFileDecoded(const QString& path, int rate, const SharedAudio&)
{
    if (rate == 0 && path == selectedAudioFilePath)
        showFileDuration();
    if (rate != 0 || path.isEmpty() || path != startAfterLoading)
        return;
    startAfterLoading.clear();
    startTestingSessionAction();
}

void TestingWindow::onFileLoadFailed(const QString& path, const QString& message)
{
    if (path.isEmpty() || path != startAfterLoading)
        return;
    startAfterLoading.clear();
    showErrorDialog(QStringLiteral("File not loaded. Please select a different file.\n%1").arg(message));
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
    bool selectionListed = false;
    for (int i = 0; i < audioSamples.size(); ++i) {
        const AudioSample& sample = audioSamples.at(i);
        audioFileComboBox->addItem(sample.fileName);
        if (sample.path == selectedAudioFilePath) {
            audioFileComboBox->setCurrentIndex(i);
            selectedAudioFileId = sample.sampleId;
            selectionListed = true;
        }
    }
    // A file that left the list (cleared on the training screen) is no longer
    // a choice; nor is its id, which a later import may give to another file.
    if (!selectionListed) {
        selectedAudioFilePath = audioSamples.isEmpty() ? QString() : audioSamples.first().path;
        selectedAudioFileId = audioSamples.isEmpty() ? -1 : audioSamples.first().sampleId;
    }
    showFileDuration();
}

void TestingWindow::updateSelectedAudioFile(QString filePath)
{
    selectedAudioFilePath = filePath;
    // An id belongs to its path only: without a listed entry there is none.
    selectedAudioFileId = -1;
    for (const AudioSample& sample : std::as_const(audioSamples)) {
        if (sample.path == filePath) {
            selectedAudioFileId = sample.sampleId;
            break;
        }
    }
    showFileDuration();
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

void TestingWindow::setSessionClock(AbxSessionFlow::Clock clock)
{
    flow.setClock(std::move(clock));
}

void TestingWindow::setSessionCoin(AbxSessionFlow::Coin coin)
{
    flow.setCoin(std::move(coin));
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
    const bool aIsModified = AbxSessionFlow::randomCoin();
    trackA = aIsModified ? TrackType::Modified : TrackType::Reference;
    trackB = aIsModified ? TrackType::Reference : TrackType::Modified;
}

void TestingWindow::didSelectAudioFile(AudioSample audioSample)
{
    if (audioSample.path.isEmpty())
        return;
    selectedAudioFilePath = audioSample.path;
    selectedAudioFileId = audioSample.sampleId;
    showFileDuration();
}

void TestingWindow::showFileDuration()
{
    if (!playbackOptions || selectedAudioFilePath == durationPath)
        return;
    const SharedAudio decoded = audioLoader->cached(selectedAudioFilePath);
    if (!decoded || decoded->sampleRate() <= 0)
        return;
    durationPath = selectedAudioFilePath;
    playbackOptions->setDuration(double(decoded->frameCount()) / double(decoded->sampleRate()));
}

void TestingWindow::startPlayingTrackA()
{
    playTrack(flow.trackOfA() == TrackType::Modified, QStringLiteral("Currently playing: Track A"), false);
}

void TestingWindow::playTrackA()
{
    playRequested(flow.trackOfA() == TrackType::Modified, QStringLiteral("Currently playing: Track A"));
}

void TestingWindow::playTrackB()
{
    playRequested(flow.trackOfB() == TrackType::Modified, QStringLiteral("Currently playing: Track B"));
}

void TestingWindow::playTrackX()
{
    playRequested(true, QStringLiteral("Currently playing: Track X"));
}

void TestingWindow::playRequested(bool modified, const QString& playingText)
{
    if (!isSessionRunning())
        return showErrorDialog(notStartedMessage);
    playTrack(modified, playingText, playbackOptions->keepPosition());
    startResponseTimer();
}

// Every play request of the screen goes through here.
void TestingWindow::playTrack(bool modified, const QString& playingText, bool keepPosition)
{
    selection->whenReady([this, modified, keepPosition](const SharedAudio& readyAudio) {
        if (!isSessionRunning())
            return;
        if (keepPosition)
            jackWorker()->playKeepingPosition(readyAudio, modified);
        else
            jackWorker()->playFromStart(readyAudio, modified);
    });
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
    if (pendingStart) {
        // Nothing answered yet: stopped without asking.
        cancelSessionStart();
    } else if (!isSessionRunning()) {
        showSessionStartConfirmationDialog(
            QStringLiteral("The session will have the same filter parameter configugation as your last "
                           "training session.\nDo you want to start new testing session?"));
    } else if (flow.state() != AbxSessionFlow::State::Completed) {
        showSessionEarlyEndConfirmationDialog(QStringLiteral("You did not attempt all trials. Are you sure?"));
    }
}

void TestingWindow::startTestingSessionAction()
{
    if (isSessionRunning() || pendingStart)
        return;
    if (selectedAudioFilePath.isEmpty()) {
        showErrorDialog(QStringLiteral("File not loaded. Please select a different file."));
        return;
    }
    if (!databaseManager)
        return;
    // The file must still be in the file list: a cleared file's id may
    // already name another file.
    const std::optional<AudioSample> sample = listedSelectedFile();
    if (!sample) {
        populateAudioFiles();
        showErrorDialog(QStringLiteral("The selected file is no longer in the file list. "
                                       "Please select a different file."));
        return;
    }
    // The file decodes off this thread; the start goes on once it has.
    fileAudio = audioLoader->cached(selectedAudioFilePath);
    if (!fileAudio) {
        startAfterLoading = selectedAudioFilePath;
        audioLoader->request(selectedAudioFilePath);
        return;
    }
    showFileDuration();
    if (thresholdChosen())
        staircase.emplace(gain);
    else
        staircase.reset();
    const std::optional<double> matchGain = sessionMatchGain();
    if (!matchGain) {
        staircase.reset();
        startAfterMeasuring = true;
        return;
    }
    matchGainDb = *matchGain;

    // The engine comes first: a session row is written only for a session
    // that can actually play. It connects off this thread, and the session
    // starts once it runs; what the session is made of stays fixed meanwhile.
    pendingStart = PendingStart{*sample};
    lockSessionChoices();
    lastEngineStatus.clear();
    jackWorker()->startEngine();
}

void TestingWindow::finishSessionStart()
{
    const PendingStart start = *pendingStart;
    pendingStart.reset();
    jackWorker()->setVolumeLevel(testVolumePercent);
    jackWorker()->setActiveFilterType(selectedFilterType);
    const auto [loopStart, loopEnd] = sessionLoopFrames();
    jackWorker()->setLoopRange(loopStart, loopEnd);
    jackWorker()->setModifiedGainDb(matchGainDb);
    jackWorker()->setFilterConfig(frequency, staircase ? staircase->currentGain() : double(gain));
    // Converted to the server's rate off this thread, if it differs; the
    // first presses wait for it.
    selection->select(start.sample.path, jackWorker()->serverSampleRate());

    const int newSessionId =
        databaseManager->createTestSession(start.sample.sampleId, plannedTrials(), sessionSettings(start.sample));
    if (newSessionId == -1) {
        jackWorker()->stopEngine();
        showIdleControls();
        return;
    }
    sessionId = newSessionId;

    flow.start(plannedTrials());
    showAttempt(1);
    for (QPushButton* button : std::as_const(trialButtons))
        button->setEnabled(true);
    playbackOptions->followPosition(jackWorker());
    emit didChangeTestingSessionState(SessionType::Started);
}

void TestingWindow::failSessionStart()
{
    pendingStart.reset();
    showIdleControls();
    showErrorDialog(engineStartFailureMessage());
}

void TestingWindow::cancelSessionStart()
{
    pendingStart.reset();
    jackWorker()->stopEngine();
    showIdleControls();
}

void TestingWindow::lockSessionChoices()
{
    startSessionButton->setText(QStringLiteral("Stop Session"));
    trialsSpinBox->setEnabled(false);
    trialsSpinBox->setToolTip(QStringLiteral("Please stop the testing session to change trials number."));
    procedureComboBox->setEnabled(false);
    procedureComboBox->setToolTip(QStringLiteral("Please stop the testing session to change the procedure."));
    audioFileComboBox->setEnabled(false);
    audioFileComboBox->setToolTip(QStringLiteral("Please stop the testing session to change audio file."));
    playbackOptions->setLocked(true, QStringLiteral("Please stop the testing session to change the playback options."));
    // No trial exists before the session runs.
    for (QPushButton* button : std::as_const(trialButtons))
        button->setEnabled(false);
}

std::optional<AudioSample> TestingWindow::listedSelectedFile()
{
    for (const AudioSample& sample : databaseManager->getAudioFiles()) {
        if (sample.path == selectedAudioFilePath)
            return sample;
    }
    return std::nullopt;
}

SessionSettings TestingWindow::sessionSettings(const AudioSample& sample) const
{
    SessionSettings settings;
    settings.filterType = selectedFilterType;
    // A threshold session stores its first trial's gain here (the training
    // gain as the staircase takes it: within its bounds, 0 dB as a small
    // boost) and each trial's own gain beside the trial.
    settings.gainDb = staircase ? staircase->currentGain() : double(gain);
    settings.procedure = staircase ? thresholdProcedure : fixedProcedure;
    settings.frequencyHz = frequency;
    settings.volumePercent = testVolumePercent;
    settings.serverSampleRate = jackWorker()->serverSampleRate();
    settings.fileName = sample.fileName;
    settings.fileSha256 = QString::fromStdString(fileAudio->fileSha256());
    settings.fileSampleRate = fileAudio->sampleRate();
    settings.fileChannels = int(fileAudio->channelCount());
    settings.fileFrames = qint64(fileAudio->frameCount());
    // Always stored, also when off: the whole file is 0 to its length at the
    // server's rate, no match is 0 dB.
    const auto [loopStart, loopEnd] = sessionLoopFrames();
    settings.loopStartFrame = qint64(loopStart);
    settings.loopEndFrame = qint64(loopEnd);
    settings.keepPosition = playbackOptions->keepPosition();
    settings.loudnessMatchDb = matchGainDb;
    return settings;
}

std::pair<std::size_t, std::size_t> TestingWindow::sessionLoopFrames() const
{
    const int serverRate = jackWorker()->serverSampleRate();
    // The length the file has once converted to the server's rate.
    const auto playedFrames = std::size_t(std::llround(double(fileAudio->frameCount()) * serverRate /
                                                        double(std::max(fileAudio->sampleRate(), 1))));
    return playbackOptions->loopFrames(serverRate, playedFrames);
}

// Measured on the file at its own rate, over the chosen range, under the
// session's first filter: the gain differs from that at the server's rate
// by far less than anyone hears.
std::optional<double> TestingWindow::sessionMatchGain()
{
    if (!playbackOptions->matchLoudness())
        return 0.0;
    const auto [start, end] = playbackOptions->loopFrames(fileAudio->sampleRate(), fileAudio->frameCount());
    const LoudnessComparison::Filter filter{selectedFilterType, double(frequency),
                                            staircase ? staircase->currentGain() : double(gain)};
    const std::optional<LoudnessComparison> known = loudnessAnalyser->request(fileAudio, start, end, filter);
    if (!known)
        return std::nullopt;
    return known->matchGainDb();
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
    endSession(false);
}

// Ends the session whether or not its end time can be stored: a session
// left running after a failed write could not be stopped at all.
void TestingWindow::endSession(bool serverLost)
{
    const AbxSessionFlow::StopResult result = flow.stop([this] {
        return databaseManager && databaseManager->updateTestSessionEndTime(sessionId);
    });
    if (result == AbxSessionFlow::StopResult::NotRunning)
        return;
    jackWorker()->stopEngine();
    returnToIdle();
    if (serverLost) {
        showErrorDialog(QStringLiteral("The audio server stopped, so the testing session has ended.\n"
                                       "The trials answered so far are stored."));
    } else if (result == AbxSessionFlow::StopResult::EndTimeLost) {
        showErrorDialog(QStringLiteral("The testing session has been stopped, but its end time could not be "
                                       "stored. The trials answered so far are stored."));
    }
}

void TestingWindow::returnToIdle()
{
    showIdleControls();
    emit didChangeTestingSessionState(SessionType::Stopped);
}

void TestingWindow::showIdleControls()
{
    startSessionButton->setText(QStringLiteral("Start Session"));
    staircase.reset();
    showTrialsChoice();
    procedureComboBox->setEnabled(true);
    procedureComboBox->setToolTip(QString());
    audioFileComboBox->setEnabled(true);
    audioFileComboBox->setToolTip(QString());
    playbackOptions->setLocked(false, QString());
    playbackOptions->stopFollowingPosition();
    for (QPushButton* button : std::as_const(trialButtons))
        button->setEnabled(true);
    showAttempt(1);
    currentlyPlayingLabel->setText(QStringLiteral("Currently playing: None"));
}

void TestingWindow::handleEngineStatus(const QString& status)
{
    lastEngineStatus = status;
    statusLabel->setText(QStringLiteral("Status: %1").arg(status));
    if (pendingStart) {
        if (jackWorker()->isAudioEngineRunning())
            finishSessionStart();
        else if (!jackWorker()->isConnecting())
            failSessionStart();
        return;
    }
    // The engine can stop under a session when the audio server goes away.
    // That status may arrive in the middle of a call into the worker, so the
    // session is ended once that call is over.
    if (flow.isActive() && (status == QStringLiteral("Stopped") || !jackWorker()->isAudioEngineRunning()))
        QMetaObject::invokeMethod(this, &TestingWindow::endSessionAfterServerLoss, Qt::QueuedConnection);
}

void TestingWindow::endSessionAfterServerLoss()
{
    if (!flow.isActive() || isSessionRunning())
        return;
    endSession(true);
}

// A session still open when the application quits gets its end time while
// the database is still there, and its engine is closed.
void TestingWindow::endSessionOnQuit()
{
    if (pendingStart)
        cancelSessionStart();
    if (!flow.isActive())
        return;
    flow.stop([this] { return databaseManager && databaseManager->updateTestSessionEndTime(sessionId); });
    jackWorker()->stopEngine();
}

bool TestingWindow::isSessionRunning()
{
    return engineWorker && jackWorker()->isAudioEngineRunning();
}

void TestingWindow::answerA()
{
    answerTrial(QStringLiteral("A"));
}

void TestingWindow::answerB()
{
    answerTrial(QStringLiteral("B"));
}

void TestingWindow::answerTrial(const QString& userResponse)
{
    if (!isSessionRunning())
        return showErrorDialog(notStartedMessage);
    if (!databaseManager)
        return;
    AbxSessionFlow::AnswerResult result =
        flow.answer(userResponse, [this](const AbxSessionFlow::Answer& answer) { return storeTrial(answer); });
    if (staircase && result == AbxSessionFlow::AnswerResult::NextTrial && staircase->isFinished()) {
        flow.complete();
        result = AbxSessionFlow::AnswerResult::Completed;
    }
    if (staircase && result == AbxSessionFlow::AnswerResult::Completed)
        storeThresholdOutcome();
    if (result == AbxSessionFlow::AnswerResult::Completed) {
        showSessionStopConfirmationDialog(
            QStringLiteral("Testing Session Completed. Navigate to Statistics to check the test results."));
    } else if (result == AbxSessionFlow::AnswerResult::NextTrial) {
        // The next trial's filter before its first play.
        if (staircase)
            applyStaircaseGain();
        showAttempt(flow.answeredTrials() + 1);
        startPlayingTrackA();
    }
}

bool TestingWindow::storeTrial(const AbxSessionFlow::Answer& answer)
{
    const bool stored =
        staircase ? databaseManager->insertTrialWithGain(sessionId, answer.correctResponse, answer.userResponse,
                                                         answer.responseTime, staircase->currentGain())
                  : databaseManager->insertTrial(sessionId, answer.correctResponse, answer.userResponse,
                                                 answer.responseTime);
    if (!stored)
        return false;
    // Only a stored answer moves the staircase: the stored gains replay it.
    if (staircase)
        staircase->recordAnswer(answer.userResponse == answer.correctResponse);
    // Its 1000 ms is made up; the count lets the statistics say so.
    if (answer.unheard) {
        SessionOutcome outcome;
        outcome.unheardAnswers = flow.unheardAnswers() + 1;
        if (!databaseManager->updateSessionOutcome(sessionId, outcome))
            qCWarning(lcUi) << "Could not count an answer before any play for session" << sessionId;
    }
    return true;
}

void TestingWindow::showAttempt(int attempt)
{
    attemptLabel->setText(QStringLiteral("Attempt %1/%2").arg(attempt).arg(plannedTrials()));
}

bool TestingWindow::thresholdChosen() const
{
    return procedureComboBox && procedureComboBox->currentData().toString() == thresholdProcedure;
}

// A threshold session may end before its trial limit, after enough reversals.
int TestingWindow::plannedTrials() const
{
    return thresholdChosen() ? Staircase::trialsToFinish : numberOfTrials;
}

void TestingWindow::showTrialsChoice()
{
    const bool threshold = thresholdChosen();
    trialsSpinBox->setEnabled(!threshold);
    trialsSpinBox->setToolTip(threshold ? QStringLiteral("A threshold session ends by itself after %1 reversals "
                                                         "or %2 trials.")
                                              .arg(Staircase::reversalsToFinish)
                                              .arg(Staircase::trialsToFinish)
                                        : QString());
}

void TestingWindow::applyStaircaseGain()
{
    jackWorker()->setFilterConfig(frequency, staircase->currentGain());
}

void TestingWindow::storeThresholdOutcome()
{
    const ThresholdEstimate estimate = staircase->estimate();
    SessionOutcome outcome;
    outcome.unheardAnswers = flow.unheardAnswers();
    if (estimate.isValid()) {
        outcome.thresholdDb = estimate.threshold;
        outcome.thresholdSd = estimate.standardDeviation;
    }
    if (!databaseManager->updateSessionOutcome(sessionId, outcome))
        qCWarning(lcUi) << "Could not store the threshold of session" << sessionId;
}

void TestingWindow::startResponseTimer()
{
    flow.notePlay();
}
