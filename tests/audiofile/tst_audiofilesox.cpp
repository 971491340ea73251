// Cross-checks with other writers and readers: files that sox writes decode
// to the sample values they were made from, hand-made layouts decode to what
// sox reads, and short files written by sox and by libsndfile (through
// Python's soundfile) decode to what those libraries read back.
#include "audiofile/audiofile.h"

#include "chunkbuilder.h"
#include "sampletables.h"

#include <QtTest>

#include <cstring>

namespace {

// Frames per channel in the files sox writes from the ramp.
constexpr int frames = 40;
// Written into each file by sox and checked back through getSampleRate.
constexpr uint32_t rate = 8000;

// Extremes first, then a ramp over the whole range of a signed `bits`-bit integer.
std::vector<int64_t> intRamp(int bits, int count)
{
    // For bits = 8 and count = 7 this gives -128, 127, 0, 1, -1, then -128 + 255 × 5 / 7 = 54 and
    // -128 + 255 × 6 / 7 = 90, with integer division.
    const int64_t lowest = -(int64_t(1) << (bits - 1));
    const int64_t highest = (int64_t(1) << (bits - 1)) - 1;
    std::vector<int64_t> values = {lowest, highest, 0, 1, -1};
    for (int j = int(values.size()); j < count; ++j)
        values.push_back(lowest + (highest - lowest) * j / count);
    // Trims the five fixed extremes when count is below five; for example, count 2 keeps only
    // lowest and highest.
    values.resize(count);
    return values;
}

// The format's own scale for a stored integer of `bits` bits.
float scaled(int64_t value, int bits)
{
    // For 8, 16 and 24 bits the divisor is the largest positive value, so the lowest value maps
    // slightly below -1 (for example -128/127). For 32 bits, and any other width, the divisor is
    // 2^31, which keeps results in [-1, 1).
    switch (bits) {
    case 8:
        return float(value) / 127.0f;
    case 16:
        return float(value) / 32767.0f;
    case 24:
        return float(value) / 8388607.0f;
    default:
        return float(int32_t(value)) / 2147483648.0f;
    }
}

// Writes the low bits/8 bytes of each value, lowest byte first. Negative values keep their
// two's-complement bits, so -1 at 24 bits becomes FF FF FF.
ByteVector littleEndian(const std::vector<int64_t>& values, int bits)
{
    ByteVector out;
    for (int64_t v : values) {
        for (int b = 0; b < bits / 8; ++b)
            out.push_back(uint8_t(uint64_t(v) >> (8 * b)));
    }
    return out;
}

// Copies the floats' in-memory bytes as they are, four per value.
ByteVector floatBytes(const std::vector<float>& values)
{
    ByteVector out(values.size() * 4);
    std::memcpy(out.data(), values.data(), out.size());
    return out;
}

// Sample n goes to channel n % numChannels, the inverse of interleaved file order.
Channels deinterleave(const std::vector<float>& interleaved, int numChannels)
{
    Channels out(numChannels);
    for (size_t n = 0; n < interleaved.size(); ++n)
        out[n % numChannels].push_back(interleaved[n]);
    return out;
}

// True only when the file opened and every byte was written.
bool writeFile(const QString& path, const ByteVector& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) == qint64(bytes.size());
}

// Returns an empty vector when the file cannot be opened, so a missing output reads as no samples.
ByteVector readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return ByteVector(bytes.begin(), bytes.end());
}

// Runs sox; empty on success, otherwise what went wrong.
QString runSox(const QStringList& arguments)
{
    const QString sox = QStandardPaths::findExecutable("sox");
    if (sox.isEmpty())
        return "sox is not installed (scripts/install-deps installs it)";
    QProcess process;
    process.start(sox, arguments);
    // Any of three outcomes counts as failure: no exit within 30 seconds, a crash, or a nonzero
    // exit code. sox's stderr is quoted in the message.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return "sox " + arguments.join(' ') + " failed: " + QString::fromLocal8Bit(process.readAllStandardError());
    return {};
}

// Describes a headerless little-endian stream; the same arguments describe sox's raw input and its
// raw output.
QStringList rawArguments(bool isFloat, int bits)
{
    return {"-t", "raw", "-e", isFloat ? "floating-point" : "signed-integer", "-b", QString::number(bits), "-L"};
}

