// Decoding of well-formed WAV and AIFF files, the error texts of the header
// checks, and the object's state after success and failure.
#include "audiofile/audiofile.h"

#include "chunkbuilder.h"
#include "coutcapture.h"
#include "sampletables.h"
#include "testwav.h"

#include <QtTest>

#include <cmath>
#include <limits>

#include <sys/stat.h>

namespace {

// Expected float for a stored integer code: 8-, 16- and 24-bit codes divide by the largest
// positive code, so 127 gives exactly 1.0 and -128 gives slightly below -1.0; 32-bit codes divide
// by 2^31, so 0x80000000 gives exactly -1.0.
float i8(int v) { return float(v) / 127.0f; }
float i16(int v) { return float(v) / 32767.0f; }
float i24(int v) { return float(v) / 8388607.0f; }
// The int64_t argument lets callers pass unsigned patterns such as 0x80000000 or floatBits
// results; the int32_t cast reads them as signed, so 0x80000000 becomes -2^31.
float i32(int64_t v) { return float(int32_t(v)) / 2147483648.0f; }

// Each value is cut to its low 16 bits, little-endian, so -1 becomes FF FF and 0x8000 becomes 00
// 80.
ByteVector le16s(std::initializer_list<int> values)
{
    ByteVector out;
    for (int v : values)
        ChunkBuilder::append16(out, uint16_t(v), false);
    return out;
}

// Same as le16s with the high byte first, as AIFF stores samples.
ByteVector be16s(std::initializer_list<int> values)
{
    ByteVector out;
    for (int v : values)
        ChunkBuilder::append16(out, uint16_t(v), true);
    return out;
}

ByteVector words(std::initializer_list<uint32_t> values, bool bigEndian)
{
    ByteVector out;
    for (uint32_t v : values)
        ChunkBuilder::append32(out, v, bigEndian);
    return out;
}

// memcpy gives the IEEE-754 bit pattern of the float without breaking aliasing rules.
uint32_t floatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The rate as the x87 80-bit extended value, big-endian, as AIFF stores it.
std::array<uint8_t, 10> extendedBytes(uint32_t rate)
{
    // With a 64-bit mantissa, long double is the x87 format, whose ten value bytes sit
    // little-endian at the start of its storage; reversing them gives AIFF's big-endian order.
    static_assert(std::numeric_limits<long double>::digits == 64, "needs the x87 extended format");
    const long double value = rate;
    // Zeroed because sizeof(long double) can exceed ten; only the first ten bytes are read.
    unsigned char raw[sizeof(long double)] = {};
    std::memcpy(raw, &value, sizeof value);
    std::array<uint8_t, 10> out;
    for (int i = 0; i < 10; ++i)
        out[i] = raw[9 - i];
    return out;
}

// Pseudo-random stored samples of `bits` bits and what they decode to.
struct LongFile {
    // The encoded sample data, interleaved frame by frame; expected holds one vector per channel.
    ByteVector bytes;
    Channels expected;
};

LongFile longFile(int frames, int channels, int bits, bool bigEndian, bool isFloat)
{
    LongFile file{{}, Channels(channels)};
    // A linear congruential generator with a fixed seed, so every run builds the same rows.
    uint32_t state = 12345;
    for (int i = 0; i < frames; ++i) {
        for (int k = 0; k < channels; ++k) {
            state = state * 1664525u + 1013904223u;
            float value;
            if (isFloat) {
                // Float samples are int32(state) / 2^32, which lies in [-0.5, 0.5), and are stored
                // as their bit pattern.
                value = float(int32_t(state)) / 4294967296.0f;
                const uint32_t raw = floatBits(value);
                for (int b = 0; b < 4; ++b)
                    file.bytes.push_back(uint8_t(raw >> (bigEndian ? 24 - 8 * b : 8 * b)));
            } else {
                // The top `bits` bits of the state form the stored code; shifting them to the top
                // and back with an arithmetic shift sign-extends them, so for 8 bits 0xC3 becomes
                // -61.
                const uint32_t raw = state >> (32 - bits);
                const int32_t signedValue = int32_t(raw << (32 - bits)) >> (32 - bits);
                value = bits == 8 ? i8(signedValue) : bits == 16 ? i16(signedValue) : bits == 24 ? i24(signedValue)
                                                                                          : i32(signedValue);
                // bits/8 bytes per sample: little-endian sends the low byte first; big-endian
                // starts at shift bits-8, so for 24 bits the shifts are 16, 8 and 0.
                for (int b = 0; b < bits / 8; ++b)
                    file.bytes.push_back(uint8_t(raw >> (bigEndian ? bits - 8 - 8 * b : 8 * b)));
            }
            file.expected[k].push_back(value);
        }
    }
    return file;
}

ByteVector aiffImage(AiffFields fields, const ByteVector& data)
{
    // Falls back to 1 when channels is 0, and std::max covers depths under 8 bits, so the frame
    // count never divides by zero.
    const int bytesPerFrame = fields.channels > 0 ? fields.channels * (fields.bitDepth / 8) : 1;
    // The COMM frame count is made to match the data: 8 bytes of 16-bit stereo give 2 frames.
    fields.frames = uint32_t(data.size() / std::max(bytesPerFrame, 1));
    return ChunkBuilder::aiff(fields, data);
}

// A row of acceptsOnlyTheStandardSubFormats for an extension that is refused.
void refused(const char* name, const ByteVector& extension)
{
    // isFloat is false only to fill the column; the test reads it for accepted rows alone.
    QTest::newRow(name) << extension << false << false;
}

QString loadOutput(AudioFile<float>& audio, ByteVector image, bool* ok = nullptr)
{
    // Everything AudioFile prints during the load is collected, so tests compare error text
    // exactly; an empty string means nothing was printed.
    CoutCapture capture;
    const bool result = audio.loadFromMemory(image);
    if (ok)
        *ok = result;
    return QString::fromStdString(capture.text());
}

} // namespace

