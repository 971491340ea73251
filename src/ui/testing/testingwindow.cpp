/*
 * The testing screen for ABX listening sessions: it lays out a control panel, playback options and
 * a trial panel, and builds the JACK worker, the player and the ListeningSession behind them.
 * createWidget must run before any other call that touches the page, because the labels, buttons
 * and combo boxes it creates are used everywhere else. The session's stateChanged signal drives
 * showState, which locks the session's choices from Starting on and restores them on Idle. A start
 * request gathers the chosen file, procedure and trial count, the filter values set from outside,
 * and the playback options. Every dialog goes through runMessageBox, so an installed runner can
 * answer it in place of a modal exec.
 */
#include "ui/testing/testingwindow.h"

#include "audio/loading/audioloader.h"
#include "audio/engine/jackworker.h"
#include "db/audiofilelist.h"
#include "db/databasemanager.h"
#include "session/fixedgainprocedure.h"
#include "session/thresholdprocedure.h"
#include "ui/disabledlook.h"
#include "ui/loadingindicator.h"
#include "ui/playbackoptions.h"
#include "ui/screenlabels.h"
#include "ui/scrollablepage.h"
#include "ui/testing/testsessionplayer.h"
#include "ui/training/customcombobox.h"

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

namespace {

using ScreenLabels::createCaption;
using ScreenLabels::createHeading;

// One style sheet shared by every button, spin box and combo box on the page, passed through
// DisabledLook::appliedTo.
const QString controlStyle = DisabledLook::appliedTo(QStringLiteral("color: #FFFFFF; padding: 4px"));
// Fixed pixel size of the spin box and combo boxes in the control panel.
const int controlWidth = 250;
const int controlHeight = 30;
// Fixed height of the attempt label, so changing its text never shifts the rows below it.
const int captionHeight = 20;
const int trackButtonWidth = 100;

// Builds one of the five play or answer buttons with the shared style and width; the layout it is
// added to takes it over.
QPushButton* createTrackButton(const QString& text)
{
    auto* button = new QPushButton(text);
    button->setStyleSheet(controlStyle);
    button->setFixedWidth(trackButtonWidth);
    return button;
}

} // namespace

// Builds nothing itself; the page comes from createWidget.
TestingWindow::TestingWindow(QWidget* parent)
    : QWidget(parent)
{
}

// The session ends before its player and worker; the worker ends with the
// screen, stopping the engine and closing its JACK client (or dropping one
// that connects), so that nothing of the audio side outlives the screen.
TestingWindow::~TestingWindow()
{
    // The destructor body runs before any member or Qt child is destroyed, so the session goes
    // first whatever the declaration order is.
    session.reset();
}

// Takes effect only if called before createWidget; otherwise createWidget makes its own loader. A
// loader passed in here is not owned by the window.
void TestingWindow::setAudioLoader(AudioLoader* loader)
{
    audioLoader = loader;
}

QWidget* TestingWindow::createWidget()
{
    if (!audioLoader)
        audioLoader = new AudioLoader(this);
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

    // createSession uses statusLabel, currentlyPlayingLabel and the loader, so it has to follow
    // both panels. showPlannedAttempts reads the procedure combo box.
    createSession();
    showPlannedAttempts();

    connect(startSessionButton, &QPushButton::clicked, this, &TestingWindow::toggleSession);
    // numberOfTrials always follows the spin box. The planned count is redrawn only while no
    // session is active, because during a session attemptChanged owns the attempt label.
    connect(trialsSpinBox, &QSpinBox::valueChanged, this, [this](int value) {
        numberOfTrials = value;
        if (!session->isActive())
            showPlannedAttempts();
    });
    // A switch to the threshold procedure disables the trial count and changes the planned number
    // of attempts.
    connect(procedureComboBox, &QComboBox::currentIndexChanged, this, [this] {
        showTrialsChoice();
        showPlannedAttempts();
    });
    // Qt emits activated only when the user makes a choice, not when populateAudioFiles sets the
    // index. The range check keeps a stale index out of audioSamples.
    connect(audioFileComboBox, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < audioSamples.size())
            didSelectAudioFile(audioSamples.at(index));
    });
    // Reacts only to loads reported with a rate of 0 for the selected path. Before such a load,
    // showFileDuration found nothing in the cache and returned early.
    connect(audioLoader, &AudioLoader::loaded, this, [this](const QString& path, int rate) {
        if (rate == 0 && path == selectedAudioFilePath)
            showFileDuration();
    });
    // A session still open when the application quits gets its end time
    // while the database is still there, and its engine is closed.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { session->shutDown(); });
    // The caller gets the scrolling wrapper, not the page itself.
    return ScrollablePage::wrap(page);
}