// Sample values of a file as sox reads them: integers of the file's width,
// or floats, scaled as the decoder scales them.
std::vector<float> soxReading(const QString& type, const QString& path, bool isFloat, int bits, QString* error)
{
    *error = runSox(QStringList{"-D", "-t", type, path} + rawArguments(isFloat, bits) + QStringList{"sox-reading.raw"});
    // sox has converted the file to raw samples of the same width, and these are parsed back here.
    const ByteVector bytes = readFile("sox-reading.raw");
    std::vector<float> values;
    if (isFloat) {
        values.resize(bytes.size() / 4);
        std::memcpy(values.data(), bytes.data(), values.size() * 4);
        return values;
    }
    const int width = bits / 8;
    // Bytes left after the last whole sample are ignored.
    for (size_t i = 0; i + width <= bytes.size(); i += width) {
        uint32_t raw = 0;
        for (int b = 0; b < width; ++b)
            raw |= uint32_t(bytes[i + b]) << (8 * b);
        const int shift = 32 - bits;
        // Moves the sample to the top of 32 bits, then shifts it arithmetically back down to
        // sign-extend it. For 24 bits, raw 0xFFFFFF becomes 0xFFFFFF00 = -256, and -256 >> 8 = -1.
        values.push_back(scaled(int32_t(raw << shift) >> shift, bits));
    }
    return values;
}

Channels decodedFromReading(const ByteVector& bytes, const QString& encoding, int channels)
{
    // Each value in a .expected file is 4 bytes, because the script reads back as int32 or
    // float32.
    std::vector<float> values(bytes.size() / 4);
    if (encoding == "float") {
        std::memcpy(values.data(), bytes.data(), values.size() * 4);
    } else {
        // Integers as libsndfile hands them out: left-justified in 32 bits.
        const int shift = 32 - encoding.toInt();
        for (size_t i = 0; i < values.size(); ++i) {
            int32_t v;
            std::memcpy(&v, bytes.data() + 4 * i, 4);
            values[i] = scaled(v >> shift, encoding.toInt());
        }
    }
    return deinterleave(values, channels);
}

// Writes every short file of the soundfile table into the directory given
// as its argument and, beside each, what libsndfile reads back from it.
const char* const soundfileScript = R"(
import struct, sys
import soundfile

out = sys.argv[1]
subtypes = {
    'wav': {'8': 'PCM_U8', '16': 'PCM_16', '24': 'PCM_24', '32': 'PCM_32', 'float': 'FLOAT'},
    'aiff': {'8': 'PCM_S8', '16': 'PCM_16', '24': 'PCM_24', '32': 'PCM_32', 'float': 'FLOAT'},
}
for ext, table in subtypes.items():
    for encoding, subtype in table.items():
        for channels in (1, 2):
            for frames in range(1, 10):
                n = frames * channels
                if encoding == 'float':
                    dtype, code = 'float32', 'f'
                    values = [(i * 37 % 19 - 9) / 8.0 for i in range(n)]
                else:
                    dtype, code = 'int32', 'i'
                    shift = 32 - int(encoding)
                    low, high = -(1 << (31 - shift)), (1 << (31 - shift)) - 1
                    ramp = [low, high, 0, 1, -1] + [low + (high - low) * j // n for j in range(5, n)]
                    values = [v << shift for v in ramp[:n]]
                name = '%s/%s-%s-%dch-%d' % (out, ext, encoding, channels, frames)
                with soundfile.SoundFile(name + '.' + ext, 'w', 44100, channels, subtype, format=ext.upper()) as f:
                    f.buffer_write(struct.pack('<%d%s' % (n, code), *values), dtype)
                with soundfile.SoundFile(name + '.' + ext) as f:
                    back = f.buffer_read(dtype=dtype)
                with open(name + '.expected', 'wb') as f:
                    f.write(bytes(back))
)";

