#pragma once

#include "session/tracktype.h"

#include <QString>
#include <QtGlobal>

#include <functional>

// The ABX session without widgets, audio or database: which track A and B
// play, the correct answer, the response time, the trial counter and
// completion. Storing is handed in, so that a store that fails has a defined
// effect: a trial that could not be stored changes nothing, and an end time
// that could not be stored still ends the session.
class AbxSessionFlow {
public:
    // True: A plays the modified track in the next trial.
    using Coin = std::function<bool()>;
    // Monotonic milliseconds.
    using Clock = std::function<qint64()>;

    struct Answer {
        QString correctResponse;
        QString userResponse;
        int responseTime = 0;  // milliseconds
        bool unheard = false;  // nothing was played before it; responseTime is made up
    };
    using TrialStore = std::function<bool(const Answer&)>;
    using EndTimeStore = std::function<bool()>;

    enum class State { Idle, Running, Completed };
    enum class AnswerResult { Refused, StoreFailed, NextTrial, Completed };
    enum class StopResult { NotRunning, Stopped, EndTimeLost };

    // The time stored for an answer given before anything was played.
    static const int responseTimeWithoutPlay = 1000;

    explicit AbxSessionFlow(Coin coin = {}, Clock clock = {});

    // A fair coin from the system's entropy source, drawn afresh each time.
    static bool randomCoin();
    static qint64 monotonicMilliseconds();

    void setCoin(Coin coin);
    void setClock(Clock clock);

    // Starts a session of `maxTrials` trials and draws the first A and B;
    // the response time starts with the first play.
    void start(int maxTrials);
    // A play request: starts the response time unless it runs.
    void notePlay();
    // Stores the answer through `store`; on success moves to the next trial
    // (new A and B, response time from now) or completes. Never more answers
    // than trials.
    AnswerResult answer(const QString& userResponse, const TrialStore& store);
    // Completes a running session before its last trial: for procedures
    // that decide by themselves when they have their answer.
    void complete();
    // Ends a running or completed session; it ends even when `store` fails.
    StopResult stop(const EndTimeStore& store);

    State state() const { return currentState; }
    bool isActive() const { return currentState != State::Idle; }
    int maxTrials() const { return trialCount; }
    int answeredTrials() const { return answered; }
    int unheardAnswers() const { return unheard; }
    TrackType trackOfA() const { return trackA; }
    TrackType trackOfB() const { return trackB; }
    QString correctResponse() const;

private:
    void draw();

    Coin coin;
    Clock clock;
    State currentState = State::Idle;
    int trialCount = 0;
    int answered = 0;
    int unheard = 0;
    TrackType trackA = TrackType::Reference;
    TrackType trackB = TrackType::Modified;
    bool timing = false;
    qint64 timerStart = 0;
};
