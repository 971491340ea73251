/*
 * Wraps a libebur128 state in integrated-loudness mode behind a private State. The constructor
 * checks its inputs and creates the library state. add interleaves the per-channel samples in
 * chunks into a reusable buffer and hands them to the library. integratedLoudness reads the gated
 * result, and measure runs all three steps for one range.
 */
#include "dsp/loudnessmeter.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {
// Frames interleaved per call into libebur128: small enough to stay in cache.
const std::size_t chunkFrames = 4096;
} // namespace

// State owns the library handle and the interleave buffer. Copying is deleted, so only one
// LoudnessMeter ever frees the handle.
struct LoudnessMeter::State {
    ebur128_state* meter = nullptr;
    std::vector<float> interleaved;

    ~State()
    {
        // The handle is null when ebur128_init failed. The constructor then throws, and this
        // destructor still runs for the already-built State.
        if (meter)
            ebur128_destroy(&meter);
    }
};

LoudnessMeter::LoudnessMeter(std::size_t channelCount, int sampleRate) : state(std::make_unique<State>())
{
    if (channelCount == 0 || sampleRate <= 0)
        throw std::invalid_argument("loudness meter: no channels or no sample rate");
    state->meter = ebur128_init(static_cast<unsigned int>(channelCount), static_cast<unsigned long>(sampleRate),
                                EBUR128_MODE_I);
    if (!state->meter)
        throw std::invalid_argument("loudness meter: libebur128 refuses these channels or this sample rate");
    // The buffer is sized once for a full chunk of every channel, so add never allocates.
    state->interleaved.resize(chunkFrames * channelCount);
}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::add(const std::vector<const float*>& channels, std::size_t frames)
{
    // The expected channel count is read back from the library state, not stored separately.
    const std::size_t channelCount = state->meter->channels;
    if (channels.size() != channelCount)
        throw std::invalid_argument("loudness meter: wrong number of channels");
    for (std::size_t done = 0; done < frames;) {
        const std::size_t n = std::min(chunkFrames, frames - done);
        float* out = state->interleaved.data();
        // The samples are interleaved frame by frame: channel 0 to the last channel for frame i,
        // then the same for frame i + 1.
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t k = 0; k < channelCount; ++k)
                *out++ = channels[k][done + i];
        // Any failure of the library at this step is thrown as std::bad_alloc.
        if (ebur128_add_frames_float(state->meter, state->interleaved.data(), n) != EBUR128_SUCCESS)
            throw std::bad_alloc();
        done += n;
    }
}

std::optional<double> LoudnessMeter::integratedLoudness() const
{
    double lufs = 0.0;
    // A non-finite result, such as minus infinity, is reported as none, just like a library error.
    if (ebur128_loudness_global(state->meter, &lufs) != EBUR128_SUCCESS || !std::isfinite(lufs))
        return std::nullopt;
    return lufs;
}

std::optional<double> LoudnessMeter::measure(const std::vector<const float*>& channels, int sampleRate,
                                             std::size_t start, std::size_t end)
{
    if (channels.empty() || sampleRate <= 0 || end <= start)
        return std::nullopt;
    std::optional<LoudnessMeter> meter;
    try {
        // Inputs refused by the constructor become none instead of an exception.
        meter.emplace(channels.size(), sampleRate);
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
    std::vector<const float*> range;
    // Each channel pointer is moved to start, so add reads frames start to end - 1.
    for (const float* channel : channels)
        range.push_back(channel + start);
    meter->add(range, end - start);
    return meter->integratedLoudness();
}
