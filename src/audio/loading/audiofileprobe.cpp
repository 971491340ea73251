/*
 * Reads an audio file's channel count, sample rate and frame count from its header without
 * decoding it. The first bytes choose the route. RIFF/WAVE and FORM/AIFF or AIFC files are walked
 * chunk by chunk through forEachChunk, and any other file the decoder would hand to libsndfile is
 * measured by SndFileDecoder::shape. Whatever route runs, probe rejects a result with no channels
 * or a rate that is not positive.
 */
#include "audio/loading/audiofileprobe.h"

#include "audiofile/audiodecoder.h"
#include "audiofile/sndfiledecoder.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cmath>

namespace {

// Enough to reach the data of any sane file; a damaged one must not keep
// the probe walking.
constexpr int maxChunks = 256;

// The caller must hold at least two bytes from `at`. Bytes 01 02 give 0x0102 = 258 big-endian and
// 0x0201 = 513 little-endian.
std::uint32_t read16(const QByteArray& bytes, int at, bool bigEndian)
{
    const auto b = [&](int i) { return std::uint32_t(std::uint8_t(bytes[at + i])); };
    return bigEndian ? (b(0) << 8) | b(1) : b(0) | (b(1) << 8);
}

std::uint32_t read32(const QByteArray& bytes, int at, bool bigEndian)
{
    // The second half sits in the high word for little-endian input and in the low word for
    // big-endian input.
    return bigEndian ? (read16(bytes, at, true) << 16) | read16(bytes, at + 2, true)
                     : read16(bytes, at, false) | (read16(bytes, at + 2, false) << 16);
}

// AIFF stores its rate as an 80-bit IEEE 754 extended float, big-endian.
double extendedToDouble(const QByteArray& bytes, int at)
{
    // The top bit of the first two bytes is the sign, and the other 15 hold the exponent with bias
    // 16383. The 64-bit mantissa carries its integer bit explicitly, so value = mantissa ×
    // 2^(exponent − 63). For 44100 Hz: exponent field 16398 gives 15, mantissa 44100 << 48, and
    // 44100·2^48·2^(15−63) = 44100.
    const int exponent = int(read16(bytes, at, true) & 0x7FFF) - 16383;
    std::uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i)
        mantissa = (mantissa << 8) | std::uint8_t(bytes[at + 2 + i]);
    const double value = std::ldexp(double(mantissa), exponent - 63);
    return (std::uint8_t(bytes[at]) & 0x80) ? -value : value;
}

// One chunk header as read from the file. start is the first byte after the 8-byte header, and
// size is the length the header states.
struct Chunk {
    QByteArray id;
    qint64 start = 0; // first byte after the header
    qint64 size = 0;
};

// Calls `visit` for each chunk after the 12-byte form header until it returns false.
template <class Visit>
void forEachChunk(QFile& file, bool bigEndian, Visit visit)
{
    // Byte 12 follows the 4-byte form id, the 4-byte form size and the 4-byte form type.
    qint64 at = 12;
    // A chunk is read only while a whole 8-byte header still fits in the file.
    for (int n = 0; n < maxChunks && at + 8 <= file.size(); ++n) {
        if (!file.seek(at))
            return;
        const QByteArray header = file.read(8);
        if (header.size() != 8)
            return;
        // The first four header bytes are the id and the next four are the size, in the form's
        // byte order.
        Chunk chunk{header.left(4), at + 8, qint64(read32(header, 4, bigEndian))};
        if (!visit(chunk))
            return;
        // Chunks are padded to an even length: a 13-byte chunk starting at 20 puts the next header
        // at 20 + 13 + 1 = 34.
        at = chunk.start + chunk.size + (chunk.size & 1);
    }
}

std::optional<AudioFileProbe::Shape> probeWave(QFile& file)
{
    AudioFileProbe::Shape shape;
    int bytesPerFrame = 0;
    qint64 dataBytes = -1;
    // RIFF stores its numbers little-endian.
    forEachChunk(file, false, [&](const Chunk& chunk) {
        if (chunk.id == "fmt ") {
            file.seek(chunk.start);
            // The first 16 bytes of fmt hold format tag, channels (bytes 2–3), rate (4–7), byte
            // rate, block align and bits per sample (14–15).
            const QByteArray fmt = file.read(16);
            if (fmt.size() != 16)
                return false;
            shape.channels = int(read16(fmt, 2, false));
            shape.sampleRate = read32(fmt, 4, false);
            const int bitDepth = int(read16(fmt, 14, false));
            // Whole bytes per sample, at least one, times channels: stereo 24-bit gives 2 × 3 = 6.
            bytesPerFrame = shape.channels * std::max(1, bitDepth / 8);
        } else if (chunk.id == "data") {
            // Streamed files may leave the size open: the file's end bounds it.
            dataBytes = std::min(chunk.size, file.size() - chunk.start);
        }
        // Walking stops once both fmt and data have been seen.
        return bytesPerFrame == 0 || dataBytes < 0;
    });
    if (bytesPerFrame <= 0 || dataBytes < 0)
        return std::nullopt;
    // For example, 1,058,400 data bytes of 16-bit stereo (4 bytes per frame) give 264,600 frames.
    shape.frames = std::uint64_t(dataBytes / bytesPerFrame);
    return shape;
}

std::optional<AudioFileProbe::Shape> probeAiff(QFile& file)
{
    // Stays empty unless a full COMM chunk is read.
    std::optional<AudioFileProbe::Shape> shape;
    forEachChunk(file, true, [&](const Chunk& chunk) {
        if (chunk.id != "COMM")
            return true;
        file.seek(chunk.start);
        // COMM holds channels (2 bytes), frame count (4), sample size (2) and rate (10-byte
        // extended float): 18 bytes in all.
        const QByteArray comm = file.read(18);
        if (comm.size() == 18) {
            shape.emplace();
            shape->channels = int(read16(comm, 0, true));
            shape->frames = read32(comm, 2, true);
            shape->sampleRate = extendedToDouble(comm, 8);
        }
        // Stops at the first COMM, whether or not it was complete.
        return false;
    });
    return shape;
}

std::optional<AudioFileProbe::Shape> probeWithLibsndfile(const QString& path)
{
    const std::optional<SndFileDecoder::Shape> found = SndFileDecoder::shape(path.toStdString());
    // A negative frame count means the length is unknown, and that gives no shape.
    if (!found || found->frames < 0)
        return std::nullopt;
    return AudioFileProbe::Shape{found->channels, double(found->sampleRate), std::uint64_t(found->frames)};
}

} // namespace

std::optional<AudioFileProbe::Shape> AudioFileProbe::probe(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The same leading bytes serve the form check here and the decoder's own format detection
    // below.
    const QByteArray form = file.read(AudioDecoder::contentBytes);
    const auto* firstBytes = reinterpret_cast<const std::uint8_t*>(form.constData());

    std::optional<Shape> shape;
    // Bytes 8–11 are the form type, after the id and the size.
    if (form.startsWith("RIFF") && form.mid(8, 4) == "WAVE")
        shape = probeWave(file);
    else if (form.startsWith("FORM") && (form.mid(8, 4) == "AIFF" || form.mid(8, 4) == "AIFC"))
        shape = probeAiff(file);
    else if (AudioDecoder::decoderFor(firstBytes, std::size_t(form.size())) == AudioDecoder::Decoder::SndFile)
        shape = probeWithLibsndfile(path);
    // !(rate > 0) also rejects NaN, but zero frames pass.
    if (!shape || shape->channels <= 0 || !(shape->sampleRate > 0))
        return std::nullopt;
    return shape;
}
