// Broken and hostile files: every one must end, fail (or decode only what is
// really there) and allocate no more than the file can fill.
#include "audiofile/audiofile.h"

#include "chunkbuilder.h"
#include "coutcapture.h"
#include "sampletables.h"

#include <QtTest>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Only while this is true does the replacement operator new record request sizes, so QTest's own
// work and the logged first load are left out of the measurement.
std::atomic<bool> tracking{false};
// Largest single request seen while tracking. endsCleanly resets it to zero just before the load
// it measures.
std::atomic<size_t> largestAllocation{0};
// Allocations larger than this fail, as on a machine out of memory.
std::atomic<size_t> allocationLimit{SIZE_MAX};

} // namespace

// Replaces the global operator new for the whole test binary. It records the size, throws
// std::bad_alloc above allocationLimit, and otherwise uses malloc. A zero-byte request is passed
// on as one byte, so a distinct pointer still comes back.
void* operator new(size_t size)
{
    if (tracking && size > largestAllocation)
        largestAllocation = size;
    if (size > allocationLimit)
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

// Memory from the replacement operator new comes from malloc, so it is released with free.
void operator delete(void* p) noexcept
{
    std::free(p);
}

// The sized form ignores the size and frees like the unsized one.
void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

namespace {

// Exact console texts the loader prints; endsCleanly compares each with a newline appended.
const QString notWav = "ERROR: this doesn't seem to be a valid .WAV file";
const QString notAiff = "ERROR: this doesn't seem to be a valid AIFF file";
const QString readError =
    "ERROR: read file error as the metadata indicates more samples than there are in the file data";
const QString badMetadata = "ERROR: the metadatafor this file doesn't seem right";
const QString notAudio = "Audio File Type: Error";
const Channels untouched = {{}}; // a fresh object's one empty channel

// Frame count of the stereo reference that every valid image in this file is built from.
constexpr int frames = 5;

// Left channel positive and right channel negative, growing by 1000 per frame. For example, frame
// 2 of channel 1 is -3000.
int sampleValue(int frame, int channel)
{
    return (channel == 0 ? 1 : -1) * (frame + 1) * 1000;
}

// Interleaves left and right as 16-bit words, which gives 20 bytes for 5 frames. The uint16_t cast
// keeps the two's-complement bits of the negative right-channel values.
ByteVector sampleBytes(bool bigEndian)
{
    ByteVector out;
    for (int i = 0; i < frames; ++i) {
        ChunkBuilder::append16(out, uint16_t(sampleValue(i, 0)), bigEndian);
        ChunkBuilder::append16(out, uint16_t(sampleValue(i, 1)), bigEndian);
    }
    return out;
}

// The first `count` samples of the stereo reference, in file order.
Channels decodedPrefix(int count)
{
    // Stored sample n belongs to channel n % 2, frame n / 2. For example, count 3 gives left
    // {1000, 2000}/32767 and right {-1000}/32767.
    Channels out(2);
    for (int n = 0; n < count; ++n)
        out[n % 2].push_back(float(sampleValue(n / 2, n % 2)) / 32767.0f);
    return out;
}

// All 10 samples of the reference, as a complete valid file decodes them.
const Channels whole = decodedPrefix(2 * frames);

ByteVector validWav()
{
    return ChunkBuilder::wav(WavFields{}, sampleBytes(false));
}

ByteVector validAiff(bool aifc)
{
    AiffFields fields;
    fields.aifc = aifc;
    fields.frames = frames;
    return ChunkBuilder::aiff(fields, sampleBytes(true));
}

// Takes the image by value so one valid image can be patched differently for each row.
ByteVector patched32(ByteVector image, size_t index, uint32_t value, bool bigEndian)
{
    ChunkBuilder::put32(image, index, value, bigEndian);
    return image;
}

ByteVector with(ByteVector image, const ByteVector& tail)
{
    image.insert(image.end(), tail.begin(), tail.end());
    return image;
}

// The empty "junk" chunk comes first, so its size field sits at byte 16: 12 bytes of RIFF header
// plus its 4-byte id. Only that size is patched, so the parser's skip over "junk" is what each row
// tests.
ByteVector riffWithJunkSize(uint32_t junkSize)
{
    ByteVector image = ChunkBuilder::riff({ChunkBuilder::chunk("junk", {}, false),
                                           ChunkBuilder::chunk("fmt ", ChunkBuilder::fmtBody(WavFields{}), false),
                                           ChunkBuilder::chunk("data", sampleBytes(false), false)});
    return patched32(image, 16, junkSize, false);
}

} // namespace

class TestAudioFileMalformed : public QObject {
    Q_OBJECT
private slots:
    void endsCleanly_data()
    {
        QTest::addColumn<ByteVector>("image");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("message");
        QTest::addColumn<Channels>("decoded");

        // A valid 16-bit stereo WAV: 44 header bytes, "data" size at 40.
        const ByteVector wav = validWav();
        QTest::newRow("wav intact") << wav << true << QString() << whole;
        // The data chunk claims 1000 bytes but only 20 follow. The row expects the 20 real bytes
        // to be decoded and then the read error to be reported.
        QTest::newRow("wav data size beyond the file") << patched32(wav, 40, 1000, false) << false << readError << whole;
        // A 4 GB size claim; the allocation bound in endsCleanly checks that no buffer is sized
        // from it.
        QTest::newRow("wav data size 0xFFFFFFFF") << patched32(wav, 40, 0xFFFFFFFF, false) << false << readError << whole;
        Channels oneMoreOnTheLeft = whole;
        // The tail {0x10, 0x00, 0x20} holds one complete little-endian sample, 0x0010 = 16, which
        // falls to the left channel. The lone 0x20 is not a whole sample, so it is not decoded.
        oneMoreOnTheLeft[0].push_back(16.0f / 32767.0f);
        WavFields mono8;
        mono8.channels = 1;
        mono8.bitDepth = 8;
        // The bytes 128, 255 and 0 are unsigned with 128 as zero, so they decode to 0, 127/127 and
        // -128/127. The three-byte body gets a zero pad byte, which also gives -128/127.
        QTest::newRow("8-bit mono wav claiming 4G frames")
            << patched32(ChunkBuilder::wav(mono8, {128, 255, 0}), 40, 0xFFFFFFFF, false) << false << readError
            << Channels{{0.0f, 1.0f, -128.0f / 127.0f, -128.0f / 127.0f}}; // the pad byte read as a sample
        QTest::newRow("wav data ends inside a frame")
            << with(patched32(wav, 40, 1000, false), {0x10, 0x00, 0x20}) << false << readError << oneMoreOnTheLeft;
        // An empty fmt body is too short to hold any format field.
        QTest::newRow("wav fmt size 0")
            << ChunkBuilder::riff({ChunkBuilder::chunk("fmt ", {}, false), ChunkBuilder::chunk("data", sampleBytes(false), false)})
            << false << notWav << untouched;
        // Byte 16 is the fmt chunk's size field (12-byte RIFF header plus the "fmt " id).
        QTest::newRow("wav fmt size 0xFFFFFFF7") << patched32(wav, 16, 0xFFFFFFF7, false) << false << notWav << untouched;
        // The offset is the 12-byte RIFF header, the 8-byte data chunk header, 20 sample bytes and
        // the "fmt " id, which lands on the size of a fmt chunk that follows the data. This row
        // expects a successful load of all samples.
        QTest::newRow("wav fmt size 0xFFFFFFF7 after data")
            << patched32(ChunkBuilder::riff({ChunkBuilder::chunk("data", sampleBytes(false), false),
                                             ChunkBuilder::chunk("fmt ", ChunkBuilder::fmtBody(WavFields{}), false)}),
                         12 + 8 + 20 + 4, 0xFFFFFFF7, false)
            << true << QString() << whole;
        // The size 0xFFFFFFF8 plus the 8 header bytes wraps to 0 in 32 bits, so the parse cursor
        // would not move. The row requires the load to end with the WAV error.
        QTest::newRow("chunk size -8: zero advance") << riffWithJunkSize(0xFFFFFFF8) << false << notWav << untouched;
        // From "junk" at 12, adding 8 and then -20 in 32 bits gives 0, which points back at the
        // RIFF header.
        QTest::newRow("chunk size -20: back to the header") << riffWithJunkSize(0xFFFFFFEC) << false << notWav << untouched;
        QTest::newRow("chunk size -256") << riffWithJunkSize(0xFFFFFF00) << false << notWav << untouched;
        QTest::newRow("chunk size 0x7FFFFFFF") << riffWithJunkSize(0x7FFFFFFF) << false << notWav << untouched;
        // The 3-byte LIST chunk is written without a pad byte, so the next chunk id starts at an
        // odd offset. The row expects the data to be found all the same.
        QTest::newRow("odd-sized chunk without its pad byte")
            << ChunkBuilder::riff({ChunkBuilder::chunk("fmt ", ChunkBuilder::fmtBody(WavFields{}), false),
                                   ChunkBuilder::chunk("LIST", {1, 2, 3}, false, false),
                                   ChunkBuilder::chunk("data", sampleBytes(false), false)})
            << true << QString() << whole;
        QTest::newRow("odd-sized last chunk without its pad byte")
            << with(wav, ChunkBuilder::chunk("iXML", {'<', 'a', '>'}, false, false)) << true << QString() << whole;
        // This iXML header claims 0x7FFFFFFF bytes but is followed by one byte. A trailing chunk
        // that overruns the file must not spoil the audio already found.
        QTest::newRow("iXML size beyond the file")
            << with(wav, {'i', 'X', 'M', 'L', 0xFF, 0xFF, 0xFF, 0x7F, 'x'}) << true << QString() << whole;
        // Each of the following rows resets f to its defaults and breaks one header field,
        // expecting that field's own message and no samples.
        WavFields f;
        f.channels = 0;
        QTest::newRow("wav 0 channels") << ChunkBuilder::wav(f, sampleBytes(false)) << false
                                        << "ERROR: this WAV file seems to be an invalid number of channels (or corrupted?)"
                                        << untouched;
        f = {};
        f.bytesPerBlock = 0;
        QTest::newRow("wav bytes per block 0") << ChunkBuilder::wav(f, sampleBytes(false)) << false
                                               << "ERROR: the header data in this WAV file seems to be inconsistent"
                                               << untouched;
        f = {};
        f.bitDepth = 0;
        QTest::newRow("wav bit depth 0") << ChunkBuilder::wav(f, sampleBytes(false)) << false
                                         << "ERROR: this file has a bit depth that is not 8, 16, 24 or 32 bits"
                                         << untouched;
        f = {};
        f.bitDepth = 4;
        QTest::newRow("wav bit depth 4, block 0")
            << ChunkBuilder::wav(f, sampleBytes(false)) << false
            << "ERROR: this file has a bit depth that is not 8, 16, 24 or 32 bits" << untouched;

        // A valid 16-bit stereo AIFF: "COMM" frame count at 22, "SSND" at 38
        // with its size at 42 and its offset at 46.
        const ByteVector aiff = validAiff(false);
        QTest::newRow("aiff intact") << aiff << true << QString() << whole;
        // With 16-bit stereo, 0x40000001 frames need 0x40000001 × 2 × 2 = 0x100000004 bytes, which
        // does not fit in 32 bits. Only 4 sample bytes are present.
        QTest::newRow("aiff frames x channels overflow 32 bits")
            << ChunkBuilder::aiff([] { AiffFields a; a.frames = 0x40000001; return a; }(), {1, 2, 3, 4})
            << false << badMetadata << untouched;
        QTest::newRow("aiff frame count 0xFFFFFFFF") << patched32(aiff, 22, 0xFFFFFFFF, true) << false << badMetadata
                                                     << untouched;
        // Byte 46 is the SSND offset. A value of 1000 points past the 20 sound bytes the chunk
        // holds.
        QTest::newRow("aiff SSND offset beyond the chunk") << patched32(aiff, 46, 1000, true) << false << badMetadata
                                                           << untouched;
        QTest::newRow("aiff SSND offset 0xFFFFFFFF") << patched32(aiff, 46, 0xFFFFFFFF, true) << false << badMetadata
                                                     << untouched;
        QTest::newRow("aiff SSND size 0xFFFFFFFF") << patched32(aiff, 42, 0xFFFFFFFF, true) << false << badMetadata
                                                   << untouched;
        // Byte 16 is the COMM size field.
        QTest::newRow("aiff COMM size 0xFFFFFFF7") << patched32(aiff, 16, 0xFFFFFFF7, true) << false << notAiff
                                                   << untouched;
        QTest::newRow("aiff COMM size 0")
            << ChunkBuilder::form("AIFF", {ChunkBuilder::chunk("COMM", {}, true),
                                           ChunkBuilder::chunk("SSND", ChunkBuilder::ssndBody(sampleBytes(true)), true)})
            << false << notAiff << untouched;
        ByteVector negativeChannels = aiff;
        // Bytes 20 and 21, the two bytes before the frame count at 22, are set to 0xFFFF, which is
        // -1 as a signed 16-bit count.
        negativeChannels[20] = 0xFF;
        negativeChannels[21] = 0xFF;
        QTest::newRow("aiff channel count -1")
            << negativeChannels << false
            << "ERROR: this AIFF file seems to be neither mono nor stereo (perhaps multi-track, or corrupted?)" << untouched;

        // Fewer than four bytes cannot hold a format id, so the type is not recognised at all.
        QTest::newRow("empty") << ByteVector{} << false << notAudio << untouched;
        QTest::newRow("three bytes") << ByteVector{'R', 'I', 'F'} << false << notAudio << untouched;
        // A lone "RIFF" or "FORM" selects the format, and the load then fails inside that format's
        // parser.
        QTest::newRow("RIFF alone") << ByteVector{'R', 'I', 'F', 'F'} << false << notWav << untouched;
        QTest::newRow("FORM alone") << ByteVector{'F', 'O', 'R', 'M'} << false << notAiff << untouched;

        // The valid files cut short at every byte.
        for (size_t n = 0; n < wav.size(); ++n) {
            // Below 4 bytes the type is unknown, and below 44 the WAV header is incomplete. Past
            // that, each whole 16-bit sample is decoded. For example, 49 bytes gives (49 - 44) / 2
            // = 2 samples and drops the odd byte.
            const ByteVector cut(wav.begin(), wav.begin() + n);
            if (n < 4)
                QTest::addRow("wav cut to %zu bytes", n) << cut << false << notAudio << untouched;
            else if (n < 44)
                QTest::addRow("wav cut to %zu bytes", n) << cut << false << notWav << untouched;
            else
                QTest::addRow("wav cut to %zu bytes", n) << cut << false << readError << decodedPrefix(int(n - 44) / 2);
        }
        for (const bool aifc : {false, true}) {
            const ByteVector image = validAiff(aifc);
            // Truncated AIFF images never yield samples: a cut before the end of the SSND id and
            // size gives the AIFF error, and any later cut gives the metadata error.
            const size_t soundHeaderEnd = aifc ? 52 : 46; // "SSND" id and size complete
            const char* name = aifc ? "aifc" : "aiff";
            for (size_t n = 0; n < image.size(); ++n) {
                const ByteVector cut(image.begin(), image.begin() + n);
                const QString message = n < 4 ? notAudio : n < soundHeaderEnd ? notAiff : badMetadata;
                QTest::addRow("%s cut to %zu bytes", name, n) << cut << false << message << untouched;
            }
        }
    }

    // Loads each image twice. The first, logging, load checks the result, the exact console text
    // and the samples. The second, quiet, load checks that nothing is printed and measures the
    // largest allocation.
    void endsCleanly()
    {
        QFETCH(ByteVector, image);
        QFETCH(bool, ok);
        QFETCH(QString, message);
        QFETCH(Channels, decoded);

        AudioFile<float> audio;
        std::string output;
        bool result;
        {
            // The capture is scoped so console output is restored before the comparisons run.
            CoutCapture capture;
            result = audio.loadFromMemory(image);
            output = capture.text();
        }
        QCOMPARE(result, ok);
        // An empty expected message means the load must print nothing at all.
        QCOMPARE(QString::fromStdString(output), message.isEmpty() ? QString() : message + "\n");
        QCOMPARE(channelDifference(audio.samples, decoded), QString());

        AudioFile<float> quiet;
        quiet.shouldLogErrorsToConsole(false);
        CoutCapture capture;
        // Tracking is switched on just around the quiet load, so only the loader's own allocations
        // count.
        largestAllocation = 0;
        tracking = true;
        result = quiet.loadFromMemory(image);
        tracking = false;
        QCOMPARE(result, ok);
        QCOMPARE(QString::fromStdString(capture.text()), QString());
        // Decoded floats take at most four times the bytes they came from.
        QVERIFY2(largestAllocation <= 4 * image.size() + 256,
                 qPrintable(QString("allocated %1 bytes for a %2-byte file").arg(largestAllocation).arg(image.size())));
    }

    // 4000 bytes of default 16-bit stereo data is 1000 frames. Each channel's 1000 floats need
    // 4000 bytes, which exceeds the 1000-byte limit.
    void outOfMemoryIsAnError()
    {
        ByteVector samples(4000, 0x10);
        ByteVector image = ChunkBuilder::wav(WavFields{}, samples);
        AudioFile<float> audio;
        std::string output;
        bool result;
        {
            CoutCapture capture;
            allocationLimit = 1000; // less than one channel of 1000 floats
            result = audio.loadFromMemory(image);
            // The limit is lifted before any check runs, so QTest's own allocations succeed.
            allocationLimit = SIZE_MAX;
            output = capture.text();
        }
        QVERIFY(!result);
        QCOMPARE(QString::fromStdString(output), QString("ERROR: not enough memory to decode this file\n"));
        // The same object loads the file once memory is available, so a failed load leaves it
        // usable.
        QVERIFY(audio.loadFromMemory(image));
        QCOMPARE(audio.getNumSamplesPerChannel(), 1000);
    }
};

QTEST_GUILESS_MAIN(TestAudioFileMalformed)
#include "tst_audiofilemalformed.moc"
