#pragma once

#include "db/audiosample.h"
#include "db/databasesessionstore.h"
#include "dsp/filtertype.h"
#include "session/abxsessionflow.h"
#include "session/listeningsession.h"
#include "session/sessiontype.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class AudioLoader;
class CustomComboBox;
class DatabaseManager;
class JackWorker;
class LoadingIndicator;
class PlaybackOptions;
class QComboBox;
class QLabel;
class QMessageBox;
class QPushButton;
class QSpinBox;
class TestSessionPlayer;

// The ABX test screen: the listener picks a file, a number of trials and a
// procedure, then in every trial plays A, B and X and answers whether X was
// A or B. The screen holds the widgets: what a session does, stores and
// plays is decided by its ListeningSession, whose reports it shows.
class TestingWindow : public QWidget {
    Q_OBJECT
public:
    // Runs a fully built message box and returns once it is answered. The
    // default runs it modally; tests install one that answers by itself.
    using MessageBoxRunner = std::function<void(QMessageBox&)>;

    explicit TestingWindow(QWidget* parent = nullptr);
    ~TestingWindow() override;

    // Files load through this loader, shared with the other screens so that
    // a file is decoded once; call before createWidget(). Without one the
    // screen makes its own.
    void setAudioLoader(AudioLoader* loader);
    QWidget* createWidget();
    // A start waits for the file to decode and, with "Match loudness", for
    // its measurement; presses wait for the file to convert.
    bool isLoadingFile() const;
    // From the confirmed start until the session runs or the start fails.
    bool isStartingSession() const;
    void setDatabaseManager(DatabaseManager* databaseManager);
    void populateAudioFiles();
    void updateSelectedAudioFile(QString filePath);
    void updateSelectedFilterType(FilterType filterType);
    void updateFilterParameters(int gain, int frequency);

    int getGain() const;
    int getFrequency() const;
    FilterType getSelectedFilterType() const;
    QString getSelectedAudioFilePath() const;

    void setMessageBoxRunner(MessageBoxRunner runner);
    // The clock that response times are taken from (monotonic milliseconds).
    void setSessionClock(AbxSessionFlow::Clock clock);
    // The coin that decides whether A plays the modified track.
    void setSessionCoin(AbxSessionFlow::Coin coin);
    // The screen's audio worker, for reading what it plays.
    const JackWorker& audioWorker() const { return *engineWorker; }
    // A file chosen in the combo box; one without a path changes nothing.
    void didSelectAudioFile(const AudioSample& audioSample);

signals:
    void didChangeTestingSessionState(SessionType sessionType);

private:
    QWidget* createControlPanel();
    QWidget* createTrialPanel();
    void connectTrackButton(QPushButton* button, Qt::Key key, std::function<void()> action);
    void createSession();
    // Sets the loop range fields to the selected file once it is decoded.
    void showFileDuration();

    void toggleSession();
    SessionRequest sessionRequest() const;
    void showState(ListeningSession::State state);
    void lockSessionChoices();
    void showIdleControls();
    void showAttempt(int attempt, int planned);
    void showPlannedAttempts();
    QString chosenProcedure() const;
    void showTrialsChoice();

    void showErrorDialog(const QString& message);
    void showSessionStopConfirmationDialog(const QString& message);
    // Asks with a named accepting button beside "Close"; true when the
    // accepting button was pressed.
    bool confirm(const QString& message, const QString& acceptText);
    void runMessageBox(QMessageBox& box);

    QPushButton* startSessionButton = nullptr;
    QSpinBox* trialsSpinBox = nullptr;
    CustomComboBox* audioFileComboBox = nullptr;
    // "Fixed gain" (the given number of trials at the training gain) or
    // "Find threshold" (a staircase on the gain).
    QComboBox* procedureComboBox = nullptr;
    QLabel* attemptLabel = nullptr;
    QLabel* currentlyPlayingLabel = nullptr;
    QLabel* statusLabel = nullptr;
    // Play A, X, B and the two answers: no trial exists before a session runs.
    QList<QPushButton*> trialButtons;
    LoadingIndicator* loadingIndicator = nullptr;
    PlaybackOptions* playbackOptions = nullptr;

    DatabaseManager* databaseManager = nullptr;
    AudioLoader* audioLoader = nullptr;
    std::unique_ptr<JackWorker> engineWorker;
    DatabaseSessionStore store;
    TestSessionPlayer* player = nullptr;
    std::unique_ptr<ListeningSession> session;
    AbxSessionFlow::Coin sessionCoin;
    AbxSessionFlow::Clock sessionClock;

    QList<AudioSample> audioSamples;
    // The file whose length the loop range fields show.
    QString durationPath;
    QString selectedAudioFilePath;
    int selectedAudioFileId = -1;
    FilterType selectedFilterType = FilterType::HighShelf;
    int numberOfTrials = 5;
    int gain = 6;
    int frequency = 8000;
    MessageBoxRunner messageBoxRunner;
    // A start announced to the window, whose stop must be announced too.
    bool announcedStart = false;
};
