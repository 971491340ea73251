/*
 * Builds WAV images in memory from float samples for tests and can write them to disk. bytes()
 * encodes each sample as 16-bit PCM or 32-bit float and passes header fields and sample data to
 * ChunkBuilder::wav. The interleaved write() stores that image, and the per-channel write()
 * interleaves first and then calls it.
 */
#include "testwav.h"

#include "chunkbuilder.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstring>

std::vector<uint8_t> TestWav::bytes(const std::vector<float>& interleaved, int numChannels, uint32_t sampleRate,
                                    Encoding encoding)
{
    WavFields fields;
    fields.channels = uint16_t(numChannels);
    fields.sampleRate = sampleRate;
    ByteVector data;
    if (encoding == Encoding::Int16) {
        for (float value : interleaved) {
            // Clamped to -1..1 and scaled by 32767, so 0.5 gives lround(16383.5) = 16384, 2.0
            // gives 32767 and -1.0 gives -32767; -32768 never occurs.
            const long scaled = std::lround(std::clamp(value, -1.0f, 1.0f) * 32767.0f);
            ChunkBuilder::append16(data, uint16_t(int16_t(scaled)), false);
        }
    } else {
        // Format code 3 marks IEEE float samples in a WAV header; the Int16 branch leaves format
        // and bit depth at WavFields' defaults.
        fields.format = 3;
        fields.bitDepth = 32;
        for (float value : interleaved) {
            uint32_t bits;
            // memcpy copies the float's bit pattern unchanged, so values outside -1..1 are stored
            // as given.
            std::memcpy(&bits, &value, sizeof bits);
            ChunkBuilder::append32(data, bits, false);
        }
    }
    return ChunkBuilder::wav(fields, data);
}

bool TestWav::write(const QString& path, const std::vector<float>& interleaved, int numChannels,
                    uint32_t sampleRate, Encoding encoding)
{
    const std::vector<uint8_t> image = bytes(interleaved, numChannels, sampleRate, encoding);
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(reinterpret_cast<const char*>(image.data()), qint64(image.size())) == qint64(image.size());
}

bool TestWav::write(const QString& path, const std::vector<std::vector<float>>& channels, uint32_t sampleRate,
                    Encoding encoding)
{
    // The frame count comes from the first channel, which the others are expected to match;
    // {{1,2},{3,4}} becomes {1,3,2,4} with two channels.
    const size_t frames = channels.empty() ? 0 : channels[0].size();
    std::vector<float> interleaved;
    interleaved.reserve(frames * channels.size());
    for (size_t i = 0; i < frames; ++i) {
        for (const std::vector<float>& channel : channels)
            interleaved.push_back(channel[i]);
    }
    return write(path, interleaved, int(channels.size()), sampleRate, encoding);
}