// Runs the soundfile script with the first Python that has the module
// (Debian's package installs it for /usr/bin/python3); empty on success,
// otherwise why the files could not be made.
QString writeSoundfileFiles(const QString& directory, bool* missing)
{
    *missing = true;
    // The PATH entry is appended even when it is the same interpreter, which costs only a second
    // probe.
    QStringList pythons = {"/usr/bin/python3"};
    const QString onPath = QStandardPaths::findExecutable("python3");
    if (!onPath.isEmpty())
        pythons.append(onPath);
    for (const QString& python : pythons) {
        QProcess probe;
        probe.start(python, {"-c", "import soundfile"});
        if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            continue;
        *missing = false;
        QProcess process;
        process.start(python, {"-c", soundfileScript, directory});
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return "the soundfile script failed: " + QString::fromLocal8Bit(process.readAllStandardError());
        return {};
    }
    return "python3-soundfile is not installed (scripts/install-deps installs it)";
}

// Adds 18 rows for each encoding: 1 and 2 channels, each with 1 to 9 frames.
void addShortFileRows(const QString& type, const QStringList& encodings)
{
    for (const QString& encoding : encodings) {
        for (int channels : {1, 2}) {
            for (int frames = 1; frames <= 9; ++frames) {
                QTest::addRow("%s %s-bit, %d ch, %d frames", qPrintable(type), qPrintable(encoding), channels, frames)
                    << type << encoding << channels << frames;
            }
        }
    }
}

} // namespace

class TestAudioFileSox : public QObject {
    Q_OBJECT
private:
    // Holds the libsndfile files for the whole run; the directory is removed with the object.
    QTemporaryDir soundfileDir;
    // Set once in initTestCase; empty means the files were made.
    QString soundfileError;
    bool soundfileMissing = false;

private slots:
    // Makes every libsndfile file once, before any row runs. A failure is only recorded here, so
    // each row reports it itself.
    void initTestCase()
    {
        QVERIFY(soundfileDir.isValid());
        soundfileError = writeSoundfileFiles(soundfileDir.path(), &soundfileMissing);
    }

