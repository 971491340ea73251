#pragma once

// The standard normal distribution.
namespace NormalDistribution {
// Φ(x).
double cdf(double x);
// z such that Φ(z) = p, for 0 < p < 1; ∓infinity at 0 and 1, NaN outside.
double quantile(double p);
}
