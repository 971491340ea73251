#pragma once

#include <cstddef>
#include <vector>

// Sine tones for tests of pitch and rate, and the frequency a recording or a
// conversion of one shows.
namespace TestTone {

// amplitude * sin(2 pi frequency n / rate), n = 0 .. frames - 1.
std::vector<float> sine(double frequency, int rate, std::size_t frames, double amplitude = 0.5);

// Frequency in Hz from the first and last rising zero crossings of the
// middle 80 % (edges skipped, where filters ring), each placed between its
// two samples by linear interpolation; 0 with fewer than two crossings.
double frequency(const float* samples, std::size_t frames, int rate);
double frequency(const std::vector<float>& samples, int rate);

} // namespace TestTone
