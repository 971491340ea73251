/*
 * Computes the standard normal distribution function and its inverse. The quantile first builds an
 * estimate from rational polynomials, then corrects it once using cdf, so the quantile is only as
 * accurate as cdf is.
 */
#include "stats/normaldistribution.h"

#include <cmath>
#include <limits>

double NormalDistribution::cdf(double x)
{
    // Φ(x) = erfc(−x/√2)/2. Using erfc instead of 1 + erf keeps precision in the lower tail, where
    // Φ is tiny. For example, x = 0 gives erfc(0)/2 = 0.5.
    return 0.5 * std::erfc(-x / std::sqrt(2.0));
}

// A rational approximation good to about 1e-9 (Acklam), then one Halley step
// on Φ(z) − p, which brings it to full double precision.
double NormalDistribution::quantile(double p)
{
    // NaN fails every comparison, so it is tested on its own before the range checks.
    if (std::isnan(p) || p < 0.0 || p > 1.0)
        return std::numeric_limits<double>::quiet_NaN();
    if (p == 0.0)
        return -std::numeric_limits<double>::infinity();
    if (p == 1.0)
        return std::numeric_limits<double>::infinity();

    static const double a[] = {-3.969683028665376e+01, 2.209460984245205e+02, -2.759285104469687e+02,
                               1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
    static const double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                               6.680131188771972e+01,  -1.328068155288572e+01};
    static const double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                               -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
    static const double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                               3.754408661907416e+00};
    // Below low and above 1 − low, the tail formula in q = √(−2 ln p) is used. Between them, the
    // central formula in p − 0.5 is used.
    const double low = 0.02425;
    double z = 0.0;
    if (p < low) {
        const double q = std::sqrt(-2.0 * std::log(p));
        z = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
    } else if (p <= 1.0 - low) {
        const double q = p - 0.5;
        const double r = q * q;
        z = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
            (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1.0);
    } else {
        // log1p(−p) gives ln(1 − p) without first rounding 1 − p, which would lose digits near 1.
        // The sign flip uses the symmetry Φ(−z) = 1 − Φ(z).
        const double q = std::sqrt(-2.0 * std::log1p(-p));
        z = -(((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
    }
    const double error = cdf(z) - p;
    // u is the error divided by the density exp(−z²/2)/√(2π), which is the Newton step. Dividing
    // by 1 + z·u/2 adds the curvature term.
    const double u = error * std::sqrt(2.0 * M_PI) * std::exp(z * z / 2.0);
    return z - u / (1.0 + z * u / 2.0);
}
