#include "dsp/resampler.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Input frames per soxr call: small enough for frequent progress and cancel
// checks, large enough that the calls cost nothing next to the filtering.
constexpr std::size_t blockFrames = 1 << 16;

struct SoxrDeleter {
    void operator()(soxr_t soxr) const { soxr_delete(soxr); }
};
using SoxrHandle = std::unique_ptr<std::remove_pointer_t<soxr_t>, SoxrDeleter>;

std::size_t shortestLength(const Resampler::Channels& channels)
{
    if (channels.empty())
        return 0;
    std::size_t frames = channels[0].size();
    for (const auto& channel : channels)
        frames = std::min(frames, channel.size());
    return frames;
}

} // namespace

Resampler::Resampler(int fromRate, int toRate)
    : inRate(fromRate), outRate(toRate)
{
    if (fromRate <= 0 || toRate <= 0)
        message = "invalid sample rate conversion from " + std::to_string(fromRate) + " Hz to "
                  + std::to_string(toRate) + " Hz";
}

std::size_t Resampler::outputFrames(std::size_t inputFrames, int fromRate, int toRate)
{
    if (fromRate <= 0 || toRate <= 0)
        return 0;
    return static_cast<std::size_t>(std::llround(double(inputFrames) * toRate / fromRate));
}

Resampler::Result Resampler::convert(const Channels& input, const Progress& progress,
                                     const std::atomic<bool>* cancel) const
{
    const auto report = [&](double done) {
        if (progress)
            progress(done);
    };
    const auto cancelled = [&] { return cancel && cancel->load(std::memory_order_relaxed); };

    Result result;
    if (!isValid()) {
        result.error = message;
        return result;
    }
    const std::size_t inFrames = shortestLength(input);
    const std::size_t channelCount = input.size();
    const std::size_t outFrames = outputFrames(inFrames, inRate, outRate);

    if (isIdentity() || inFrames == 0 || channelCount == 0) {
        report(0);
        if (cancelled()) {
            result.cancelled = true;
            return result;
        }
        result.channels.reserve(channelCount);
        for (const auto& channel : input)
            result.channels.emplace_back(channel.begin(), channel.begin() + std::ptrdiff_t(inFrames));
        report(1);
        return result;
    }

    // Very high quality: a 28-bit (about 170 dB) filter keeps even 24-bit
    // sources clean for a listening test, at a speed still well within the
    // budget for a whole file. One thread: the GUI and the JACK server share
    // the other core.
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, SOXR_LINEAR_PHASE);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    SoxrHandle soxr(soxr_create(inRate, outRate, unsigned(channelCount), &error, &io, &quality, &runtime));
    if (error || !soxr) {
        result.error = std::string("cannot set up the sample rate conversion: ") + soxr_strerror(error);
        return result;
    }

    // soxr may round the flushed tail up by a frame: room for that, trimmed
    // to the exact length at the end.
    constexpr std::size_t slack = 16;
    Channels output(channelCount);
    for (auto& channel : output)
        channel.resize(outFrames + slack);

    std::vector<const float*> in(channelCount);
    std::vector<float*> out(channelCount);
    std::size_t consumed = 0;
    std::size_t produced = 0;
    report(0);
    for (;;) {
        if (cancelled()) {
            result.cancelled = true;
            return result;
        }
        const bool flushing = consumed == inFrames;
        const std::size_t inLength = std::min(blockFrames, inFrames - consumed);
        for (std::size_t c = 0; c < channelCount; ++c) {
            in[c] = input[c].data() + consumed;
            out[c] = output[c].data() + produced;
        }
        const std::size_t room = output[0].size() - produced;
        std::size_t inDone = 0;
        std::size_t outDone = 0;
        error = soxr_process(soxr.get(), flushing ? nullptr : in.data(), inLength, &inDone, out.data(), room,
                             &outDone);
        if (error) {
            result.error = std::string("sample rate conversion failed: ") + soxr_strerror(error);
            return result;
        }
        if (!flushing && inDone == 0 && outDone == 0) {
            result.error = "sample rate conversion stalled";
            return result;
        }
        consumed += inDone;
        produced += outDone;
        if (!flushing)
            report(0.999 * double(consumed) / double(inFrames));
        else if (outDone == 0 || produced == output[0].size())
            break;
    }

    for (auto& channel : output)
        channel.resize(outFrames); // pads with silence if soxr gave a frame less
    result.channels = std::move(output);
    report(1);
    return result;
}