// Creates and stores the status label, start button, trials spin box, file combo box, loading
// indicator and procedure combo box that the rest of the class reads.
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
    // Qt clamps setValue to this range, so a session has between 5 and 100 fixed-gain trials.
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
    // Needs audioLoader, which createWidget guarantees before this panel is built.
    loadingIndicator->connectTo(audioLoader);
    fileBlock->addWidget(loadingIndicator);
    column->addLayout(fileBlock);
    column->addSpacing(20);

    auto* procedureBlock = new QVBoxLayout;
    procedureBlock->addWidget(createCaption(QStringLiteral("Select the procedure"), Qt::AlignLeft));
    procedureComboBox = new QComboBox;
    procedureComboBox->setObjectName(QStringLiteral("procedureComboBox"));
    // The item data holds the procedure name that chosenProcedure returns, so the visible text can
    // change without touching session logic.
    procedureComboBox->addItem(QStringLiteral("Fixed gain"), FixedGainProcedure::procedureName);
    procedureComboBox->addItem(QStringLiteral("Find threshold"), ThresholdProcedure::procedureName);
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

    using Button = ListeningSession::Button;
    // Each lambda reads session when it fires, so connecting it here, before createSession exists,
    // is fine.
    connectTrackButton(playA, Qt::Key_A, [this] { session->play(Button::A); });
    connectTrackButton(playX, Qt::Key_X, [this] { session->play(Button::X); });
    connectTrackButton(playB, Qt::Key_B, [this] { session->play(Button::B); });
    connectTrackButton(answerA, Qt::Key_1, [this] { session->answer(QStringLiteral("A")); });
    connectTrackButton(answerB, Qt::Key_2, [this] { session->answer(QStringLiteral("B")); });
    // Kept together so that lockSessionChoices, showState and showIdleControls can switch all five
    // buttons at once.
    trialButtons = {playA, playX, playB, answerA, answerB};
    return panel;
}

// The key acts at once, like a click. A button's own shortcut would animate
// a click and act about 100 ms later, making keyboard response times longer.
// The shortcut belongs to the button, so it works only while the button shows.
void TestingWindow::connectTrackButton(QPushButton* button, Qt::Key key, std::function<void()> action)
{
    connect(button, &QPushButton::clicked, this, action);
    const QKeySequence sequence(key);
    // With the button as its parent, the shortcut is deleted along with the button.
    auto* shortcut = new QShortcut(sequence, button);
    connect(shortcut, &QShortcut::activated, this, action);
    // The tooltip shows the key as the platform writes it, for example "X".
    button->setToolTip(QStringLiteral("Key: %1").arg(sequence.toString(QKeySequence::NativeText)));
}

void TestingWindow::createSession()
{
    // Order of construction: the player takes references to the worker and the loader, and the
    // session takes the store and the player. The player is then pointed back at the session.
    engineWorker = std::make_unique<JackWorker>();
    connect(engineWorker.get(), &JackWorker::jackEngineStatus, this,
            [this](const QString& status) { statusLabel->setText(QStringLiteral("Status: %1").arg(status)); });
    engineWorker->setUp();
    player = new TestSessionPlayer(*engineWorker, *audioLoader, this);
    session = std::make_unique<ListeningSession>(store, *player);
    player->setSession(session.get());
    // Reinstalls the coin and clock stored by setSessionCoin and setSessionClock, so values set
    // before the session existed still apply.
    session->setCoin(sessionCoin);
    session->setClock(sessionClock);

    connect(session.get(), &ListeningSession::stateChanged, this, &TestingWindow::showState);
    connect(session.get(), &ListeningSession::attemptChanged, this, &TestingWindow::showAttempt);
    connect(session.get(), &ListeningSession::nowPlaying, currentlyPlayingLabel, &QLabel::setText);
    connect(session.get(), &ListeningSession::errorOccurred, this, [this](const QString& message) {
        // A start refused for a file that left the list shows the list as it is.
        if (session->state() == ListeningSession::State::Idle)
            populateAudioFiles();
        showErrorDialog(message);
    });
    // When every trial is done, the user sees the dialog, and closing it stops the session (see
    // showSessionStopConfirmationDialog).
    connect(session.get(), &ListeningSession::completed, this, [this] {
        showSessionStopConfirmationDialog(
            QStringLiteral("Testing Session Completed. Navigate to Statistics to check the test results."));
    });
}

