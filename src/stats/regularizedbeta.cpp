/*
 * Computes I_x(a, b) with a continued fraction and inverts it by bisection. value decides which
 * side of the symmetry to evaluate the fraction on, and inverse calls value once per halving, up
 * to 100 times.
 */
#include "stats/regularizedbeta.h"

#include <cmath>

namespace {

// The continued fraction of I_x(a, b), evaluated by the modified Lentz
// method; converges fast for x < (a + 1) / (a + b + 2).
double continuedFraction(double x, double a, double b)
{
    // tiny stands in for any zero denominator so the Lentz steps never divide by zero. epsilon is
    // how close to 1 a pair's factor must be to stop.
    const double tiny = 1e-300;
    const double epsilon = 1e-15;
    double c = 1.0;
    double d = 1.0 - (a + b) * x / (a + 1.0);
    if (std::fabs(d) < tiny)
        d = tiny;
    d = 1.0 / d;
    double result = d;
    // Each m adds two terms: the even one m(b − m)x/… and then the odd one −(a + m)(a + b + m)x/….
    // Convergence is only checked after the odd one. If 10000 rounds pass without convergence, the
    // last product is returned as it stands.
    for (int m = 1; m <= 10000; ++m) {
        const double m2 = 2.0 * m;
        double term = m * (b - m) * x / ((a + m2 - 1.0) * (a + m2));
        for (int half = 0; half < 2; ++half) {
            d = 1.0 + term * d;
            if (std::fabs(d) < tiny)
                d = tiny;
            c = 1.0 + term / c;
            if (std::fabs(c) < tiny)
                c = tiny;
            d = 1.0 / d;
            const double delta = d * c;
            result *= delta;
            if (half == 1 && std::fabs(delta - 1.0) < epsilon)
                return result;
            term = -(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1.0));
        }
    }
    return result;
}

} // namespace

double RegularizedBeta::value(double x, double a, double b)
{
    if (x <= 0.0)
        return 0.0;
    if (x >= 1.0)
        return 1.0;
    // front is x^a (1 − x)^b / B(a, b), computed in logarithms so large a and b do not overflow
    // the gamma functions.
    const double logFront =
        std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x);
    const double front = std::exp(logFront);
    // Above the threshold, I_x(a, b) = 1 − I_{1−x}(b, a) moves the evaluation back to the side
    // where the fraction converges fast.
    if (x < (a + 1.0) / (a + b + 2.0))
        return front * continuedFraction(x, a, b) / a;
    return 1.0 - front * continuedFraction(1.0 - x, b, a) / b;
}

// Bisection: slower than Newton but always converges, and 100 halvings of
// [0, 1] reach the resolution of a double.
double RegularizedBeta::inverse(double p, double a, double b)
{
    double low = 0.0;
    double high = 1.0;
    for (int i = 0; i < 100 && high - low > 0.0; ++i) {
        const double middle = 0.5 * (low + high);
        // This stops once low and high are adjacent doubles and the midpoint equals one of them.
        if (middle <= low || middle >= high)
            break;
        // I_x rises with x, so keeping value(low) < p ≤ value(high) keeps the answer between the
        // bounds.
        if (value(middle, a, b) < p)
            low = middle;
        else
            high = middle;
    }
    return 0.5 * (low + high);
}
