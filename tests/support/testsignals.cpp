/*
 * Generates repeatable test signals as floats: a sine at a peak level, pink noise set to an RMS
 * level, and gain scaling. Each turns decibels into a linear factor as 10^(dB / 20).
 */
#include "testsignals.h"

#include <cmath>
#include <random>

namespace TestSignals {

std::vector<float> sine(std::size_t frames, double sampleRate, double hz, double peakDbfs)
{
    const double twoPi = 6.283185307179586;
    // For example, -6 dBFS gives an amplitude of 10^(-0.3), about 0.501.
    const double amplitude = std::pow(10.0, peakDbfs / 20.0);
    std::vector<float> samples(frames);
    for (std::size_t i = 0; i < frames; ++i)
        samples[i] = static_cast<float>(amplitude * std::sin(twoPi * hz * static_cast<double>(i) / sampleRate));
    return samples;
}

std::vector<float> pinkNoise(std::size_t frames, std::uint32_t seed, double rmsDbfs)
{
    // Each row holds a white value that is renewed half as often as the row
    // before it; their sum falls off by 3 dB an octave.
    const int rowCount = 16;
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> white(-1.0, 1.0);
    std::vector<double> rows(rowCount);
    double sum = 0.0;
    for (double& row : rows) {
        row = white(generator);
        sum += row;
    }
    std::vector<double> raw(frames);
    double energy = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        // Counting from 1, the lowest set bit of the counter picks the row: frame 0 (counter 1)
        // renews row 0, frame 1 (counter 2) row 1, frame 3 (counter 4) row 2; row 15 takes every
        // counter whose low 15 bits are clear.
        const std::uint32_t counter = static_cast<std::uint32_t>(i + 1);
        int row = 0;
        while (row < rowCount - 1 && !(counter & (1u << row)))
            ++row;
        // The running sum is updated by swapping one row's value, not summed again over all 16
        // rows.
        sum -= rows[row];
        rows[row] = white(generator);
        sum += rows[row];
        // A fresh white value, not kept in any row, is added to every frame.
        raw[i] = sum + white(generator);
        energy += raw[i] * raw[i];
    }
    // Empty input gets an RMS of 1 so nothing is divided by zero; an all-zero signal gets scale 0.
    const double rms = frames ? std::sqrt(energy / static_cast<double>(frames)) : 1.0;
    const double scale = rms > 0.0 ? std::pow(10.0, rmsDbfs / 20.0) / rms : 0.0;
    std::vector<float> samples(frames);
    for (std::size_t i = 0; i < frames; ++i)
        samples[i] = static_cast<float>(raw[i] * scale);
    return samples;
}

std::vector<float> scaled(std::vector<float> samples, double gainDb)
{
    // The factor is worked out once in double, then applied in float.
    const float factor = static_cast<float>(std::pow(10.0, gainDb / 20.0));
    for (float& sample : samples)
        sample *= factor;
    return samples;
}

} // namespace TestSignals
