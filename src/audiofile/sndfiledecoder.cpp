#include "audiofile/sndfiledecoder.h"

#include <sndfile.h>

#include <algorithm>
#include <memory>

namespace {

struct Closer {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndFile = std::unique_ptr<SNDFILE, Closer>;

// Frames read per call: interleaved, they stay in the cache until they are
// spread over the channels.
constexpr sf_count_t framesPerRead = 8192;

// Room reserved up front at most: a header's length cannot make the decoder
// ask for more memory than there could be before it has read anything.
constexpr sf_count_t maximumReservedFrames = sf_count_t(1) << 30;

SndFile open(const std::string& path, SF_INFO& info)
{
    info = SF_INFO{};
    return SndFile(sf_open(path.c_str(), SFM_READ, &info));
}

} // namespace

std::optional<SndFileDecoder::Shape> SndFileDecoder::shape(const std::string& path)
{
    SF_INFO info;
    if (!open(path, info))
        return std::nullopt;
    return Shape{info.channels, info.samplerate, int64_t(info.frames)};
}

SndFileDecoder::Decoded SndFileDecoder::decode(const std::string& path)
{
    Decoded result;
    SF_INFO info;
    const SndFile file = open(path, info);
    if (!file) {
        result.error = sf_strerror(nullptr);
        return result;
    }
    if (info.channels < 1 || info.samplerate < 1) {
        result.error = "the file has no channels or no sample rate";
        return result;
    }
    const auto channelCount = std::size_t(info.channels);
    result.channels.resize(channelCount);
    // The header's length is a hint only: an MP3's may be an estimate.
    const auto expected = std::size_t(std::clamp<sf_count_t>(info.frames, 0, maximumReservedFrames));
    for (std::vector<float>& channel : result.channels)
        channel.reserve(expected);
    std::vector<float> interleaved(std::size_t(framesPerRead) * channelCount);
    for (;;) {
        const sf_count_t frames = sf_readf_float(file.get(), interleaved.data(), framesPerRead);
        if (frames <= 0)
            break;
        for (std::size_t k = 0; k < channelCount; ++k) {
            std::vector<float>& channel = result.channels[k];
            for (sf_count_t i = 0; i < frames; ++i)
                channel.push_back(interleaved[std::size_t(i) * channelCount + k]);
        }
    }
    if (sf_error(file.get()) != SF_ERR_NO_ERROR) {
        result.error = sf_strerror(file.get());
        result.channels.clear();
        return result;
    }
    result.sampleRate = uint32_t(info.samplerate);
    return result;
}
