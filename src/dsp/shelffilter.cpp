#include "dsp/shelffilter.h"

#include <algorithm>
#include <cmath>

ShelfFilter::ShelfFilter(double sampleRate, double frequency, double gain, FilterType filterType)
    : filterType(filterType)
{
    updateCoefficients(sampleRate, frequency, gain);
}

// Shelving biquad with slope 1 (Q = 1/sqrt 2), bilinear transform, normalised so
// that a[0] == 1. The frequency is in Hz: the pre-warp K = tan(pi f / fs) puts
// half the gain (in dB) exactly at f. A frequency at or above Nyquist has no
// shelf of its own; it is held just below, where the coefficients stay finite
// and the filter stable (a 20 kHz setting on a 32 kHz server, say).
void ShelfFilter::updateCoefficients(double sampleRate, double frequency, double gain)
{
    const double pi = 3.141592653589793;
    const double sqrt2 = 1.4142135623730951;
    const double highestFrequency = 0.499 * sampleRate;
    const double V = std::pow(10.0, gain / 20.0);
    const double K = std::tan(pi * std::min(frequency, highestFrequency) / sampleRate);
    const double A = std::sqrt(V);
    const double M = sqrt2 * K * std::sqrt(A);
    const double K2 = K * K;

    double b0, b1, b2, a1, a2;
    if (filterType == FilterType::LowShelf) {
        const double D = A + K2 + M;
        b0 = A * (A * K2 + M + 1) / D;
        b1 = 2 * A * (A * K2 - 1) / D;
        b2 = A * (A * K2 - M + 1) / D;
        a1 = 2 * (K2 - A) / D;
        a2 = (A + K2 - M) / D;
    } else {
        const double D = A * K2 + M + 1;
        b0 = A * (K2 + A + M) / D;
        b1 = -2 * A * (A - K2) / D;
        b2 = A * (K2 + A - M) / D;
        a1 = 2 * (A * K2 - 1) / D;
        a2 = (A * K2 - M + 1) / D;
    }

    b.clear();
    a.clear();
    b.push_back(b0);
    b.push_back(b1);
    b.push_back(b2);
    a.push_back(1.0);
    a.push_back(a1);
    a.push_back(a2);
}

// Runs on the audio thread: reads the coefficients and advances the history,
// nothing else. The history is read into locals first so that the compiler need
// not reload it around the stores.
float ShelfFilter::process_sample(float sample)
{
    const double in = static_cast<double>(sample);
    const double prevX1 = x0;
    const double prevX2 = x1;
    const double prevY1 = y0;
    const double prevY2 = y1;
    const double* bc = b.data();
    const double* ac = a.data();

    const double out = ((bc[0] * in + bc[1] * prevX1) + bc[2] * prevX2) - ac[1] * prevY1 - ac[2] * prevY2;

    x1 = prevX1;
    x0 = in;
    y1 = prevY1;
    y0 = out;
    return static_cast<float>(out);
}

const std::vector<double>& ShelfFilter::get_A() const
{
    return a;
}

const std::vector<double>& ShelfFilter::get_B() const
{
    return b;
}
