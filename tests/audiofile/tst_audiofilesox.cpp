// Cross-checks with sox: files that sox writes decode to the sample values
// they were made from, and hand-made layouts decode to what sox reads.
#include "audiofile/audiofile.h"

#include "chunkbuilder.h"
#include "sampletables.h"

#include <QtTest>

#include <cstring>

namespace {

constexpr int frames = 40;
constexpr uint32_t rate = 8000;

// Extremes first, then a ramp over the whole range of a signed `bits`-bit integer.
std::vector<int64_t> intRamp(int bits, int count)
{
    const int64_t lowest = -(int64_t(1) << (bits - 1));
    const int64_t highest = (int64_t(1) << (bits - 1)) - 1;
    std::vector<int64_t> values = {lowest, highest, 0, 1, -1};
    for (int j = int(values.size()); j < count; ++j)
        values.push_back(lowest + (highest - lowest) * j / count);
    values.resize(count);
    return values;
}

// The format's own scale for a stored integer of `bits` bits.
float scaled(int64_t value, int bits)
{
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

ByteVector littleEndian(const std::vector<int64_t>& values, int bits)
{
    ByteVector out;
    for (int64_t v : values) {
        for (int b = 0; b < bits / 8; ++b)
            out.push_back(uint8_t(uint64_t(v) >> (8 * b)));
    }
    return out;
}

ByteVector floatBytes(const std::vector<float>& values)
{
    ByteVector out(values.size() * 4);
    std::memcpy(out.data(), values.data(), out.size());
    return out;
}

Channels deinterleave(const std::vector<float>& interleaved, int numChannels)
{
    Channels out(numChannels);
    for (size_t n = 0; n < interleaved.size(); ++n)
        out[n % numChannels].push_back(interleaved[n]);
    return out;
}

bool writeFile(const QString& path, const ByteVector& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) == qint64(bytes.size());
}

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
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return "sox " + arguments.join(' ') + " failed: " + QString::fromLocal8Bit(process.readAllStandardError());
    return {};
}

QStringList rawArguments(bool isFloat, int bits)
{
    return {"-t", "raw", "-e", isFloat ? "floating-point" : "signed-integer", "-b", QString::number(bits), "-L"};
}

// Sample values of a file as sox reads them: integers of the file's width,
// or floats, scaled as the decoder scales them.
std::vector<float> soxReading(const QString& type, const QString& path, bool isFloat, int bits, QString* error)
{
    *error = runSox(QStringList{"-D", "-t", type, path} + rawArguments(isFloat, bits) + QStringList{"sox-reading.raw"});
    const ByteVector bytes = readFile("sox-reading.raw");
    std::vector<float> values;
    if (isFloat) {
        values.resize(bytes.size() / 4);
        std::memcpy(values.data(), bytes.data(), values.size() * 4);
        return values;
    }
    const int width = bits / 8;
    for (size_t i = 0; i + width <= bytes.size(); i += width) {
        uint32_t raw = 0;
        for (int b = 0; b < width; ++b)
            raw |= uint32_t(bytes[i + b]) << (8 * b);
        const int shift = 32 - bits;
        values.push_back(scaled(int32_t(raw << shift) >> shift, bits));
    }
    return values;
}

} // namespace

class TestAudioFileSox : public QObject {
    Q_OBJECT
private slots:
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

    void decodesWhatSoxWrote()
    {
        QFETCH(QString, type);
        QFETCH(int, bits);
        QFETCH(bool, isFloat);
        QFETCH(int, channels);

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

    void readsLayoutsLikeSox_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<ByteVector>("image");
        QTest::addColumn<bool>("isFloat");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("channels");

        const std::vector<float> floats = {0.25f, -0.5f, 0.125f, -1.0f, 0.0f, 0.75f};
        WavFields wav;
        wav.format = 0xFFFE;
        wav.bitDepth = 32;
        wav.extra = ChunkBuilder::extensibleTail(32, 3);
        QTest::newRow("wav extensible float") << "wav" << ChunkBuilder::wav(wav, floatBytes(floats)) << true << 32 << 2;
        wav.channels = 3;
        wav.bitDepth = 24;
        wav.extra = ChunkBuilder::extensibleTail(24, 1);
        QTest::newRow("wav extensible 24-bit, 3 ch")
            << "wav" << ChunkBuilder::wav(wav, littleEndian(intRamp(24, 30), 24)) << false << 24 << 3;

        AiffFields aifc;
        aifc.aifc = true;
        aifc.channels = 1;
        for (int bits : {16, 24, 32}) {
            aifc.compression = "sowt";
            aifc.bitDepth = uint16_t(bits);
            aifc.frames = 20;
            QTest::addRow("aifc sowt %d-bit", bits)
                << "aifc" << ChunkBuilder::aiff(aifc, littleEndian(intRamp(bits, 20), bits)) << false << bits << 1;
        }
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
            std::memcpy(&bits, &v, 4);
            ChunkBuilder::append32(floatsBigEndian, bits, true);
        }
        QTest::newRow("aifc fl32") << "aifc" << ChunkBuilder::aiff(aifc, floatsBigEndian) << true << 32 << 1;
    }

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
        QVERIFY(!reading.empty());

        AudioFile<float> audio;
        QVERIFY(audio.load("layout.bin"));
        QCOMPARE(channelDifference(audio.samples, deinterleave(reading, channels)), QString());
    }
};

QTEST_GUILESS_MAIN(TestAudioFileSox)
#include "tst_audiofilesox.moc"
