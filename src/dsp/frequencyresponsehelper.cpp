#include "dsp/frequencyresponsehelper.h"

#include <cmath>
#include <complex>

std::vector<double> FrequencyResponseHelper::logspace(double start, double stop, int count)
{
    const double logStart = std::log10(start);
    const double logStop = std::log10(stop);
    std::vector<double> values;
    if (count <= 0)
        return values;

    // A single point is the start point, as the first point of any longer grid.
    const double step = count == 1 ? 0.0 : (logStop - logStart) / static_cast<double>(count - 1);
    for (int i = 0; i < count; ++i) {
        const double value = std::pow(10.0, static_cast<double>(i) * step + logStart);
        // Values that round below the start are left out rather than clamped.
        if (!(start > value))
            values.push_back(value);
    }
    return values;
}

namespace {

// Coefficients the vector does not hold count as zero; a biquad uses three.
double coefficient(const std::vector<double>& coefficients, std::size_t index)
{
    return index < coefficients.size() ? coefficients[index] : 0.0;
}

std::complex<double> evaluatePolynomial(const std::vector<double>& c,
                                        const std::complex<double>& z1,
                                        const std::complex<double>& z2)
{
    const double c0 = coefficient(c, 0);
    const double c1 = coefficient(c, 1);
    const double c2 = coefficient(c, 2);
    return {c0 + c1 * z1.real() + c2 * z2.real(), c1 * z1.imag() + c2 * z2.imag()};
}

} // namespace

std::vector<double> FrequencyResponseHelper::calculate_frequency_response(const std::vector<double>& b,
                                                                          const std::vector<double>& a,
                                                                          double sampleRate,
                                                                          const std::vector<double>& frequencies)
{
    const double minusTwoPi = -6.283185307179586;
    const double minusFourPi = -12.566370614359172;
    const double period = 1.0 / sampleRate;

    std::vector<double> response;
    for (const double f : frequencies) {
        // e^(-j w) and e^(-j 2w), each from its own exponential.
        const std::complex<double> z1 = std::exp(std::complex<double>(f * -0.0 * period, f * minusTwoPi * period));
        const std::complex<double> z2 = std::exp(std::complex<double>(f * -0.0 * period, f * minusFourPi * period));
        const std::complex<double> h = evaluatePolynomial(b, z1, z2) / evaluatePolynomial(a, z1, z2);
        response.push_back(20.0 * std::log10(std::abs(h)));
    }
    return response;
}
