#pragma once

// The regularized incomplete beta function I_x(a, b), the distribution
// function of Beta(a, b), for a, b > 0.
namespace RegularizedBeta {
double value(double x, double a, double b);
// The x in [0, 1] with I_x(a, b) = p.
double inverse(double p, double a, double b);
}
