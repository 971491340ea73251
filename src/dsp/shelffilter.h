#pragma once

#include "dsp/filtertype.h"
#include "dsp/basefilter.h"

#include <vector>

// Second-order shelving equaliser (direct form I, double precision).
// Parameters are fixed at construction; a new setting means a new filter.
// One instance holds the history of one channel.
class ShelfFilter : public BaseFilter {
public:
    // Sample rate and shelf frequency in Hz, gain in dB (fractions allowed).
    ShelfFilter(double sampleRate, double frequency, double gain, FilterType filterType);
    ~ShelfFilter() override;

    std::vector<float> process_buffer(std::vector<float>& buffer) override;
    float process_sample(float sample) override;

    void updateCoefficients(double sampleRate, double frequency, double gain);

    const std::vector<double>& get_A() const;
    const std::vector<double>& get_B() const;

private:
    double x0 = 0.0, x1 = 0.0, x2 = 0.0;
    double y0 = 0.0, y1 = 0.0, y2 = 0.0;
    std::vector<double> a;
    std::vector<double> b;
    FilterType filterType;
};
