/*
 * Wraps libsndfile to write float channels into a compressed file, to capture the bytes of such a
 * file, and to decode a file back into per-channel floats. Writing interleaves the channels frame
 * by frame, as libsndfile expects; reading deinterleaves blocks of 4096 frames.
 */
#include "testsndfile.h"

#include <QFile>
#include <QTemporaryDir>

#include <sndfile.h>

namespace TestSndFile {

namespace {

int sndfileFormat(Format format)
{
    // Maps each format to libsndfile's container and codec flags; 0 is left for a value outside
    // the enum.
    switch (format) {
    case Format::Flac16:
        return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case Format::Mp3:
        return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    case Format::OggVorbis:
        return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    case Format::Opus:
        return SF_FORMAT_OGG | SF_FORMAT_OPUS;
    }
    return 0;
}

} // namespace

bool write(const QString& path, const std::vector<std::vector<float>>& channels, int sampleRate, Format format)
{
    // Without channels there is no channel count to give libsndfile.
    if (channels.empty())
        return false;
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = int(channels.size());
    info.format = sndfileFormat(format);
    SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    // The frame count comes from the first channel, and the others are read at the same indices,
    // so every channel must be at least this long.
    const std::size_t frames = channels[0].size();
    std::vector<float> interleaved;
    interleaved.reserve(frames * channels.size());
    // For example, channels L and R of 3 frames become L0 R0 L1 R1 L2 R2.
    for (std::size_t i = 0; i < frames; ++i) {
        for (const std::vector<float>& channel : channels)
            interleaved.push_back(channel[i]);
    }
    const bool written = sf_writef_float(file, interleaved.data(), sf_count_t(frames)) == sf_count_t(frames);
    // The file counts as written only if every frame was accepted and closing succeeded.
    return sf_close(file) == 0 && written;
}

QByteArray bytes(const std::vector<std::vector<float>>& channels, int sampleRate, Format format)
{
    // The directory, and the file in it, go away when this returns, after the bytes have been
    // read.
    QTemporaryDir dir;
    const QString path = dir.filePath("written");
    QFile file(path);
    // Short-circuiting opens the file only after the write has succeeded.
    if (!dir.isValid() || !write(path, channels, sampleRate, format) || !file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

Decoded read(const QString& path)
{
    Decoded decoded;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_READ, &info);
    if (!file)
        return decoded;
    // The buffer holds 4096 frames of every channel: stereo needs 8192 floats.
    std::vector<float> interleaved(4096 * std::size_t(info.channels));
    decoded.channels.resize(std::size_t(info.channels));
    sf_count_t frames;
    // Each read returns up to 4096 frames; 0 ends the loop.
    while ((frames = sf_readf_float(file, interleaved.data(), 4096)) > 0) {
        for (sf_count_t i = 0; i < frames; ++i) {
            for (int k = 0; k < info.channels; ++k)
                decoded.channels[std::size_t(k)].push_back(interleaved[std::size_t(i * info.channels + k)]);
        }
    }
    // A file that cannot be opened leaves the channels empty and the rate at 0.
    decoded.sampleRate = info.samplerate;
    sf_close(file);
    return decoded;
}

} // namespace TestSndFile
