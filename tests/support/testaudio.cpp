/*
 * Makes test audio in memory and finds it in recordings by exact comparison.
 */
#include "testaudio.h"

#include <algorithm>
#include <random>

namespace TestAudio {

std::vector<float> noise(std::size_t frames, std::uint32_t seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> magnitude(0.001f, 0.5f);
    std::vector<float> samples(frames);
    for (float& sample : samples)
        sample = (generator() & 1u) ? magnitude(generator) : -magnitude(generator);
    return samples;
}

AudioFile<float> audioFile(std::vector<std::vector<float>> channels)
{
    AudioFile<float> file;
    file.samples = std::move(channels);
    return file;
}

SharedAudio playable(std::vector<std::vector<float>> channels)
{
    // The rate is fixed at 44100 Hz.
    return std::make_shared<const PlayableAudio>(std::move(channels), 44100);
}

long long find(const std::vector<float>& recording, const std::vector<float>& expected,
               std::size_t minFrames, std::size_t from)
{
    // When expected is shorter than minFrames, all of it is searched for: minFrames 64 with a
    // 10-sample expected compares 10 samples.
    const std::size_t length = std::min(minFrames, expected.size());
    if (length == 0)
        return -1;
    // The bound keeps the comparison inside the recording; a from past the end returns -1 at once.
    for (std::size_t start = from; start + length <= recording.size(); ++start) {
        if (std::equal(expected.begin(), expected.begin() + length, recording.begin() + start))
            return static_cast<long long>(start);
    }
    return -1;
}

long long firstNonZero(const std::vector<float>& samples, std::size_t from)
{
    for (std::size_t i = from; i < samples.size(); ++i) {
        // Negative zero compares equal to 0 and so counts as zero.
        if (samples[i] != 0.0f)
            return static_cast<long long>(i);
    }
    return -1;
}

} // namespace TestAudio
