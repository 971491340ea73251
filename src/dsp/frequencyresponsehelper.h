#pragma once

#include <vector>

// Frequency grid and magnitude response (dB) of a biquad, for the EQ graph.
class FrequencyResponseHelper {
public:
    static std::vector<double> logspace(double start, double stop, int count);
    static std::vector<double> calculate_frequency_response(const std::vector<double>& b,
                                                            const std::vector<double>& a,
                                                            double sampleRate,
                                                            const std::vector<double>& frequencies);
};
