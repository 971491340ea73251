#pragma once

#include "session/sessiontype.h"
#include "dsp/filtertype.h"
#include "audio/engine/playableaudio.h"
#include "db/audiosample.h"
#include "session/abxsessionflow.h"
#include "session/sessionsettings.h"
#include "session/staircase.h"
#include "session/tracktype.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class AudioLoader;
class AudioSelection;
class CustomComboBox;
class DatabaseManager;
class JackWorker;
class LoadingIndicator;
class LoudnessAnalyser;
class PlaybackOptions;
class QComboBox;
class QLabel;
class QMessageBox;
class QPushButton;
class QSpinBox;
class QWidget;

// The ABX test screen: the listener picks a file and a number of trials, then
// in every trial plays A, B (reference and filtered, assigned at random) and X
// (always filtered) and answers whether X was A or B. Every answer is stored
// with the correct answer and the response time. In a threshold session a
// staircase sets each trial's gain, stored beside the trial, and ends the
// session once it has its estimate.
//
// A session runs exactly while the screen's audio engine runs. The trial
// logic lives in AbxSessionFlow; this screen holds the widgets and makes the
// calls into the database and the audio worker.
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
    // From a confirmed start until the session runs or the start fails: the
    // file loads, its loudness is measured, the engine connects.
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
    const JackWorker& audioWorker() const { return *jackWorker(); }

signals:
    void didChangeTestingSessionState(SessionType sessionType);

public slots:
    void shuffleTracks(TrackType& buttonATrackType, TrackType& buttonBTrackType);
    void didSelectAudioFile(AudioSample audioSample);
    void startPlayingTrackA();
    void showErrorDialog(const QString& message);
    void showSessionStartConfirmationDialog(const QString& message);
    void showSessionStopConfirmationDialog(const QString& message);
    void showSessionEarlyEndConfirmationDialog(const QString& message);
    void startTestingSessionAction();
    void stopTestingSessionAction();
    void startResponseTimer();

private:
    QPushButton* startSessionButton = nullptr;
    QSpinBox* trialsSpinBox = nullptr;
    CustomComboBox* audioFileComboBox = nullptr;
    // "Fixed gain" (the given number of trials at the training gain) or
    // "Find threshold" (a staircase on the gain).
    QComboBox* procedureComboBox = nullptr;
    QLabel* attemptLabel = nullptr;
    QLabel* currentlyPlayingLabel = nullptr;
    DatabaseManager* databaseManager = nullptr;
    std::unique_ptr<JackWorker> engineWorker;
    JackWorker* jackWorker() const { return engineWorker.get(); }
    // Play A, X, B and the two answers: they wait while the engine connects.
    QList<QPushButton*> trialButtons;
    QList<AudioSample> audioSamples;
    // Decoded once per session start; every press hands the worker a reference.
    AudioLoader* audioLoader = nullptr;
    // The session's file at the server's rate; presses wait while it converts.
    AudioSelection* selection = nullptr;
    LoadingIndicator* loadingIndicator = nullptr;
    PlaybackOptions* playbackOptions = nullptr;
    LoudnessAnalyser* loudnessAnalyser = nullptr;
    // The file whose length the loop range fields show.
    QString durationPath;
    // With "Match loudness" a start waits for the measurement of the file,
    // range and filter; the session plays with this gain on the modified signal.
    bool startAfterMeasuring = false;
    double matchGainDb = 0.0;
    // The session's file as decoded, at its own rate.
    SharedAudio fileAudio;
    // A start waits for this file to decode.
    QString startAfterLoading;
    QString selectedAudioFilePath;
    int selectedAudioFileId = -1;
    FilterType selectedFilterType = FilterType::HighShelf;
    AbxSessionFlow flow;
    // Runs only in a threshold session; it sets each trial's gain.
    std::optional<Staircase> staircase;
    int numberOfTrials = 5;
    int gain = 6;
    int frequency = 8000;
    int sessionId = -1;

    QLabel* statusLabel = nullptr;
    MessageBoxRunner messageBoxRunner;
    // The last status text of the worker; carries the reason of a failed start.
    QString lastEngineStatus;
    // A confirmed start while its engine connects: the session row is
    // written for this file once the engine runs.
    struct PendingStart {
        AudioSample sample;
    };
    std::optional<PendingStart> pendingStart;

    QWidget* createControlPanel();
    void connectAudioLoader();
    void onFileDecoded(const QString& path, int rate, const SharedAudio& decoded);
    void onFileLoadFailed(const QString& path, const QString& message);
    QWidget* createTrialPanel();
    void createWorker();
    void connectTrackButton(QPushButton* button, Qt::Key key, void (TestingWindow::*handler)());
    std::optional<AudioSample> listedSelectedFile();
    SessionSettings sessionSettings(const AudioSample& sample) const;
    void endSession(bool serverLost);

    void toggleSession();
    // The engine of a confirmed start runs: the session starts.
    void finishSessionStart();
    void failSessionStart();
    void cancelSessionStart();
    // The controls a session fixes, locked from its start on.
    void lockSessionChoices();
    void showIdleControls();
    void handleEngineStatus(const QString& status);
    void endSessionAfterServerLoss();
    void endSessionOnQuit();
    void returnToIdle();
    bool isSessionRunning();
    QString engineStartFailureMessage() const;

    // `keepPosition`: a switch within a trial may continue where playback is;
    // a new trial starts at the range's start.
    void playTrack(bool modified, const QString& playingText, bool keepPosition);
    // Sets the loop range fields to the selected file once it is decoded.
    void showFileDuration();
    // The loop range of the session's file at the server's rate.
    std::pair<std::size_t, std::size_t> sessionLoopFrames() const;
    // The gain that matches the modified signal's loudness to the
    // reference's, if "Match loudness" is on; none while it is measured.
    std::optional<double> sessionMatchGain();
    void playRequested(bool modified, const QString& playingText);
    void playTrackA();
    void playTrackB();
    void playTrackX();
    void answerA();
    void answerB();
    void answerTrial(const QString& userResponse);
    bool storeTrial(const AbxSessionFlow::Answer& answer);
    void showAttempt(int attempt);
    bool thresholdChosen() const;
    int plannedTrials() const;
    void showTrialsChoice();
    // Hands the engine the gain of the staircase's next trial.
    void applyStaircaseGain();
    // Stores the estimate of a finished staircase beside the session.
    void storeThresholdOutcome();
    bool confirm(const QString& message, const QString& acceptText);
    void runMessageBox(QMessageBox& box);
};
