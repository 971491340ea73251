#pragma once

#include "session/staircasetrial.h"
#include "session/thresholdestimate.h"

#include <QList>

// Adaptive staircase on the shelf gain: finds how small a gain a listener can
// still tell in ABX trials. Pure bookkeeping: the caller runs each trial at
// currentGain() and reports whether the answer was right.
//
// The rule (three-down, one-up; it converges on about 79.4 % correct):
// - Three correct answers in a row make the gain size smaller by one step,
//   one wrong answer makes it larger by one step. The count of correct
//   answers restarts after every such decision (so after every change of gain
//   and after every wrong answer), also when a bound swallows the step.
// - The gain size stays within [0.5, 20] dB: the starting gain is clamped
//   into it, and a step that would leave it stops at the bound. The sign of
//   the starting gain (boost or cut) is kept for the filter; a starting gain
//   of 0 dB counts as a boost.
// - A reversal is a change of direction of the gain track: a step down after
//   the last change of gain was up, or a step up after it was down. Its gain
//   is the gain of the trial whose answer turned the track, and that trial is
//   marked as the reversal. The first change of gain is never a reversal, and
//   a step swallowed whole by a bound changes no direction.
// - The step is chosen from the number of reversals so far, counting one made
//   by the very answer that takes the step: 4 dB before the second reversal,
//   2 dB before the fourth, 1 dB before the sixth, then 0.5 dB.
// - The session is finished after 8 reversals or 80 trials, whichever comes
//   first; answers recorded after that are ignored.
//
// The threshold estimate: the plain mean of the last 6 reversals comes out
// biased upward (a median of about 3.3 dB for a listener whose 79.4 % point is
// 3 dB and a slope of 1 dB, 3.8 dB for a slope of 2 dB), and no subset of the
// reversals cuts that without widening the spread. A maximum-likelihood fit of
// a psychometric function to all trials of the session (PsychometricFit) does:
// it halves the bias or better at about the same spread, so the threshold is the
// fitted 79.4 % point (bench/bench_staircase prints the comparison). The
// standard deviation reported with it is that of the last 6 reversals (fewer
// when there are fewer), a measure of how far the track wandered. Without a
// single reversal the track never bracketed anything and there is no estimate.
class Staircase {
public:
    static constexpr double minimumGainSize = 0.5;
    static constexpr double maximumGainSize = 20.0;
    static constexpr int reversalsToFinish = 8;
    static constexpr int trialsToFinish = 80;
    static constexpr int correctInARowToStepDown = 3;

    // A stored trial: the signed gain it was played at and its answer.
    struct PlayedTrial {
        double gain = 0.0;
        bool correct = false;
    };

    explicit Staircase(double startingGain);

    // Rebuilds the staircase of a stored session: starts at the first
    // trial's gain and replays the answers in order.
    static Staircase replay(const QList<PlayedTrial>& played);

    double currentGain() const; // signed dB for the filter
    double currentGainSize() const;
    void recordAnswer(bool correct);

    bool isFinished() const;
    int trialCount() const;
    int reversalCount() const;
    const QList<StaircaseTrial>& trials() const;
    // Gains of the reversals in the order they happened.
    QList<double> reversalGains() const;
    ThresholdEstimate estimate() const;

private:
    enum class Direction { None, Down, Up };

    // The step the rule takes after the given number of reversals.
    static double stepSizeAfter(int reversals);

    void move(Direction direction);

    double m_sign = 1.0;
    double m_gainSize = minimumGainSize;
    int m_correctInARow = 0;
    Direction m_lastDirection = Direction::None;
    int m_reversals = 0;
    QList<StaircaseTrial> m_trials;
};
