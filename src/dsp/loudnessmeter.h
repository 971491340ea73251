#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

// Integrated loudness after ITU-R BS.1770 / EBU R128 (gated, K-weighted), in
// LUFS, measured by libebur128. Channels are weighted as front left, right
// and centre; feed it the channels the listener hears.
class LoudnessMeter {
public:
    // Throws std::invalid_argument when libebur128 refuses the channel count
    // or the sample rate (no channels, a rate below 16 Hz, ...).
    LoudnessMeter(std::size_t channelCount, int sampleRate);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    // Adds `frames` frames: one pointer per channel, each to `frames` samples.
    void add(const std::vector<const float*>& channels, std::size_t frames);

    // Loudness of all frames added so far; none when it cannot be measured:
    // shorter than one 400 ms gating block, or silent (nothing above the
    // -70 LUFS gate).
    std::optional<double> integratedLoudness() const;

    // Loudness of frames [start, end) of these channels, each holding at least
    // `end` samples; none when not measurable, the range is empty or the
    // channels are refused.
    static std::optional<double> measure(const std::vector<const float*>& channels, int sampleRate,
                                         std::size_t start, std::size_t end);

private:
    struct State;
    std::unique_ptr<State> state;
};
