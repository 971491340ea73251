/*
 * Runs the ABX trial sequence. start resets the counters and draws which track A and B play;
 * notePlay starts the response clock. answer passes the result to the caller's store and, only if
 * that succeeds, counts it and draws the next trial; stop ends the session after trying the
 * end-time store. The coin and clock can be replaced, and an empty one falls back to the static
 * defaults.
 */
#include "session/abxsessionflow.h"

#include <QElapsedTimer>

#include <algorithm>
#include <limits>
#include <random>

AbxSessionFlow::AbxSessionFlow(Coin coin, Clock clock)
{
    setCoin(std::move(coin));
    setClock(std::move(clock));
}

bool AbxSessionFlow::randomCoin()
{
    // A new device and generator on each call, so every draw is seeded afresh; the distribution
    // makes both outcomes equally likely.
    std::random_device device("default");
    std::mt19937 generator(device());
    return std::uniform_int_distribution<int>(0, 1)(generator) == 1;
}

qint64 AbxSessionFlow::monotonicMilliseconds()
{
    // Started on the first call and shared by every instance, so readings count from first use in
    // the process; only differences between them are used.
    static QElapsedTimer sinceFirstUse = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return sinceFirstUse.elapsed();
}

void AbxSessionFlow::setCoin(Coin newCoin)
{
    // An empty function falls back to randomCoin, so draw() never calls an empty coin.
    coin = newCoin ? std::move(newCoin) : Coin(&AbxSessionFlow::randomCoin);
}

void AbxSessionFlow::setClock(Clock newClock)
{
    clock = newClock ? std::move(newClock) : Clock(&AbxSessionFlow::monotonicMilliseconds);
}

void AbxSessionFlow::start(int maxTrials)
{
    currentState = State::Running;
    trialCount = maxTrials;
    answered = 0;
    unheard = 0;
    timing = false;
    draw();
}

void AbxSessionFlow::notePlay()
{
    // Once timing runs, later plays keep the first play's start, so the response time counts from
    // a trial's first play.
    if (currentState == State::Idle || timing)
        return;
    timing = true;
    timerStart = clock();
}

AbxSessionFlow::AnswerResult AbxSessionFlow::answer(const QString& userResponse, const TrialStore& store)
{
    if (currentState != State::Running)
        return AnswerResult::Refused;
    Answer stored;
    stored.correctResponse = correctResponse();
    stored.userResponse = userResponse;
    stored.unheard = !timing;
    if (timing) {
        // Clamped at 0 in case a clock goes backwards, and at the int maximum: 3000000000 ms is
        // stored as 2147483647.
        const qint64 elapsed = std::max<qint64>(0, clock() - timerStart);
        stored.responseTime = int(std::min<qint64>(elapsed, std::numeric_limits<int>::max()));
    } else {
        stored.responseTime = responseTimeWithoutPlay;
    }
    // Returning before any counter changes lets the same trial, with the same A and B, be answered
    // again.
    if (!store(stored))
        return AnswerResult::StoreFailed;

    ++answered;
    if (stored.unheard)
        ++unheard;
    // With maxTrials 0 or less, the first stored answer completes the session.
    if (answered >= trialCount) {
        currentState = State::Completed;
        return AnswerResult::Completed;
    }
    draw();
    // The next trial's A plays at once, so its time runs from this answer.
    timing = true;
    timerStart = clock();
    return AnswerResult::NextTrial;
}

void AbxSessionFlow::complete()
{
    if (currentState != State::Running)
        return;
    currentState = State::Completed;
    timing = false;
}

AbxSessionFlow::StopResult AbxSessionFlow::stop(const EndTimeStore& store)
{
    if (currentState == State::Idle)
        return StopResult::NotRunning;
    // The store runs first, but its result does not stop the reset; unheard and trialCount keep
    // their values until the next start.
    const bool stored = store();
    currentState = State::Idle;
    answered = 0;
    timing = false;
    return stored ? StopResult::Stopped : StopResult::EndTimeLost;
}

QString AbxSessionFlow::correctResponse() const
{
    // The correct answer names the button that plays the modified track.
    return trackA == TrackType::Modified ? QStringLiteral("A") : QStringLiteral("B");
}

void AbxSessionFlow::draw()
{
    const bool aIsModified = coin();
    trackA = aIsModified ? TrackType::Modified : TrackType::Reference;
    trackB = aIsModified ? TrackType::Reference : TrackType::Modified;
}
