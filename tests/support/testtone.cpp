/*
 * Generates sine tones and measures a tone's frequency from its rising zero crossings.
 */
#include "testtone.h"

#include <cmath>

namespace TestTone {

std::vector<float> sine(double frequency, int rate, std::size_t frames, double amplitude)
{
    std::vector<float> samples(frames);
    for (std::size_t i = 0; i < frames; ++i)
        samples[i] = float(amplitude * std::sin(2 * M_PI * frequency * double(i) / rate));
    return samples;
}

double frequency(const float* samples, std::size_t frames, int rate)
{
    // With 1000 frames, 100 are skipped at each end.
    const std::size_t edge = frames / 10;
    double first = -1;
    double last = -1;
    int crossings = 0;
    for (std::size_t i = edge; i + 1 + edge < frames; ++i) {
        if (samples[i] < 0 && samples[i + 1] >= 0) {
            // Linear interpolation: samples -0.2 then 0.6 give at = i + 0.25.
            const double at = double(i) + samples[i] / (samples[i] - samples[i + 1]);
            if (first < 0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    // n crossings span n - 1 periods: 11 crossings spread over 441 frames at 44100 Hz give 10 *
    // 44100 / 441 = 1000 Hz.
    return crossings < 2 ? 0 : (crossings - 1) * rate / (last - first);
}

double frequency(const std::vector<float>& samples, int rate)
{
    return frequency(samples.data(), samples.size(), rate);
}

} // namespace TestTone
