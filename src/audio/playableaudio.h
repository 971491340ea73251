#pragma once

#include "audiofile/audiofile.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

// Decoded audio at one sample rate, ready to play. Immutable once built, so
// the screen, the worker and the engine share one copy: a play press hands
// over a reference, never the samples. Channels of unequal length play as
// long as the shortest.
class PlayableAudio {
public:
    PlayableAudio(std::vector<std::vector<float>> channels, int sampleRate)
        : samples(std::move(channels)), rate(sampleRate)
    {
        if (samples.empty())
            return;
        frames = samples[0].size();
        for (const auto& channel : samples)
            frames = std::min(frames, channel.size());
    }

    // Takes the decoded samples over.
    explicit PlayableAudio(AudioFile<float>&& file)
        : PlayableAudio(std::move(file.samples), static_cast<int>(file.getSampleRate()))
    {
    }

    int sampleRate() const { return rate; }
    std::size_t frameCount() const { return frames; }
    std::size_t channelCount() const { return samples.size(); }
    // Valid for k < channelCount(); holds at least frameCount() samples.
    const float* channel(std::size_t k) const { return samples[k].data(); }
    const std::vector<std::vector<float>>& channels() const { return samples; }

private:
    std::vector<std::vector<float>> samples;
    int rate = 0;
    std::size_t frames = 0;
};

using SharedAudio = std::shared_ptr<const PlayableAudio>;
