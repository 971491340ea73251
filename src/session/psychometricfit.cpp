#include "session/psychometricfit.h"

#include <QtGlobal>

#include <cmath>
#include <limits>
#include <vector>

namespace {
constexpr double lowestThreshold = 0.5;
constexpr double highestThreshold = 20.0;
constexpr double thresholdStep = 0.05;
constexpr double coarseThresholdStep = 0.5;
constexpr double steepestWidth = 0.5;
constexpr double shallowestWidth = 8.0;
constexpr double widthFactor = 1.1;

// The answers pooled per gain: a staircase visits few distinct gains, so the
// likelihood is summed over those instead of over every trial.
struct GainLevel {
    double gainSize = 0.0;
    int correct = 0;
    int total = 0;
};

std::vector<GainLevel> poolByGain(const QList<StaircaseTrial>& trials)
{
    std::vector<GainLevel> levels;
    for (const StaircaseTrial& trial : trials) {
        auto level = levels.begin();
        while (level != levels.end() && level->gainSize != trial.gainSize)
            ++level;
        if (level == levels.end())
            level = levels.insert(levels.end(), GainLevel{trial.gainSize, 0, 0});
        level->correct += trial.correct ? 1 : 0;
        ++level->total;
    }
    return levels;
}

double logLikelihood(const std::vector<GainLevel>& levels, double midpoint, double width)
{
    double sum = 0.0;
    for (const GainLevel& level : levels) {
        const double z = (level.gainSize - midpoint) / width;
        const double e = std::exp(-z);
        const double logCorrect = std::log(0.5 + 0.5 / (1.0 + e));
        // log(1 - p) written so that it stays finite where p rounds to 1.
        const double logWrong = std::log(0.5) - z - std::log1p(e);
        sum += level.correct * logCorrect + (level.total - level.correct) * logWrong;
    }
    return sum;
}

struct GridPoint {
    double threshold = 0.0;
    double logLikelihood = -std::numeric_limits<double>::infinity();
};

// The most likely threshold among first, first + step, ... up to last, each
// at its most likely slope.
GridPoint bestThreshold(const std::vector<GainLevel>& levels, double first, double last, double step)
{
    // The logistic's argument where it reaches the target proportion.
    const double targetOffset = std::log((2.0 * PsychometricFit::targetProportion - 1.0)
                                         / (2.0 - 2.0 * PsychometricFit::targetProportion));
    GridPoint best{first};
    const int steps = static_cast<int>(std::lround((last - first) / step));
    for (int i = 0; i <= steps; ++i) {
        const double threshold = first + i * step;
        for (double width = steepestWidth; width <= shallowestWidth; width *= widthFactor) {
            const double value = logLikelihood(levels, threshold - width * targetOffset, width);
            if (value > best.logLikelihood)
                best = {threshold, value};
        }
    }
    return best;
}
}

double PsychometricFit::threshold(const QList<StaircaseTrial>& trials)
{
    const std::vector<GainLevel> levels = poolByGain(trials);
    // Coarse first, then fine around the coarse maximum: six times fewer
    // evaluations, and the likelihood has a single peak along the threshold
    // (on thousands of simulated sessions this found the full grid's maximum).
    const double coarse = bestThreshold(levels, lowestThreshold, highestThreshold, coarseThresholdStep).threshold;
    return bestThreshold(levels, qMax(lowestThreshold, coarse - coarseThresholdStep),
                         qMin(highestThreshold, coarse + coarseThresholdStep), thresholdStep)
        .threshold;
}
