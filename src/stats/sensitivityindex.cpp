#include "stats/sensitivityindex.h"

#include "stats/normaldistribution.h"

#include <cmath>

namespace {

struct Rate {
    double value = 0.0;
    int moved = 0; // +1 moved up from 0, −1 moved down from 1
};

Rate correctedRate(int count, int trials)
{
    const double half = 0.5 / trials;
    if (count <= 0)
        return {half, +1};
    if (count >= trials)
        return {1.0 - half, -1};
    return {double(count) / trials, 0};
}

// Proportion correct of an unbiased ABX observer with sensitivity d.
double abxProportionCorrect(double d)
{
    using NormalDistribution::cdf;
    const double r2 = std::sqrt(2.0);
    return cdf(d / r2) * cdf(d / 2.0) + cdf(-d / r2) * cdf(-d / 2.0);
}

} // namespace

std::optional<SensitivityIndex> SensitivityIndex::compute(Model model, const Counts& counts)
{
    if (counts.xIsBTrials <= 0 || counts.xIsATrials <= 0)
        return std::nullopt;
    const Rate hit = correctedRate(counts.hits, counts.xIsBTrials);
    const Rate falseAlarm = correctedRate(counts.falseAlarms, counts.xIsATrials);
    const double zH = NormalDistribution::quantile(hit.value);
    const double zF = NormalDistribution::quantile(falseAlarm.value);

    SensitivityIndex index;
    index.bias = -(zH + zF) / 2.0;
    if (model == Model::TwoAlternative)
        index.dPrime = (zH - zF) / std::sqrt(2.0);
    else
        index.dPrime = abxDPrimeFor(NormalDistribution::cdf((zH - zF) / 2.0));

    // A hit rate moved down or a false-alarm rate moved up shrinks d′; the
    // opposite moves enlarge it.
    const bool shrunk = hit.moved < 0 || falseAlarm.moved > 0;
    const bool enlarged = hit.moved > 0 || falseAlarm.moved < 0;
    if (shrunk && enlarged)
        index.bound = Bound::Uncertain;
    else if (shrunk)
        index.bound = Bound::AtLeast;
    else if (enlarged)
        index.bound = Bound::AtMost;
    return index;
}

// abxProportionCorrect rises from 0.5 at d = 0 towards 1 and is even in d:
// bisection on [0, 20] (beyond that it is 1 to double precision).
double SensitivityIndex::abxDPrimeFor(double proportionCorrect)
{
    const double target = 0.5 + std::fabs(proportionCorrect - 0.5);
    double low = 0.0;
    double high = 20.0;
    for (int i = 0; i < 200 && high - low > 1e-13; ++i) {
        const double middle = 0.5 * (low + high);
        if (abxProportionCorrect(middle) < target)
            low = middle;
        else
            high = middle;
    }
    const double d = 0.5 * (low + high);
    return proportionCorrect < 0.5 ? -d : d;
}
