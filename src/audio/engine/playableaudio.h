#pragma once

#include "audiofile/audiofile.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// Decoded audio at one sample rate, ready to play. Immutable once built, so
// the screen, the worker and the engine share one copy: a play press hands
// over a reference, never the samples. Channels of unequal length play as
// long as the shortest. Copies converted to another rate carry the SHA-256
// of the file they came from.
class PlayableAudio {
public:
    PlayableAudio(std::vector<std::vector<float>> channels, int sampleRate, std::string fileSha256 = {})
        : samples(std::move(channels)), rate(sampleRate), sha256(std::move(fileSha256))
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
    // Of the file's bytes, lower-case hex; empty for audio not read from a file.
    const std::string& fileSha256() const { return sha256; }

private:
    std::vector<std::vector<float>> samples;
    int rate = 0;
    std::string sha256;
    std::size_t frames = 0;
};

using SharedAudio = std::shared_ptr<const PlayableAudio>;
