/*
 * Keeps the three-down, one-up gain track. recordAnswer logs each trial at its unsigned gain size.
 * On a wrong answer, or the third correct answer in a row, it calls move, which counts reversals,
 * picks the step from them and clamps the gain size. estimate pairs the psychometric fit over all
 * stored trials with the spread of the last six reversal gains. replay rebuilds a stored session
 * by feeding its answers through this same path.
 */
#include "session/staircase.h"

#include "session/psychometricfit.h"

#include <QtGlobal>

#include <cmath>

namespace {
// How many of the last reversals the standard deviation is taken over.
constexpr int spreadReversals = 6;
}

Staircase::Staircase(double startingGain)
    : m_sign(startingGain < 0.0 ? -1.0 : 1.0)
    , m_gainSize(qBound(minimumGainSize, std::abs(startingGain), maximumGainSize))
{
}

Staircase Staircase::replay(const QList<PlayedTrial>& played)
{
    // An empty list starts at 0 dB, which the constructor clamps to the 0.5 dB minimum and treats
    // as a boost.
    Staircase staircase(played.isEmpty() ? 0.0 : played.first().gain);
    for (const PlayedTrial& trial : played)
        staircase.recordAnswer(trial.correct);
    return staircase;
}

double Staircase::currentGain() const
{
    return m_sign * m_gainSize;
}

double Staircase::currentGainSize() const
{
    return m_gainSize;
}

double Staircase::stepSizeAfter(int reversals)
{
    if (reversals < 2)
        return 4.0;
    if (reversals < 4)
        return 2.0;
    if (reversals < 6)
        return 1.0;
    return 0.5;
}

void Staircase::recordAnswer(bool correct)
{
    if (isFinished())
        return;
    // The trial is stored before move changes the gain, so a reversal mark lands on the trial
    // whose answer turned the track.
    m_trials.append({m_gainSize, correct, false});
    if (!correct) {
        move(Direction::Up);
    } else if (++m_correctInARow >= correctInARowToStepDown) {
        move(Direction::Down);
    }
}

void Staircase::move(Direction direction)
{
    m_correctInARow = 0;
    const bool up = direction == Direction::Up;
    // A step the bound swallows whole leaves the track, and its direction, as it was.
    if (up ? m_gainSize >= maximumGainSize : m_gainSize <= minimumGainSize)
        return;
    // The reversal is counted before the step is chosen, so the answer that makes the second
    // reversal already moves by 2 dB instead of 4.
    if (m_lastDirection != Direction::None && m_lastDirection != direction) {
        ++m_reversals;
        m_trials.last().reversal = true;
    }
    const double step = stepSizeAfter(m_reversals);
    m_gainSize = qBound(minimumGainSize, up ? m_gainSize + step : m_gainSize - step, maximumGainSize);
    m_lastDirection = direction;
}

bool Staircase::isFinished() const
{
    return m_reversals >= reversalsToFinish || m_trials.size() >= trialsToFinish;
}

int Staircase::trialCount() const
{
    return m_trials.size();
}

int Staircase::reversalCount() const
{
    return m_reversals;
}

const QList<StaircaseTrial>& Staircase::trials() const
{
    return m_trials;
}

QList<double> Staircase::reversalGains() const
{
    QList<double> gains;
    for (const StaircaseTrial& trial : m_trials) {
        if (trial.reversal)
            gains.append(trial.gainSize);
    }
    return gains;
}

ThresholdEstimate Staircase::estimate() const
{
    const QList<double> gains = reversalGains();
    if (gains.isEmpty())
        return {};
    // At most the last six reversal gains are used; with eight reversals, the third through
    // eighth.
    const QList<double> last = gains.mid(qMax(0, gains.size() - spreadReversals));
    double sum = 0.0;
    for (double gain : last)
        sum += gain;
    const double mean = sum / last.size();
    double squares = 0.0;
    for (double gain : last)
        squares += (gain - mean) * (gain - mean);

    ThresholdEstimate estimate;
    // The threshold comes from every trial, not from the reversal gains; those only give the
    // spread.
    estimate.threshold = PsychometricFit::threshold(m_trials);
    // The n-1 sample deviation; a single reversal has none, so 0.
    estimate.standardDeviation = last.size() > 1 ? std::sqrt(squares / (last.size() - 1)) : 0.0;
    estimate.reversalsUsed = last.size();
    return estimate;
}