// The null check makes this safe to call before createWidget has built the player.
bool TestingWindow::isLoadingFile() const
{
    return player && player->isLoading();
}

bool TestingWindow::isStartingSession() const
{
    return session && session->isStarting();
}

void TestingWindow::setDatabaseManager(DatabaseManager* manager)
{
    databaseManager = manager;
    // The store receives the same database, and the session is built on that store.
    store.setDatabase(manager);
}

// Does nothing without a database. Otherwise it rebuilds the list and reselects the current file
// by its path. If that path is no longer listed, the first file becomes the selection, which
// matches the index the combo box falls back to once it is refilled. An empty list leaves an empty
// path and id -1.
void TestingWindow::populateAudioFiles()
{
    if (!databaseManager)
        return;
    audioFileComboBox->clear();
    audioSamples = AudioFileList(*databaseManager).all();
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
    // Calling this for an unchanged path costs nothing, since showFileDuration returns when the
    // path is the one already shown.
    showFileDuration();
}

void TestingWindow::updateSelectedAudioFile(QString filePath)
{
    // The path is kept even when it is not listed; only the id depends on the list.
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

// Stored for the next start request, which sends them as gainDb and frequencyHz.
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
    // Copied before the move, so a session built later in createSession can still be given this
    // clock.
    sessionClock = clock;
    if (session)
        session->setClock(std::move(clock));
}

void TestingWindow::setSessionCoin(AbxSessionFlow::Coin coin)
{
    sessionCoin = coin;
    if (session)
        session->setCoin(std::move(coin));
}

void TestingWindow::didSelectAudioFile(const AudioSample& audioSample)
{
    // An entry without a path is ignored, and the previous selection stays.
    if (audioSample.path.isEmpty())
        return;
    selectedAudioFilePath = audioSample.path;
    selectedAudioFileId = audioSample.sampleId;
    showFileDuration();
}

// Reads only the loader's cache and never starts a load. Until the file has been decoded with a
// positive sample rate, durationPath stays unchanged, so a later call tries again. For example,
// 441000 frames at 44100 Hz give a duration of 10.0 seconds.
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

void TestingWindow::toggleSession()
{
    // The start button acts according to the session's state. Only starting and stopping a running
    // session ask for confirmation first.
    switch (session->state()) {
    case ListeningSession::State::Idle:
        if (confirm(QStringLiteral("The session will have the same filter parameter configugation as your last "
                                   "training session.\nDo you want to start new testing session?"),
                    QStringLiteral("Start session")))
            session->start(sessionRequest());
        break;
    case ListeningSession::State::Starting:
        // Nothing answered yet: stopped without asking.
        session->stop();
        break;
    case ListeningSession::State::Running:
        if (confirm(QStringLiteral("You did not attempt all trials. Are you sure?"), QStringLiteral("Stop session")))
            session->stop();
        break;
    case ListeningSession::State::Completed:
        // A completed session is stopped by its completion dialog, so the button has nothing to do
        // here.
        break;
    }
}

SessionRequest TestingWindow::sessionRequest() const
{
    // The file name comes from the entry whose path matches the selection. If the path is not
    // listed, the name is left at its default. playbackOptions must already exist.
    SessionRequest request;
    request.audioFileId = selectedAudioFileId;
    request.path = selectedAudioFilePath;
    for (const AudioSample& sample : audioSamples) {
        if (sample.path == selectedAudioFilePath)
            request.fileName = sample.fileName;
    }
    request.procedure = chosenProcedure();
    request.trials = numberOfTrials;
    request.filterType = selectedFilterType;
    request.gainDb = gain;
    request.frequencyHz = frequency;
    request.keepPosition = playbackOptions->keepPosition();
    request.matchLoudness = playbackOptions->matchLoudness();
    request.loopStartSeconds = playbackOptions->loopStartSeconds();
    request.loopEndSeconds = playbackOptions->loopEndSeconds();
    return request;
}

void TestingWindow::showState(ListeningSession::State state)
{
    switch (state) {
    case ListeningSession::State::Starting:
        lockSessionChoices();
        break;
    case ListeningSession::State::Running:
        // Re-enables the trial buttons that lockSessionChoices disabled while the session was
        // starting.
        for (QPushButton* button : std::as_const(trialButtons))
            button->setEnabled(true);
        playbackOptions->followPosition(engineWorker.get());
        // Started is announced only once Running is reached, and Stopped only after a Started. A
        // start that falls back from Starting to Idle therefore emits neither.
        announcedStart = true;
        emit didChangeTestingSessionState(SessionType::Started);
        break;
    case ListeningSession::State::Completed:
        break;
    case ListeningSession::State::Idle:
        showIdleControls();
        if (announcedStart) {
            announcedStart = false;
            emit didChangeTestingSessionState(SessionType::Stopped);
        }
        break;
    }
}

