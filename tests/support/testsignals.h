#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Measurement signals made in code.
namespace TestSignals {

// A sine of `hz` with the given peak level in dBFS, starting at phase 0.
std::vector<float> sine(std::size_t frames, double sampleRate, double hz, double peakDbfs);

// Pink noise (Voss-McCartney, 16 rows) scaled to the given RMS level in dBFS;
// the same for the same seed.
std::vector<float> pinkNoise(std::size_t frames, std::uint32_t seed, double rmsDbfs);

// Every sample multiplied by 10^(gainDb / 20).
std::vector<float> scaled(std::vector<float> samples, double gainDb);

} // namespace TestSignals
