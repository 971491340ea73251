#include "stats/proportioninterval.h"

#include "stats/regularizedbeta.h"

ProportionInterval ProportionInterval::clopperPearson(int k, int n, double confidence)
{
    ProportionInterval interval;
    if (n <= 0 || k < 0 || k > n)
        return interval;
    const double tail = (1.0 - confidence) / 2.0;
    interval.proportion = double(k) / double(n);
    // The bounds are quantiles of beta distributions: Beta(k, n − k + 1) below
    // and Beta(k + 1, n − k) above.
    interval.lower = k == 0 ? 0.0 : RegularizedBeta::inverse(tail, k, n - k + 1);
    interval.upper = k == n ? 1.0 : RegularizedBeta::inverse(1.0 - tail, k + 1, n - k);
    return interval;
}
