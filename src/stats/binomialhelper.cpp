#include "stats/binomialhelper.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace {

// ln(n!) as an ascending sum of logarithms; 0 below 1. Takes 64 bits so that
// differences of two int arguments cannot overflow.
double sumOfLogs(long long n)
{
    double sum = 0.0;
    for (long long i = 1; i <= n; ++i)
        sum += std::log(static_cast<double>(i));
    return sum;
}

bool isPossibleOutcome(int n, int k)
{
    return k >= 0 && k <= n;
}

double roundedCoefficient(int n, int k)
{
    return std::round(std::exp(BinomialHelper::logCombination(n, k)));
}

} // namespace

double BinomialHelper::logFactorial(int n)
{
    return sumOfLogs(n);
}

// Outside 0 <= k <= n there is no way to choose k of n: C = 0, its logarithm -inf.
double BinomialHelper::logCombination(int n, int k)
{
    if (!isPossibleOutcome(n, k))
        return -std::numeric_limits<double>::infinity();
    return sumOfLogs(n) - (sumOfLogs(k) + sumOfLogs(static_cast<long long>(n) - k));
}

// Returns -1 when C(n, k) does not fit in an int (from n = 34 on, near k = n / 2).
int BinomialHelper::combination(int n, int k)
{
    const double c = roundedCoefficient(n, k);
    if (!(c <= static_cast<double>(INT_MAX)))
        return -1;
    return static_cast<int>(c);
}

double BinomialHelper::binomialProbability(int n, int k, double p)
{
    if (!isPossibleOutcome(n, k))
        return 0.0;
    // The coefficient stays a double: from n = 34 on it outgrows an int.
    const double c = roundedCoefficient(n, k);
    return std::pow(1 - p, static_cast<double>(n) - k) * (std::pow(p, k) * c);
}

// Terms beyond n are zero, so the sum stops at n.
double BinomialHelper::binomialCDF(int n, int k, double p)
{
    double cdf = 0.0;
    const int last = std::min(k, n);
    for (long long i = 0; i <= last; ++i)
        cdf += binomialProbability(n, static_cast<int>(i), p);
    return cdf;
}

// Smallest k with P(X <= k) >= target; n + 1 when even the full sum stays below
// it. The running sum adds the terms in the same ascending order as
// binomialCDF, so each partial sum equals binomialCDF(n, k, p) exactly.
int BinomialHelper::inverseBinomialCDF(double target, int n, double p)
{
    if (!(target > 0.0) || n < 0)
        return 0;
    long long k = 0;
    double cdf = 0.0;
    while (k <= n) {
        cdf += binomialProbability(n, static_cast<int>(k), p);
        if (!(target > cdf))
            break;
        ++k;
    }
    return static_cast<int>(std::min<long long>(k, INT_MAX));
}
