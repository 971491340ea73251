// How well the staircase finds a simulated listener's threshold: runs many
// seeded sessions against a logistic psychometric function whose 79.4 % point
// lies at 3 dB and prints, per estimator and slope, the bias of the median
// estimate, its spread (interquartile and 5-95 % ranges), the share of
// estimates within 1.5 dB of the truth and the median number of trials.
// A plain program: run build/bench/bench_staircase [runs].

#include "session/staircase.h"

#include <QList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

namespace {
constexpr double trueThreshold = 3.0;
constexpr double startingGain = 12.0;

// P(correct) = 0.5 + 0.5 / (1 + exp(-(g - m) / w)), m so that P(3 dB) = 0.794.
double probabilityCorrect(double gainSize, double width)
{
    const double midpoint = trueThreshold - width * std::log(0.588 / 0.412);
    return 0.5 + 0.5 / (1.0 + std::exp(-(gainSize - midpoint) / width));
}

Staircase runSession(double width, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    Staircase staircase(startingGain);
    while (!staircase.isFinished())
        staircase.recordAnswer(uniform(random) < probabilityCorrect(staircase.currentGainSize(), width));
    return staircase;
}

double mean(const QList<double>& values)
{
    double sum = 0.0;
    for (double value : values)
        sum += value;
    return values.isEmpty() ? 0.0 : sum / values.size();
}

double meanOfLastSix(const Staircase& staircase)
{
    const QList<double> gains = staircase.reversalGains();
    return mean(gains.mid(std::max(0, int(gains.size()) - 6)));
}

// Mean of the reversals from the first'th (1-based) on; the last six when
// the session ended with too few of them.
double meanFromReversal(const Staircase& staircase, int first)
{
    const QList<double> gains = staircase.reversalGains();
    return gains.size() >= first ? mean(gains.mid(first - 1)) : meanOfLastSix(staircase);
}

// Mean gain of the trials run after the fourth reversal.
double meanOfFineTrials(const Staircase& staircase)
{
    QList<double> gains;
    int reversals = 0;
    for (const StaircaseTrial& trial : staircase.trials()) {
        if (reversals >= 4)
            gains.append(trial.gainSize);
        reversals += trial.reversal ? 1 : 0;
    }
    return gains.isEmpty() ? meanOfLastSix(staircase) : mean(gains);
}

double quantile(std::vector<double> values, double q)
{
    std::sort(values.begin(), values.end());
    const double position = q * (values.size() - 1);
    const auto below = static_cast<size_t>(std::floor(position));
    const size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (position - below) * (values[above] - values[below]);
}

struct Estimator {
    const char* name;
    std::function<double(const Staircase&)> estimate;
};
}

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 2000;
    const std::vector<Estimator> estimators{
        {"last 6 reversals (plain)", meanOfLastSix},
        {"reversals 5+ (steps <= 1 dB)", [](const Staircase& s) { return meanFromReversal(s, 5); }},
        {"reversals 7+ (0.5 dB steps)", [](const Staircase& s) { return meanFromReversal(s, 7); }},
        {"trials after 4th reversal", meanOfFineTrials},
        {"fit to all trials (estimate())", [](const Staircase& s) { return s.estimate().threshold; }},
    };
    std::printf("%d seeded sessions per slope, start %.0f dB, true threshold %.0f dB\n", runs, startingGain,
                trueThreshold);
    std::printf("%-6s %-30s %8s %8s %8s %10s %9s %7s\n", "w (dB)", "estimator", "median", "bias", "IQR", "5-95 %",
                "in 1.5dB", "trials");
    for (double width : {0.5, 1.0, 2.0}) {
        std::vector<Staircase> sessions;
        std::vector<double> trialCounts;
        for (int run = 0; run < runs; ++run) {
            sessions.push_back(runSession(width, 1000u + run));
            trialCounts.push_back(sessions.back().trialCount());
        }
        for (const Estimator& estimator : estimators) {
            std::vector<double> estimates;
            for (const Staircase& session : sessions)
                estimates.push_back(estimator.estimate(session));
            const double median = quantile(estimates, 0.5);
            const auto near = std::count_if(estimates.begin(), estimates.end(),
                                            [](double e) { return std::abs(e - trueThreshold) <= 1.5; });
            std::printf("%-6.1f %-30s %8.2f %+8.2f %8.2f %10.2f %8.1f%% %7.0f\n", width, estimator.name, median,
                        median - trueThreshold, quantile(estimates, 0.75) - quantile(estimates, 0.25),
                        quantile(estimates, 0.95) - quantile(estimates, 0.05), 100.0 * near / estimates.size(),
                        quantile(trialCounts, 0.5));
        }
    }
    return 0;
}
