#pragma once

#include "session/abxsessionflow.h"
#include "session/sessionplayer.h"
#include "session/sessionprocedure.h"
#include "session/sessionrequest.h"
#include "session/sessionsettings.h"
#include "session/sessionstore.h"

#include <QObject>
#include <QString>

#include <memory>

// One ABX test session from start to end, without widgets, audio or SQL: the
// start-up in its order (file decoded, loudness measured when matching,
// engine running, session row written, first trial), the trials with their
// procedure, what is stored, and the end. It reaches the outside only through
// the store and the player it is given, and tells the screen what to show.
class ListeningSession : public QObject {
    Q_OBJECT
public:
    enum class State { Idle, Starting, Running, Completed };
    enum class Button { A, B, X };

    // The test screen plays at this volume and records it with the session.
    static const int volumePercent = 50;
    static inline const QString notStartedMessage = QStringLiteral("Please start the session first");

    ListeningSession(SessionStore& store, SessionPlayer& player, QObject* parent = nullptr);
    ~ListeningSession() override;

    void setCoin(AbxSessionFlow::Coin coin);
    void setClock(AbxSessionFlow::Clock clock);

    // The trials a session of this choice can have, as the counter shows them.
    static int plannedTrials(const QString& procedure, int trials);

    // What the listener does.
    void start(const SessionRequest& request);
    void play(Button button);
    void answer(const QString& userResponse);
    // Ends a running or completed session, or gives up a start under way.
    void stop();
    // The program quits: the end time is stored and the engine closed,
    // nothing more is shown.
    void shutDown();

    // What the player answers.
    void onFileReady(const QString& path, const SessionPlayer::FileFacts& facts);
    void onFileFailed(const QString& path, const QString& message);
    void onMatchGainMeasured(double gainDb);
    void onEngineRunning(int serverSampleRate);
    void onEngineFailed(const QString& reason);
    void onEngineLost();
    // The file could not be made ready to play under a running session.
    void onPlaybackFailed(const QString& message);

    State state() const { return currentState; }
    // Starting: what the start waits for (file, loudness, engine).
    bool isStarting() const { return currentState == State::Starting; }
    bool isActive() const { return currentState == State::Running || currentState == State::Completed; }
    int sessionId() const { return id; }
    const AbxSessionFlow& flow() const { return trials; }

signals:
    void stateChanged(ListeningSession::State state);
    void attemptChanged(int attempt, int planned);
    void nowPlaying(const QString& text);
    void errorOccurred(const QString& message);
    // The last trial is answered; the screen says so, then stops the session.
    void completed();

private:
    enum class Step { None, File, Loudness, Engine };

    void measureOrConnect();
    void connectEngine();
    void openSession(int serverSampleRate);
    SessionSettings settingsFor(int serverSampleRate) const;
    SessionPlayer::TrialFilter nextTrialFilter() const;
    SessionPlayer::FrameRange loopAt(int sampleRate, qint64 frames) const;
    bool storeAnswer(const AbxSessionFlow::Answer& answer);
    void finishTrial(AbxSessionFlow::AnswerResult result);
    void giveUpStart(const QString& message);
    // Stores the end time and closes the engine; the result of the store.
    AbxSessionFlow::StopResult end();
    void setState(State state);
    void showAttempt();

    SessionStore& store;
    SessionPlayer& player;
    AbxSessionFlow trials;
    State currentState = State::Idle;
    Step waitingFor = Step::None;
    SessionRequest request;
    std::unique_ptr<SessionProcedure> procedure;
    SessionPlayer::FileFacts file;
    double matchGainDb = 0.0;
    int id = -1;
};