// What the session is made of stays fixed from the confirmed start on.
void TestingWindow::lockSessionChoices()
{
    // The trial buttons stay off until Running, so nothing can be played or answered while the
    // session is starting.
    startSessionButton->setText(QStringLiteral("Stop Session"));
    trialsSpinBox->setEnabled(false);
    trialsSpinBox->setToolTip(QStringLiteral("Please stop the testing session to change trials number."));
    procedureComboBox->setEnabled(false);
    procedureComboBox->setToolTip(QStringLiteral("Please stop the testing session to change the procedure."));
    audioFileComboBox->setEnabled(false);
    audioFileComboBox->setToolTip(QStringLiteral("Please stop the testing session to change audio file."));
    playbackOptions->setLocked(true, QStringLiteral("Please stop the testing session to change the playback options."));
    for (QPushButton* button : std::as_const(trialButtons))
        button->setEnabled(false);
}

void TestingWindow::showIdleControls()
{
    startSessionButton->setText(QStringLiteral("Start Session"));
    // The trial count is not simply enabled here: showTrialsChoice keeps it disabled for the
    // threshold procedure.
    showTrialsChoice();
    procedureComboBox->setEnabled(true);
    procedureComboBox->setToolTip(QString());
    audioFileComboBox->setEnabled(true);
    audioFileComboBox->setToolTip(QString());
    playbackOptions->setLocked(false, QString());
    playbackOptions->stopFollowingPosition();
    for (QPushButton* button : std::as_const(trialButtons))
        button->setEnabled(true);
    showPlannedAttempts();
    currentlyPlayingLabel->setText(QStringLiteral("Currently playing: None"));
}

void TestingWindow::showAttempt(int attempt, int planned)
{
    attemptLabel->setText(QStringLiteral("Attempt %1/%2").arg(attempt).arg(planned));
}

// Before a session, the label shows attempt 1 of the count ListeningSession::plannedTrials gives
// for the chosen procedure and trial count.
void TestingWindow::showPlannedAttempts()
{
    showAttempt(1, ListeningSession::plannedTrials(chosenProcedure(), numberOfTrials));
}

QString TestingWindow::chosenProcedure() const
{
    return procedureComboBox->currentData().toString();
}

void TestingWindow::showTrialsChoice()
{
    // A threshold session decides its own length, so the trial count is disabled and its tooltip
    // names the staircase's stopping limits.
    const bool threshold = chosenProcedure() == ThresholdProcedure::procedureName;
    trialsSpinBox->setEnabled(!threshold);
    trialsSpinBox->setToolTip(threshold ? QStringLiteral("A threshold session ends by itself after %1 reversals "
                                                         "or %2 trials.")
                                              .arg(Staircase::reversalsToFinish)
                                              .arg(Staircase::trialsToFinish)
                                        : QString());
}

// A stack-allocated box; runMessageBox either blocks in exec or hands it to the installed runner.
void TestingWindow::showErrorDialog(const QString& message)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), message, QMessageBox::Ok);
    runMessageBox(box);
}

void TestingWindow::showSessionStopConfirmationDialog(const QString& message)
{
    // The stop that follows the box runs whatever way the box is dismissed, because exec or the
    // runner has returned by then.
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("Confirmation"));
    box.setText(message);
    box.addButton(QStringLiteral("Close"), QMessageBox::AcceptRole);
    runMessageBox(box);
    // Dismissing the box counts as pressing its only button.
    session->stop();
}

bool TestingWindow::confirm(const QString& message, const QString& acceptText)
{
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("Confirmation"));
    box.setText(message);
    QAbstractButton* accept = box.addButton(acceptText, QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Close"), QMessageBox::RejectRole);
    runMessageBox(box);
    // True only when the accept button was clicked. Close, or dismissing the box any other way,
    // counts as a refusal.
    return box.clickedButton() == accept;
}

void TestingWindow::runMessageBox(QMessageBox& box)
{
    // An installed runner replaces exec entirely, so a test can answer the box without a modal
    // loop.
    if (messageBoxRunner)
        messageBoxRunner(box);
    else
        box.exec();
}