// Each slot builds a file image with ChunkBuilder or writes one to the working directory, loads
// it, and checks the result, the decoded samples, the header fields and the printed text.
class TestAudioFile : public QObject {
    Q_OBJECT
private slots:
    void startsUnloadedWithOneEmptyChannel()
    {
        const AudioFile<float> audio;
        QCOMPARE(audio.getFileFormat(), FileFormat::Unloaded);
        QCOMPARE(audio.getNumChannels(), 1);
        QCOMPARE(audio.getNumSamplesPerChannel(), 0);
        // Wide enough for the 4G frames that a WAV data size can give.
        static_assert(std::is_same_v<decltype(audio.getNumSamplesPerChannel()), int64_t>);
        QCOMPARE(audio.getSampleRate(), 44100u);
        QCOMPARE(audio.getBitDepth(), 16);
        QVERIFY(audio.iXMLChunk.empty());
    }

    void loadReportsFileProblems_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("contents"); // written to path when not null
        QTest::addColumn<QString>("message");

        // %1 is filled with the path when checked; messages without it are compared as they stand.
        const QString missing = "ERROR: File doesn't exist or otherwise can't load file\n%1\n";
        QTest::newRow("missing") << "no-such-file.wav" << QByteArray() << missing;
        // A directory and a FIFO must fail with the same message as a missing file.
        QTest::newRow("directory") << "." << QByteArray() << missing;
        QTest::newRow("fifo") << "a-fifo.wav" << QByteArray() << missing;
        // Eleven bytes start like a RIFF WAVE header but are too short to be any audio file.
        QTest::newRow("11 bytes") << "short.wav" << QByteArray("RIFF\0\0\0\0WAV", 11)
                                  << "ERROR: File is not a valid audio file\n%1\n";
        // Twelve bytes with a RIFF id but no WAVE form type give the WAV error, with no path line.
        QTest::newRow("12-byte RIFF") << "riff.wav" << QByteArray("RIFF\0\0\0\0\0\0\0\0", 12)
                                      << "ERROR: this doesn't seem to be a valid .WAV file\n";
    }

    void loadReportsFileProblems()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, contents);
        QFETCH(QString, message);
        // Rows with a null QByteArray write nothing, so the path stays as it was.
        if (!contents.isNull()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(contents);
        }
        // Any earlier file of that name goes first, since mkfifo fails on an existing path; the
        // row then expects load to give the missing-file message rather than read from the FIFO.
        if (path == "a-fifo.wav") {
            QFile::remove(path);
            QCOMPARE(mkfifo("a-fifo.wav", 0600), 0);
        }

        AudioFile<float> audio;
        CoutCapture capture;
        QVERIFY(!audio.load(path.toStdString()));
        QCOMPARE(QString::fromStdString(capture.text()), message.contains("%1") ? message.arg(path) : message);
    }

    void loadsWrittenFile()
    {
        // A 16-bit stereo file written by TestWav, so the expected values are 16-bit codes scaled
        // by i16.
        TestWav::write("stereo.wav", {{0.5f, -0.25f, 0.0f}, {1.0f, -1.0f, 0.125f}}, 48000);
        AudioFile<float> audio;
        QVERIFY(audio.load("stereo.wav"));
        QCOMPARE(audio.getFileFormat(), FileFormat::Wav);
        QCOMPARE(audio.getSampleRate(), 48000u);
        QCOMPARE(audio.getNumChannels(), 2);
        QCOMPARE(audio.getNumSamplesPerChannel(), 3);
        const Channels expected = {{i16(16384), i16(-8192), 0.0f}, {1.0f, -1.0f, i16(4096)}};
        QCOMPARE(channelDifference(audio.samples, expected), QString());

        // 3.5 is above full scale; a float file gives it back unchanged, not clamped.
        TestWav::write("float.wav", {0.1f, -0.7f, 3.5f}, 1, 8000, TestWav::Encoding::Float32);
        QVERIFY(audio.load("float.wav"));
        QCOMPARE(channelDifference(audio.samples, {{0.1f, -0.7f, 3.5f}}), QString());
    }

    void decodesWav_data()
    {
        QTest::addColumn<ByteVector>("image");
        QTest::addColumn<int>("bitDepth");
        QTest::addColumn<Channels>("expected");

        // Rows reuse one WavFields and change a field at a time, so later rows inherit earlier
        // settings: from the 8-bit row on, the file is mono.
        WavFields f;
        // Interleaved left, right: left gets 0x7FFF, 0 and -1, right gets 0x8000, 1 and 1000;
        // 0x8000 reads as -32768/32767, just below -1.
        QTest::newRow("16-bit stereo") << ChunkBuilder::wav(f, le16s({0x7FFF, 0x8000, 0, 1, -1, 1000})) << 16
                                       << Channels{{1.0f, 0.0f, i16(-1)}, {i16(-32768), i16(1), i16(1000)}};
        f.channels = 1;
        f.bitDepth = 8;
        // 8-bit WAV is unsigned with 128 as zero: 255 gives 127, 0 gives -128 and 129 gives 1.
        QTest::newRow("8-bit") << ChunkBuilder::wav(f, {128, 255, 0, 129}) << 8
                               << Channels{{0.0f, 1.0f, i8(-128), i8(1)}};
        f.bitDepth = 24;
        // Three little-endian bytes per sample: FF FF 7F is 0x7FFFFF, 00 00 80 is -8388608, 01 00
        // 00 is 1 and FF FF FF is -1.
        QTest::newRow("24-bit") << ChunkBuilder::wav(f, {0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF})
                                << 24 << Channels{{1.0f, i24(-8388608), i24(1), i24(-1)}};

        const ByteVector floatBytes = words({floatBits(0.25f), floatBits(-1.5f), floatBits(1e-9f)}, false);
        f.bitDepth = 32;
        f.format = 3;
        QTest::newRow("32-bit float") << ChunkBuilder::wav(f, floatBytes) << 32
                                      << Channels{{0.25f, -1.5f, 1e-9f}};
        f.format = 1;
        // The float row's bytes under format 1 decode as 32-bit integers, so the format code alone
        // decides how samples are read.
        QTest::newRow("32-bit int, same bytes")
            << ChunkBuilder::wav(f, floatBytes) << 32
            << Channels{{i32(floatBits(0.25f)), i32(floatBits(-1.5f)), i32(floatBits(1e-9f))}};
        // 0x80000000 divided by 2^31 is exactly -1.0.
        QTest::newRow("32-bit int extremes") << ChunkBuilder::wav(f, words({0x7FFFFFFF, 0x80000000, 1}, false)) << 32
                                             << Channels{{i32(0x7FFFFFFF), -1.0f, i32(1)}};

        // Format 0xFFFE is WAVE_FORMAT_EXTENSIBLE; extensibleTail's second argument is the
        // sub-format code, 3 for float and 1 for PCM, and it decides as the plain format code did.
        f.format = 0xFFFE;
        f.extra = ChunkBuilder::extensibleTail(32, 3);
        QTest::newRow("extensible float") << ChunkBuilder::wav(f, floatBytes) << 32
                                          << Channels{{0.25f, -1.5f, 1e-9f}};
        f.extra = ChunkBuilder::extensibleTail(32, 1);
        QTest::newRow("extensible int")
            << ChunkBuilder::wav(f, floatBytes) << 32
            << Channels{{i32(floatBits(0.25f)), i32(floatBits(-1.5f)), i32(floatBits(1e-9f))}};
        f.bitDepth = 24;
        f.extra = ChunkBuilder::extensibleTail(24, 1);
        // One mono 24-bit frame, FF FF 7F, reads as full scale.
        QTest::newRow("extensible 24-bit") << ChunkBuilder::wav(f, {0xFF, 0xFF, 0x7F}) << 24 << Channels{{1.0f}};

        WavFields three;
        three.channels = 3;
        QTest::newRow("three channels") << ChunkBuilder::wav(three, le16s({1, 2, 3, -1, -2, -3})) << 16
                                        << Channels{{i16(1), i16(-1)}, {i16(2), i16(-2)}, {i16(3), i16(-3)}};
        // With no data bytes the default stereo header gives two empty channels.
        QTest::newRow("no frames") << ChunkBuilder::wav(WavFields{}, {}) << 16 << Channels{{}, {}};
        // Built with riff() so the data size stays 8 bytes: three 16-bit channels make 6-byte
        // frames, so one frame (5, 6, 7) is read and the last sample, 8, is dropped.
        QTest::newRow("data size not a whole number of frames")
            << ChunkBuilder::riff({ChunkBuilder::chunk("fmt ", ChunkBuilder::fmtBody(three), false),
                                   ChunkBuilder::chunk("data", le16s({5, 6, 7, 8}), false)})
            << 16 << Channels{{i16(5)}, {i16(6)}, {i16(7)}};
    }

    void decodesWav()
    {
        QFETCH(ByteVector, image);
        QFETCH(int, bitDepth);
        QFETCH(Channels, expected);
        AudioFile<float> audio;
        bool ok = false;
        // Any printed text means a warning or error, so success also needs an empty capture.
        QCOMPARE(loadOutput(audio, image, &ok), QString());
        QVERIFY(ok);
        QCOMPARE(audio.getFileFormat(), FileFormat::Wav);
        QCOMPARE(audio.getBitDepth(), bitDepth);
        QCOMPARE(channelDifference(audio.samples, expected), QString());
    }

    void decodesAiff_data()
    {
        QTest::addColumn<ByteVector>("image");
        QTest::addColumn<int>("bitDepth");
        QTest::addColumn<Channels>("expected");

        // Default fields give 16-bit stereo at 44100 Hz, which decodesAiff checks; rows then
        // change one field at a time and keep the rest.
        AiffFields f;
        // Big-endian signed codes, interleaved: left 0x7FFF and 1, right 0x8000 and -1.
        QTest::newRow("16-bit stereo") << aiffImage(f, be16s({0x7FFF, 0x8000, 1, -1})) << 16
                                       << Channels{{1.0f, i16(1)}, {i16(-32768), i16(-1)}};
        f.channels = 1;
        f.bitDepth = 8;
        // Unlike WAV, 8-bit AIFF is signed: 0x7F is 1.0, 0x80 is -128 and 0xFF is -1.
        QTest::newRow("8-bit") << aiffImage(f, {0x7F, 0x80, 0x00, 0xFF}) << 8
                               << Channels{{1.0f, i8(-128), 0.0f, i8(-1)}};
        f.bitDepth = 24;
        QTest::newRow("24-bit") << aiffImage(f, {0x7F, 0xFF, 0xFF, 0x80, 0x00, 0x00, 0xFF, 0xFF, 0xFF}) << 24
                                << Channels{{1.0f, i24(-8388608), i24(-1)}};
        const ByteVector floatBytes = words({floatBits(0.75f), floatBits(-2.0f)}, true);
        f.bitDepth = 32;
        // A plain AIFF 32-bit file holds integers, so float bit patterns decode as integer codes.
        QTest::newRow("32-bit") << aiffImage(f, floatBytes) << 32
                                << Channels{{i32(floatBits(0.75f)), i32(floatBits(-2.0f))}};

        f.aifc = true;
        // AIFF-C with compression NONE is integer as well; fl32 and FL32 below mark floats, in
        // either letter case.
        QTest::newRow("AIFF-C NONE 32-bit is integer")
            << aiffImage(f, floatBytes) << 32 << Channels{{i32(floatBits(0.75f)), i32(floatBits(-2.0f))}};
        f.compression = "fl32";
        QTest::newRow("AIFF-C fl32") << aiffImage(f, floatBytes) << 32 << Channels{{0.75f, -2.0f}};
        f.compression = "FL32";
        QTest::newRow("AIFF-C FL32") << aiffImage(f, floatBytes) << 32 << Channels{{0.75f, -2.0f}};
        f.compression = "sowt";
        // sowt stores little-endian integers; the rows below use it at 32, 24 and 16 bits.
        QTest::newRow("AIFF-C sowt 32-bit") << aiffImage(f, words({0x7FFFFFFF, 2}, false)) << 32
                                            << Channels{{i32(0x7FFFFFFF), i32(2)}};
        f.bitDepth = 24;
        QTest::newRow("AIFF-C sowt 24-bit") << aiffImage(f, {0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80}) << 24
                                            << Channels{{1.0f, i24(-8388608)}};
        f.bitDepth = 16;
        f.channels = 2;
        QTest::newRow("AIFF-C sowt 16-bit") << aiffImage(f, le16s({0x7FFF, 0x8000, 300, -300})) << 16
                                            << Channels{{1.0f, i16(300)}, {i16(-32768), i16(-300)}};
        f.compression = "twos";
        // twos is big-endian signed, as in plain AIFF.
        QTest::newRow("AIFF-C twos") << aiffImage(f, be16s({0x7FFF, 0x8000})) << 16
                                     << Channels{{1.0f}, {i16(-32768)}};
        f.compression = "NONE";
        f.bitDepth = 8;
        // One stereo frame: 0x81 is -127 and 0x01 is 1.
        QTest::newRow("AIFF-C 8-bit") << aiffImage(f, {0x81, 0x01}) << 8 << Channels{{i8(-127)}, {i8(1)}};

        // Mono 16-bit, two frames, for the row whose SSND sets an offset.
        AiffFields withOffset;
        withOffset.channels = 1;
        withOffset.frames = 2;
        // One 24-bit mono frame: 11 body bytes, so the chunk ends in a pad byte.
        AiffFields mono24;
        mono24.channels = 1;
        mono24.bitDepth = 24;
        mono24.frames = 1;
        const ByteVector oneFrame = {0x7F, 0xFF, 0xFF};
        ByteVector padCounted = ChunkBuilder::aiff(mono24, oneFrame);
        // Offset 42 is the SSND size field: the 12-byte FORM header, the 26-byte COMM chunk and
        // the 4-byte SSND id come before it. Its size becomes 12 rather than 11, counting the pad
        // byte, and one frame must still be read.
        ChunkBuilder::put32(padCounted, 42, 12, true);
        QTest::newRow("SSND size counts its pad byte") << padCounted << 24 << Channels{{1.0f}};
        // COMM says one frame, so the five bytes after it in SSND must not be read as samples.
        ByteVector trailing = oneFrame;
        trailing.insert(trailing.end(), {1, 2, 3, 4, 5});
        QTest::newRow("SSND with bytes after the last frame")
            << ChunkBuilder::form("AIFF", {ChunkBuilder::chunk("COMM", ChunkBuilder::commBody(mono24), true),
                                           ChunkBuilder::chunk("SSND", ChunkBuilder::ssndBody(trailing), true)})
            << 24 << Channels{{1.0f}};
        // ssndBody's second argument sets the offset before the sound data; the two samples after
        // it must still come out as 100 and -100.
        QTest::newRow("sound data after an offset")
            << ChunkBuilder::form("AIFF", {ChunkBuilder::chunk("COMM", ChunkBuilder::commBody(withOffset), true),
                                           ChunkBuilder::chunk("SSND", ChunkBuilder::ssndBody(be16s({100, -100}), 6), true)})
            << 16 << Channels{{i16(100), i16(-100)}};
    }

    void decodesAiff()
    {
        QFETCH(ByteVector, image);
        QFETCH(int, bitDepth);
        QFETCH(Channels, expected);
        AudioFile<float> audio;
        bool ok = false;
        QCOMPARE(loadOutput(audio, image, &ok), QString());
        QVERIFY(ok);
        QCOMPARE(audio.getFileFormat(), FileFormat::Aiff);
        // Every AIFF row uses the default 44100 Hz.
        QCOMPARE(audio.getSampleRate(), 44100u);
        QCOMPARE(audio.getBitDepth(), bitDepth);
        QCOMPARE(channelDifference(audio.samples, expected), QString());
    }

    void decodesLongFiles_data()
    {
        QTest::addColumn<ByteVector>("image");
        QTest::addColumn<Channels>("expected");

        // 1000 frames: whole blocks of frames and a partial one at the end.
        for (int bits : {8, 16, 24, 32}) {
            // Three-channel WAV and two-channel AIFF, at each integer depth.
            LongFile file = longFile(1000, 3, bits, false, false);
            if (bits == 8) {
                for (uint8_t& b : file.bytes)
                    b ^= 0x80; // WAV stores 8-bit samples unsigned
            }
            WavFields f;
            f.channels = 3;
            f.bitDepth = uint16_t(bits);
            QTest::addRow("wav %d-bit", bits) << ChunkBuilder::wav(f, file.bytes) << file.expected;

            file = longFile(1000, 2, bits, true, false);
            AiffFields a;
            a.bitDepth = uint16_t(bits);
            a.frames = 1000;
            // 8-bit AIFF stays signed, so these bytes go in as longFile made them.
            QTest::addRow("aiff %d-bit", bits) << ChunkBuilder::aiff(a, file.bytes) << file.expected;
        }
        LongFile file = longFile(1000, 2, 32, false, true);
        WavFields f;
        f.format = 3;
        f.bitDepth = 32;
        QTest::newRow("wav float") << ChunkBuilder::wav(f, file.bytes) << file.expected;
        file = longFile(1000, 1, 32, true, true);
        AiffFields a;
        a.aifc = true;
        a.compression = "fl32";
        a.channels = 1;
        a.bitDepth = 32;
        a.frames = 1000;
        QTest::newRow("aifc fl32") << ChunkBuilder::aiff(a, file.bytes) << file.expected;
        // Large enough for buffers backed by huge pages.
        file = longFile(1500000, 2, 16, false, false);
        // 1,500,000 stereo 16-bit frames are 6,000,000 bytes.
        QTest::newRow("wav 6 MB") << ChunkBuilder::wav(WavFields{}, file.bytes) << file.expected;
        // Read from disk in many stretches, each while the one before decodes;
        // 24-bit samples load the byte before them too.
        file = longFile(300001, 3, 24, false, false);
        f = WavFields{};
        f.channels = 3;
        f.bitDepth = 24;
        QTest::newRow("wav 24-bit 2.7 MB") << ChunkBuilder::wav(f, file.bytes) << file.expected;
        file = longFile(300001, 2, 24, true, false);
        a = AiffFields{};
        a.bitDepth = 24;
        a.frames = 300001;
        QTest::newRow("aiff 24-bit 1.8 MB") << ChunkBuilder::aiff(a, file.bytes) << file.expected;
    }

    void decodesLongFiles()
    {
        QFETCH(ByteVector, image);
        QFETCH(Channels, expected);
        QFile out("long.audio");
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(reinterpret_cast<const char*>(image.data()), qint64(image.size()));
        out.close();

        // The same image is decoded from disk and from memory, and both must give the expected
        // samples.
        AudioFile<float> fromDisk;
        QVERIFY(fromDisk.load("long.audio"));
        QCOMPARE(channelDifference(fromDisk.samples, expected), QString());
        AudioFile<float> fromMemory;
        QVERIFY(fromMemory.loadFromMemory(image));
        QCOMPARE(channelDifference(fromMemory.samples, expected), QString());
    }

    void findsChunksInAnyLayout_data()
    {
        QTest::addColumn<ByteVector>("image");
        // Each row must decode to one stereo frame of 1000 and -1000 wherever the chunks sit.
        const ByteVector fmt = ChunkBuilder::chunk("fmt ", ChunkBuilder::fmtBody(WavFields{}), false);
        const ByteVector data = ChunkBuilder::chunk("data", le16s({1000, -1000}), false);
        // A three-byte body: the fourth argument chooses whether the pad byte of RIFF's even
        // alignment is written, so the decoder meets both layouts.
        const ByteVector odd = ChunkBuilder::chunk("LIST", {'a', 'b', 'c'}, false, true);
        const ByteVector oddUnpadded = ChunkBuilder::chunk("LIST", {'a', 'b', 'c'}, false, false);
        // Five printable bytes and no pad, so the byte right after the body begins the next chunk
        // id.
        const ByteVector oddWithPrintableBody = ChunkBuilder::chunk("note", {'x', 'y', 'z', 'w', 'v'}, false, false);
        QTest::newRow("data before fmt") << ChunkBuilder::riff({data, fmt});
        // Unknown fact and junk chunks must be skipped by their sizes.
        QTest::newRow("unknown chunks between") << ChunkBuilder::riff({ChunkBuilder::chunk("fact", {1, 0, 0, 0}, false), fmt,
                                                                       ChunkBuilder::chunk("junk", ByteVector(10), false), data});
        QTest::newRow("odd chunk with pad byte") << ChunkBuilder::riff({odd, fmt, odd, data});
        QTest::newRow("odd chunk without pad byte") << ChunkBuilder::riff({oddUnpadded, fmt, oddUnpadded, data});
        QTest::newRow("odd unpadded chunk with text") << ChunkBuilder::riff({fmt, oddWithPrintableBody, data});
        // Size 0x21 is '!': after each of these both places look like a chunk id.
        std::vector<ByteVector> manyForks(500, ChunkBuilder::chunk("note", ByteVector(0x21, 'n'), false, false));
        manyForks.push_back(fmt);
        manyForks.push_back(data);
        // Trying both places at each of these 500 forks and backtracking would mean 2^500 paths.
        QTest::newRow("500 odd unpadded chunks, each a fork") << ChunkBuilder::riff(manyForks);
    }

    void findsChunksInAnyLayout()
    {
        QFETCH(ByteVector, image);
        AudioFile<float> audio;
        bool ok = false;
        QCOMPARE(loadOutput(audio, image, &ok), QString());
        QVERIFY(ok);
        QCOMPARE(channelDifference(audio.samples, {{i16(1000)}, {i16(-1000)}}), QString());
    }

    void findsDataRightAfterAnUnpaddedOddChunk()
    {
        // 12 stereo frames: the data size 0x30 is the character '0', so the
        // bytes one past the unpadded position ("ata0") look like a chunk id too.
        QList<int> values;
        Channels expected(2);
        for (int i = 0; i < 24; ++i) {
            // Left gets 0, 200, ... 2200 and right gets -100, -300, ... -2300.
            values.append((i % 2 ? -1 : 1) * 100 * i);
            expected[i % 2].push_back(i16(values.last()));
        }
        ByteVector samples;
        for (int v : values)
            ChunkBuilder::append16(samples, uint16_t(v), false);
        const ByteVector image =
            ChunkBuilder::riff({ChunkBuilder::chunk("fmt ", ChunkBuilder::fmtBody(WavFields{}), false),
                                ChunkBuilder::chunk("LIST", {'a', 'b', 'c'}, false, false),
                                ChunkBuilder::chunk("data", samples, false)});
        // 12 bytes of RIFF header, the 24-byte fmt chunk and the 11-byte unpadded LIST put the
        // data id at 47; four bytes on is the low byte of its size, 24 samples x 2 bytes = 48, the
        // character '0'.
        QCOMPARE(image[12 + 24 + 11 + 4], uint8_t('0'));
        AudioFile<float> audio;
        bool ok = false;
        QCOMPARE(loadOutput(audio, image, &ok), QString());
        QVERIFY(ok);
        QCOMPARE(channelDifference(audio.samples, expected), QString());
    }

    void reportsHeaderErrors_data()
    {
        QTest::addColumn<ByteVector>("image");
        QTest::addColumn<QString>("message");

        // Two samples of data; each row breaks one header field and expects its exact message.
        const ByteVector two = le16s({1, 2});
        WavFields f;
        // 1234 disagrees with the rate times the bytes per frame.
        f.bytesPerSecond = 1234;
        QTest::newRow("wav bytes per second") << ChunkBuilder::wav(f, two)
                                              << "ERROR: the header data in this WAV file seems to be inconsistent";
        f = {};
        // Three bytes per block cannot match 16-bit stereo's four.
        f.bytesPerBlock = 3;
        QTest::newRow("wav bytes per block") << ChunkBuilder::wav(f, two)
                                             << "ERROR: the header data in this WAV file seems to be inconsistent";
        f = {};
        // A 64-bit float file is refused when samples are read as float.
        f.bitDepth = 64;
        f.format = 3;
        QTest::newRow("wav 64-bit") << ChunkBuilder::wav(f, two)
                                    << "ERROR: you are trying to read a 64-bit file using a 32-bit sample type";
        f = {};
        // Format 2 is ADPCM, refused as unsupported; the next row gets the same refusal through
        // extensible sub-format code 2.
        f.format = 2;
        QTest::newRow("wav ADPCM") << ChunkBuilder::wav(f, two)
                                   << "ERROR: this .WAV file is encoded in a format that this library does not support at present";
        f.format = 0xFFFE;
        f.extra = ChunkBuilder::extensibleTail(16, 2);
        QTest::newRow("wav extensible ADPCM")
            << ChunkBuilder::wav(f, two)
            << "ERROR: this .WAV file is encoded in a format that this library does not support at present";
        f = {};
        // 129 channels is refused, though three channels decoded in decodesWav.
        f.channels = 129;
        QTest::newRow("wav 129 channels") << ChunkBuilder::wav(f, two)
                                          << "ERROR: this WAV file seems to be an invalid number of channels (or corrupted?)";
        f = {};
        f.bitDepth = 12;
        QTest::newRow("wav 12-bit") << ChunkBuilder::wav(f, two)
                                    << "ERROR: this file has a bit depth that is not 8, 16, 24 or 32 bits";
        ByteVector notWave = ChunkBuilder::wav(WavFields{}, two);
        // Bytes 8 to 11 hold the RIFF form type; replacing WAVE gives the WAV error.
        std::memcpy(notWave.data() + 8, "WAVX", 4);
        QTest::newRow("riff not WAVE") << notWave << "ERROR: this doesn't seem to be a valid .WAV file";
        // An unknown 12-byte container gets the type error rather than a WAV or AIFF message.
        QTest::newRow("unknown container") << ByteVector{'O', 'g', 'g', 'S', 0, 0, 0, 0, 0, 0, 0, 0}
                                           << "Audio File Type: Error";

        AiffFields a;
        // 12345 Hz is not among the rates aiffSampleRateTable lists, so it is refused.
        a.rateBytes = extendedBytes(12345);
        QTest::newRow("aiff 12345 Hz") << aiffImage(a, be16s({1, 2})) << "ERROR: this AIFF file has an unsupported sample rate";
        a = {};
        // AIFF is refused beyond mono or stereo, though WAV took three channels.
        a.channels = 3;
        QTest::newRow("aiff three channels")
            << aiffImage(a, be16s({1, 2, 3}))
            << "ERROR: this AIFF file seems to be neither mono nor stereo (perhaps multi-track, or corrupted?)";
        a = {};
        a.bitDepth = 64;
        // 64-bit and 20-bit depths get the same messages as in WAV.
        QTest::newRow("aiff 64-bit") << aiffImage(a, ByteVector(16))
                                     << "ERROR: you are trying to read a 64-bit file using a 32-bit sample type";
        a.bitDepth = 20;
        QTest::newRow("aiff 20-bit") << aiffImage(a, ByteVector(4))
                                     << "ERROR: this file has a bit depth that is not 8, 16, 24 or 32 bits";
        a = {};
        a.aifc = true;
        a.compression = "ulaw";
        QTest::newRow("aiff-c ulaw") << aiffImage(a, be16s({1, 2}))
                                     << "ERROR: this AIFF-C file uses the compression type 'ulaw', which is not supported";
        // Unprintable bytes in the compression type are shown as '?'.
        a.compression = "\x01z\xFFz";
        QTest::newRow("aiff-c unprintable type")
            << aiffImage(a, be16s({1, 2}))
            << "ERROR: this AIFF-C file uses the compression type '?z?z', which is not supported";
        a.compression = "fl32";
        // fl32 with a COMM depth of 16 is refused rather than read as float.
        QTest::newRow("aiff-c fl32 16-bit") << aiffImage(a, be16s({1, 2}))
                                            << "ERROR: this AIFF-C file stores 32-bit floats but gives a bit depth of 16";
        // A FORM of a type other than AIFF or AIFC is refused.
        QTest::newRow("form of another type") << ChunkBuilder::form("8SVX", {}) << "ERROR: this doesn't seem to be a valid AIFF file";
        AiffFields shortAifc;
        shortAifc.aifc = true;
        ByteVector comm = ChunkBuilder::commBody(shortAifc);
        // 18 bytes is the plain AIFF COMM body, channels 2 + frames 4 + depth 2 + rate 10, so this
        // AIFF-C COMM ends before its compression type.
        comm.resize(18);
        QTest::newRow("aiff-c without compression type")
            << ChunkBuilder::form("AIFC", {ChunkBuilder::chunk("COMM", comm, true),
                                           ChunkBuilder::chunk("SSND", ChunkBuilder::ssndBody({}), true)})
            << "ERROR: this doesn't seem to be a valid AIFF file";
    }

    void acceptsOnlyTheStandardSubFormats_data()
    {
        QTest::addColumn<ByteVector>("extension");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("isFloat");

        // PCM and float GUIDs are accepted; the rows below require both the code and the fixed
        // rest of the GUID to match.
        QTest::newRow("PCM") << ChunkBuilder::extensibleTail(32, 1) << true << false;
        QTest::newRow("IEEE float") << ChunkBuilder::extensibleTail(32, 3) << true << true;
        refused("ADPCM", ChunkBuilder::extensibleTail(32, 2));
        // The code of PCM, the rest of another family's GUID (ambisonic B-format).
        ByteVector otherFamily = ChunkBuilder::extensibleTail(32, 1);
        const uint8_t ambisonic[] = {0x21, 0x07, 0xD3, 0x11, 0x86, 0x44, 0xC8, 0xC1, 0xCA, 0x00, 0x00, 0x00};
        std::copy(std::begin(ambisonic), std::end(ambisonic), otherFamily.end() - 12);
        refused("PCM code in another GUID", otherFamily);
        const size_t guid = 8; // after extension size, valid bits and channel mask
        for (const uint16_t code : {1, 3}) {
            // Flipping the low bit of each of GUID bytes 2 to 15, for both codes, gives 28 rows
            // that must each be refused; bytes 0 and 1 hold the code.
            for (size_t byte = 2; byte < 16; ++byte) {
                ByteVector extension = ChunkBuilder::extensibleTail(32, code);
                extension[guid + byte] ^= 0x01;
                refused(qPrintable(QString("code %1, GUID byte %2 changed").arg(code).arg(byte)), extension);
            }
        }
        // An extensible header with no extension bytes is refused, as is one whose GUID lacks its
        // last byte.
        refused("no extension", {});
        ByteVector cutShort = ChunkBuilder::extensibleTail(32, 1);
        cutShort.resize(guid + 15);
        refused("GUID cut short", cutShort);
    }

    void acceptsOnlyTheStandardSubFormats()
    {
        QFETCH(ByteVector, extension);
        QFETCH(bool, accepted);
        QFETCH(bool, isFloat);
        WavFields f;
        f.format = 0xFFFE;
        f.channels = 1;
        f.bitDepth = 32;
        f.extra = extension;
        const uint32_t bits = floatBits(0.25f);
        AudioFile<float> audio;
        // ok starts as the opposite of the expected value, so the comparison shows loadOutput
        // really set it.
        bool ok = !accepted;
        const QString output = loadOutput(audio, ChunkBuilder::wav(f, words({bits}, false)), &ok);
        QCOMPARE(ok, accepted);
        if (accepted) {
            QCOMPARE(output, QString());
            // Accepted rows hold one mono sample, the bit pattern of 0.25, read as float or as a
            // 32-bit integer code.
            QCOMPARE(channelDifference(audio.samples, {{isFloat ? 0.25f : i32(bits)}}), QString());
        } else {
            QCOMPARE(output, "ERROR: this .WAV file is encoded in a format that this library does not support at present\n");
        }
    }

    void reportsHeaderErrors()
    {
        QFETCH(ByteVector, image);
        QFETCH(QString, message);
        AudioFile<float> audio;
        // Starts true so the check below shows the failure set it false.
        bool ok = true;
        // Each message is printed with a trailing newline.
        QCOMPARE(loadOutput(audio, image, &ok), message + "\n");
        QVERIFY(!ok);

        AudioFile<float> quiet;
        // With logging off the same image fails and prints nothing.
        quiet.shouldLogErrorsToConsole(false);
        QCOMPARE(loadOutput(quiet, image, &ok), QString());
        QVERIFY(!ok);
    }

    void aiffSampleRateTable_data()
    {
        QTest::addColumn<uint>("rate");
        // Every listed rate must load and come back exactly.
        for (uint rate : {8000u, 11025u, 16000u, 22050u, 32000u, 37800u, 44056u, 44100u, 47250u, 48000u, 50000u,
                          50400u, 88200u, 96000u, 176400u, 192000u, 352800u, 2822400u, 5644800u})
            QTest::addRow("%u", rate) << rate;
    }

    void aiffSampleRateTable()
    {
        QFETCH(uint, rate);
        AiffFields f;
        f.rateBytes = extendedBytes(rate);
        AudioFile<float> audio;
        bool ok = false;
        QCOMPARE(loadOutput(audio, aiffImage(f, be16s({1, 2})), &ok), QString());
        QVERIFY(ok);
        QCOMPARE(audio.getSampleRate(), rate);

        // The ten rate bytes sit at index 1 of an 11-byte buffer padded with 0xAA: read at 1 they
        // give the rate, read at 0 they are shifted by one byte and give 0.
        ByteVector bytes(11, 0xAA);
        std::copy(f.rateBytes.begin(), f.rateBytes.end(), bytes.begin() + 1);
        QCOMPARE(audio.getAiffSampleRate(bytes, 1), rate);
        QCOMPARE(audio.getAiffSampleRate(bytes, 0), 0u);
        QCOMPARE(audio.getAiffSampleRate(bytes, 2), 0u); // fewer than 10 bytes left
    }

    void aiffRateMustBeEncodedExactly()
    {
        // 44100 with one more in the exponent and the mantissa halved: the
        // same number, but not the encoding writers use.
        ByteVector bytes = {0x40, 0x0F, 0x56, 0x22, 0, 0, 0, 0, 0, 0};
        AudioFile<float> audio;
        QCOMPARE(audio.getAiffSampleRate(bytes, 0), 0u);
        // Negative indices and ones past the end give 0 as well.
        QCOMPARE(audio.getAiffSampleRate(bytes, -1), 0u);
        QCOMPARE(audio.getAiffSampleRate(bytes, 1000), 0u);
    }

    void fourBytesToIntStaysInsideTheData()
    {
        ByteVector bytes = {0x01, 0x02, 0x03, 0x84, 0x05};
        AudioFile<float> audio;
        using E = AudioFile<float>::Endianness;
        // Little-endian by default: 01 02 03 84 is 0x84030201, negative as int32_t.
        QCOMPARE(audio.fourBytesToInt(bytes, 0), int32_t(0x84030201));
        QCOMPARE(audio.fourBytesToInt(bytes, 0, E::Big), int32_t(0x01020384));
        QCOMPARE(audio.fourBytesToInt(bytes, 1, E::Big), int32_t(0x02038405));
        // Index 2 leaves only three bytes, so 0; index -1 gives 0, and so does INT_MAX, where
        // adding 4 would overflow int.
        QCOMPARE(audio.fourBytesToInt(bytes, 2), 0);
        QCOMPARE(audio.fourBytesToInt(bytes, -1), 0);
        QCOMPARE(audio.fourBytesToInt(bytes, std::numeric_limits<int>::max()), 0);
    }

    void keepsIXMLText_data()
    {
        QTest::addColumn<ByteVector>("image");
        QTest::addColumn<QString>("text");
        const ByteVector xml = {'<', 'x', '/', '>'};
        // iXML text is kept both from a WAV chunk between fmt and data and from an AIFF chunk
        // after SSND.
        QTest::newRow("wav") << ChunkBuilder::riff({ChunkBuilder::chunk("fmt ", ChunkBuilder::fmtBody(WavFields{}), false),
                                                    ChunkBuilder::chunk("iXML", xml, false),
                                                    ChunkBuilder::chunk("data", le16s({1, 2}), false)})
                             << "<x/>";
        AiffFields a;
        a.frames = 1;
        QTest::newRow("aiff") << ChunkBuilder::form("AIFF", {ChunkBuilder::chunk("COMM", ChunkBuilder::commBody(a), true),
                                                             ChunkBuilder::chunk("SSND", ChunkBuilder::ssndBody(be16s({1, 2})), true),
                                                             ChunkBuilder::chunk("iXML", xml, true)})
                              << "<x/>";
        ByteVector cut = ChunkBuilder::riff({ChunkBuilder::chunk("fmt ", ChunkBuilder::fmtBody(WavFields{}), false),
                                             ChunkBuilder::chunk("data", le16s({1, 2}), false),
                                             ChunkBuilder::chunk("iXML", xml, false)});
        // The last chunk is iXML, so size - 8 is its size field; it is set far past the end, and
        // the four bytes present must still be kept.
        ChunkBuilder::put32(cut, cut.size() - 8, 0xFFFFFFF0, false);
        QTest::newRow("size beyond the file") << cut << "<x/>";
    }

    void keepsIXMLText()
    {
        QFETCH(ByteVector, image);
        QFETCH(QString, text);
        AudioFile<float> audio;
        QVERIFY(audio.loadFromMemory(image));
        QCOMPARE(QString::fromStdString(audio.iXMLChunk), text);
    }

    void dropsTheIXMLTextOfTheFileBefore_data()
    {
        QTest::addColumn<ByteVector>("next");
        QTest::addColumn<bool>("ok");
        QTest::newRow("wav") << ChunkBuilder::wav(WavFields{}, le16s({1, 2})) << true;
        QTest::newRow("aiff") << aiffImage(AiffFields{}, be16s({1, 2})) << true;
        WavFields adpcm;
        adpcm.format = 2;
        QTest::newRow("refused wav") << ChunkBuilder::wav(adpcm, le16s({1, 2})) << false;
        QTest::newRow("not audio") << ByteVector{'O', 'g', 'g', 'S', 0, 0, 0, 0, 0, 0, 0, 0} << false;
    }

    void dropsTheIXMLTextOfTheFileBefore()
    {
        QFETCH(ByteVector, next);
        QFETCH(bool, ok);
        AudioFile<float> audio;
        audio.shouldLogErrorsToConsole(false);
        // A WAV with iXML text is loaded first; the next load, whether it succeeds or fails, must
        // leave no text behind.
        ByteVector withText = ChunkBuilder::riff({ChunkBuilder::chunk("fmt ", ChunkBuilder::fmtBody(WavFields{}), false),
                                                  ChunkBuilder::chunk("iXML", {'<', 'x', '/', '>'}, false),
                                                  ChunkBuilder::chunk("data", le16s({1, 2}), false)});
        QVERIFY(audio.loadFromMemory(withText));
        QCOMPARE(QString::fromStdString(audio.iXMLChunk), QString("<x/>"));

        QCOMPARE(audio.loadFromMemory(next), ok);
        QCOMPARE(QString::fromStdString(audio.iXMLChunk), QString());

        QFile file("next.audio");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(reinterpret_cast<const char*>(next.data()), qint64(next.size()));
        file.close();
        // The text is loaded again so the disk load starts from the same state.
        QVERIFY(audio.loadFromMemory(withText));
        QCOMPARE(audio.load("next.audio"), ok);
        QCOMPARE(QString::fromStdString(audio.iXMLChunk), QString());
    }

    void failureKeepsWhatWasDecoded()
    {
        AudioFile<float> audio;
        ByteVector image = ChunkBuilder::wav(WavFields{}, le16s({7, 8}));
        QVERIFY(audio.loadFromMemory(image));
        const Channels before = audio.samples;

        // Header fields are taken before the checks that reject the file.
        WavFields inconsistent;
        inconsistent.channels = 1;
        inconsistent.bitDepth = 8;
        inconsistent.sampleRate = 8000;
        // 8000 Hz mono 8-bit needs 8000 bytes per second, so 1 is inconsistent.
        inconsistent.bytesPerSecond = 1;
        bool ok = true;
        QCOMPARE(loadOutput(audio, ChunkBuilder::wav(inconsistent, {1, 2}), &ok),
                 "ERROR: the header data in this WAV file seems to be inconsistent\n");
        QVERIFY(!ok);
        // Format, rate and depth now come from the rejected header, while the samples stay those
        // of the 7, 8 file.
        QCOMPARE(audio.getFileFormat(), FileFormat::Wav);
        QCOMPARE(audio.getSampleRate(), 8000u);
        QCOMPARE(audio.getBitDepth(), 8);
        QCOMPARE(channelDifference(audio.samples, before), QString());

        AiffFields lying;
        // COMM claims 100 frames of 24-bit stereo, 600 bytes, but SSND holds only 6, a single
        // frame.
        lying.frames = 100;
        lying.bitDepth = 24;
        lying.rateBytes = extendedBytes(96000);
        QCOMPARE(loadOutput(audio, ChunkBuilder::aiff(lying, ByteVector(6)), &ok),
                 "ERROR: the metadatafor this file doesn't seem right\n");
        QVERIFY(!ok);
        QCOMPARE(audio.getFileFormat(), FileFormat::Aiff);
        QCOMPARE(audio.getSampleRate(), 96000u);
        QCOMPARE(audio.getBitDepth(), 24);
        QCOMPARE(channelDifference(audio.samples, before), QString());

        // Three bytes are no known container: the format becomes Invalid, yet the samples are
        // still kept.
        QCOMPARE(loadOutput(audio, {'x', 'y', 'z'}, &ok), "Audio File Type: Error\n");
        QCOMPARE(audio.getFileFormat(), FileFormat::Invalid);
        QCOMPARE(channelDifference(audio.samples, before), QString());
    }

    void copiesCarryTheSamples()
    {
        AudioFile<float> audio;
        ByteVector image = ChunkBuilder::wav(WavFields{}, le16s({7, 8}));
        QVERIFY(audio.loadFromMemory(image));
        const AudioFile<float> copy(audio);
        AudioFile<float> assigned;
        assigned = audio;
        // The original is left with no channels, so the checks below show the copy and the
        // assigned object hold their own samples.
        audio.clearAudioBuffer();
        QCOMPARE(audio.getNumChannels(), 0);
        for (const AudioFile<float>* c : {&copy, static_cast<const AudioFile<float>*>(&assigned)}) {
            QCOMPARE(c->getFileFormat(), FileFormat::Wav);
            QCOMPARE(channelDifference(c->samples, {{i16(7)}, {i16(8)}}), QString());
        }
    }
};

QTEST_GUILESS_MAIN(TestAudioFile)
#include "tst_audiofile.moc"