    void decodesWhatLibsndfileReadsBack_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("frames");
        for (const QString type : {"wav", "aiff"})
            addShortFileRows(type, {"8", "16", "24", "32", "float"});
    }

    void decodesWhatLibsndfileReadsBack()
    {
        QFETCH(QString, type);
        QFETCH(QString, encoding);
        QFETCH(int, channels);
        QFETCH(int, frames);
        // Skips only when no Python has soundfile; a failing script still fails every row.
        if (soundfileMissing)
            QSKIP(qPrintable(soundfileError));
        QVERIFY2(soundfileError.isEmpty(), qPrintable(soundfileError));

        // Builds the same name the script builds with '%s/%s-%s-%dch-%d'.
        const QString name = soundfileDir.filePath(QString("%1-%2-%3ch-%4").arg(type, encoding).arg(channels).arg(frames));
        const Channels expected = decodedFromReading(readFile(name + ".expected"), encoding, channels);
        QCOMPARE(int(expected.size()), channels);
        // libsndfile counts the pad byte of an odd-length 8-bit mono AIFF as
        // one more frame, in its header too; so the file holds that frame.
        QVERIFY(int(expected[0].size()) == frames || (type == "aiff" && encoding == "8" && channels == 1));

        AudioFile<float> audio;
        QVERIFY(audio.load((name + "." + type).toStdString()));
        QCOMPARE(audio.getFileFormat(), type == "wav" ? FileFormat::Wav : FileFormat::Aiff);
        // Float files are expected to report a bit depth of 32.
        QCOMPARE(audio.getBitDepth(), encoding == "float" ? 32 : encoding.toInt());
        QCOMPARE(channelDifference(audio.samples, expected), QString());
    }

    void decodesShortFilesAsSoxReadsThem_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("frames");
        addShortFileRows("wav", {"8", "16", "24", "32", "float"});
        addShortFileRows("aiff", {"8", "16", "24", "32"});
        addShortFileRows("aifc", {"float"});
    }

    // The reference is sox's own reading of the file it wrote, not the input ramp. For float rows,
    // the 16-bit ramp divided by 4096 spans -8 up to just under 8, which goes beyond ±1.
    void decodesShortFilesAsSoxReadsThem()
    {
        QFETCH(QString, type);
        QFETCH(QString, encoding);
        QFETCH(int, channels);
        QFETCH(int, frames);

        const bool isFloat = encoding == "float";
        const int bits = isFloat ? 32 : encoding.toInt();
        ByteVector raw;
        if (isFloat) {
            std::vector<float> values;
            for (int64_t v : intRamp(16, frames * channels))
                values.push_back(float(v) / 4096.0f);
            raw = floatBytes(values);
        } else {
            raw = littleEndian(intRamp(bits, frames * channels), bits);
        }
        QVERIFY(writeFile("short.raw", raw));
        const QString written = "sox-short." + type;
        // Removes any file left by an earlier row before sox writes this one.
        QFile::remove(written);
        const QString stored = isFloat ? "floating-point" : (type == "wav" && bits == 8) ? "unsigned-integer"
                                                                                          : "signed-integer";
        QString error = runSox(QStringList{"-D", "-r", "44100", "-c", QString::number(channels)}
                               + rawArguments(isFloat, bits) + QStringList{"short.raw", "-e", stored, "-b",
                                                                           QString::number(bits), written});
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const std::vector<float> reading = soxReading(type, written, isFloat, bits, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // sox must yield exactly frames × channels samples, so the comparison covers every frame.
        QCOMPARE(int(reading.size()), frames * channels);

        AudioFile<float> audio;
        QVERIFY(audio.load(written.toStdString()));
        QCOMPARE(audio.getBitDepth(), bits);
        QCOMPARE(channelDifference(audio.samples, deinterleave(reading, channels)), QString());
    }

    void decodesWhatSoxWrote_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("bits");
        QTest::addColumn<bool>("isFloat");
        QTest::addColumn<int>("channels");

        for (int channels : {1, 2, 3}) {
            for (int bits : {8, 16, 24, 32})
                QTest::addRow("wav %d-bit, %d ch", bits, channels) << "wav" << bits << false << channels;
            QTest::addRow("wav float, %d ch", channels) << "wav" << 32 << true << channels;
        }
        for (int channels : {1, 2}) {
            for (const char* type : {"aiff", "aifc"}) {
                for (int bits : {8, 16, 24, 32})
                    QTest::addRow("%s %d-bit, %d ch", type, bits, channels) << type << bits << false << channels;
            }
            QTest::addRow("aifc float, %d ch", channels) << "aifc" << 32 << true << channels;
        }
    }

    // Here the reference is the ramp sox was given, scaled as the decoder scales, rather than
    // sox's reading.
    void decodesWhatSoxWrote()
    {
        QFETCH(QString, type);
        QFETCH(int, bits);
        QFETCH(bool, isFloat);
        QFETCH(int, channels);

        // Float rows use a 16-bit ramp divided by 32768, giving multiples of 2^-15 in [-1, 1).
        const std::vector<int64_t> ints = intRamp(isFloat ? 16 : bits, frames * channels);
        std::vector<float> expected;
        ByteVector raw;
        if (isFloat) {
            for (int64_t v : ints)
                expected.push_back(float(v) / 32768.0f); // survives sox's internal 32-bit integers
            raw = floatBytes(expected);
        } else {
            for (int64_t v : ints)
                expected.push_back(scaled(v, bits));
            raw = littleEndian(ints, bits);
        }
        QVERIFY(writeFile("ramp.raw", raw));

        // sox stores 8-bit WAV samples as unsigned bytes, everything else signed.
        const QString encoding = isFloat ? "floating-point" : (type == "wav" && bits == 8) ? "unsigned-integer"
                                                                                            : "signed-integer";
        const QString output = "sox-made." + type;
        // Removes any earlier output so sox writes a new file for this row.
        QFile::remove(output);
        const QString error = runSox(QStringList{"-D", "-r", QString::number(rate), "-c", QString::number(channels)}
                                     + rawArguments(isFloat, bits) + QStringList{"ramp.raw"}
                                     + QStringList{"-e", encoding, "-b", QString::number(bits), output});
        QVERIFY2(error.isEmpty(), qPrintable(error));

        AudioFile<float> audio;
        QVERIFY(audio.load(output.toStdString()));
        QCOMPARE(audio.getFileFormat(), type == "wav" ? FileFormat::Wav : FileFormat::Aiff);
        QCOMPARE(audio.getSampleRate(), rate);
        QCOMPARE(audio.getBitDepth(), bits);
        QCOMPARE(channelDifference(audio.samples, deinterleave(expected, channels)), QString());
    }

    // Hand-built images whose reference is what sox reads from them, for layouts sox itself does
    // not write in decodesWhatSoxWrote.
    void readsLayoutsLikeSox_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<ByteVector>("image");
        QTest::addColumn<bool>("isFloat");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("channels");

        const std::vector<float> floats = {0.25f, -0.5f, 0.125f, -1.0f, 0.0f, 0.75f};
        WavFields wav;
        // 0xFFFE is the WAV extensible format tag, so the sample type comes from extensibleTail.
        // With the default channel count, the six floats make three stereo frames.
        wav.format = 0xFFFE;
        wav.bitDepth = 32;
        wav.extra = ChunkBuilder::extensibleTail(32, 3);
        QTest::newRow("wav extensible float") << "wav" << ChunkBuilder::wav(wav, floatBytes(floats)) << true << 32 << 2;
        // The wav fields keep the extensible tag from the row above; only channels, depth and tail
        // change. 30 values in 3 channels make 10 frames.
        wav.channels = 3;
        wav.bitDepth = 24;
        wav.extra = ChunkBuilder::extensibleTail(24, 1);
        QTest::newRow("wav extensible 24-bit, 3 ch")
            << "wav" << ChunkBuilder::wav(wav, littleEndian(intRamp(24, 30), 24)) << false << 24 << 3;

        AiffFields aifc;
        aifc.aifc = true;
        aifc.channels = 1;
        for (int bits : {16, 24, 32}) {
            // sowt rows store little-endian samples inside AIFC, which is why they use the
            // littleEndian helper rather than the big-endian writes the twos row uses.
            aifc.compression = "sowt";
            aifc.bitDepth = uint16_t(bits);
            aifc.frames = 20;
            QTest::addRow("aifc sowt %d-bit", bits)
                << "aifc" << ChunkBuilder::aiff(aifc, littleEndian(intRamp(bits, 20), bits)) << false << bits << 1;
        }
        // twos stores 16-bit samples big-endian; 20 values in 2 channels make 10 frames.
        aifc.compression = "twos";
        aifc.bitDepth = 16;
        aifc.channels = 2;
        aifc.frames = 10;
        ByteVector bigEndian;
        for (int64_t v : intRamp(16, 20))
            ChunkBuilder::append16(bigEndian, uint16_t(v), true);
        QTest::newRow("aifc twos") << "aifc" << ChunkBuilder::aiff(aifc, bigEndian) << false << 16 << 2;
        aifc.compression = "fl32";
        aifc.bitDepth = 32;
        aifc.channels = 1;
        aifc.frames = uint32_t(floats.size());
        ByteVector floatsBigEndian;
        for (float v : floats) {
            uint32_t bits;
            // Copies the float's bit pattern into an integer so append32 can write it big-endian.
            std::memcpy(&bits, &v, 4);
            ChunkBuilder::append32(floatsBigEndian, bits, true);
        }
        QTest::newRow("aifc fl32") << "aifc" << ChunkBuilder::aiff(aifc, floatsBigEndian) << true << 32 << 1;
    }

    // The image is saved as layout.bin and its type is given to sox explicitly, so the check also
    // requires load to accept a file whose extension names no format.
    void readsLayoutsLikeSox()
    {
        QFETCH(QString, type);
        QFETCH(ByteVector, image);
        QFETCH(bool, isFloat);
        QFETCH(int, bits);
        QFETCH(int, channels);

        QVERIFY(writeFile("layout.bin", image));
        QString error;
        const std::vector<float> reading = soxReading(type, "layout.bin", isFloat, bits, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // A non-empty reading keeps the comparison from passing on two empty sample sets.
        QVERIFY(!reading.empty());

        AudioFile<float> audio;
        QVERIFY(audio.load("layout.bin"));
        QCOMPARE(channelDifference(audio.samples, deinterleave(reading, channels)), QString());
    }
};

QTEST_GUILESS_MAIN(TestAudioFileSox)
#include "tst_audiofilesox.moc"
