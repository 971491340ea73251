#pragma once

#include "dsp/filtertype.h"

#include <vector>

// Second-order shelving equaliser (direct form I, double precision).
// Parameters are fixed at construction; a new setting means a new filter.
// One instance holds the history of one channel.
class ShelfFilter {
public:
    // Sample rate and shelf frequency in Hz, gain in dB (fractions allowed).
    ShelfFilter(double sampleRate, double frequency, double gain, FilterType filterType);

    float process_sample(float sample);

    const std::vector<double>& get_A() const;
    const std::vector<double>& get_B() const;

private:
    void updateCoefficients(double sampleRate, double frequency, double gain);

    double x0 = 0.0, x1 = 0.0;
    double y0 = 0.0, y1 = 0.0;
    std::vector<double> a;
    std::vector<double> b;
    FilterType filterType;
};
