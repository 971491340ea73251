/*
 * Checks that AudioFileProbe::probe reads the channel count, sample rate and frame count of a
 * file, and returns nothing for bytes it cannot read. Each data row carries a whole file as bytes.
 * write() stores them under a fresh name in a temporary directory, and probe is then called on
 * that path. WAV and AIFF rows are built chunk by chunk with ChunkBuilder so that their headers
 * can be bent. The other formats are encoded through TestSndFile.
 */
#include "audio/loading/audiofileprobe.h"

#include "chunkbuilder.h"
#include "testsndfile.h"
#include "testtone.h"
#include "testwav.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Zero-filled sample bytes whose size is channels × bytes per sample × frames. For example, 6 * 3
// * 10 is ten frames of 24-bit, 6-channel audio.
ByteVector silence(std::size_t bytes)
{
    return ByteVector(bytes, 0);
}

// AIFF's 80-bit extended encoding of 48000 Hz.
constexpr std::array<uint8_t, 10> rate48000 = {0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0};

} // namespace

class TestAudioFileProbe : public QObject {
    Q_OBJECT

private slots:
    void readsTheShape_data();
    void readsTheShape();
    void refusesWhatItCannotRead_data();
    void refusesWhatItCannotRead();

private:
    QString write(const QByteArray& bytes);

    // Holds every file the rows write, and is removed together with the test object.
    QTemporaryDir dir;
    // Counts the files written so far, so each one gets its own name.
    int files = 0;
};

QString TestAudioFileProbe::write(const QByteArray& bytes)
{
    // The pre-increment names the first file "file1", so no row overwrites another row's file.
    const QString path = dir.filePath(QString("file%1").arg(++files));
    QFile file(path);
    // A short write would make the probe's answer meaningless, so the whole run stops instead of
    // failing one row.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Copies the builder's bytes into the QByteArray type that the data columns hold.
static QByteArray toBytes(const ByteVector& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

void TestAudioFileProbe::readsTheShape_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("channels");
    QTest::addColumn<double>("sampleRate");
    QTest::addColumn<qulonglong>("frames");

    // 2000 samples make 1000 frames when read as stereo and 2000 frames when read as mono, as the
    // next two rows expect.
    const std::vector<float> frames1000(2000, 0.25f);
    QTest::newRow("wav 16-bit stereo") << toBytes(TestWav::bytes(frames1000, 2, 44100)) << 2 << 44100.0
                                       << qulonglong(1000);
    QTest::newRow("wav float mono 48k")
        << toBytes(TestWav::bytes(frames1000, 1, 48000, TestWav::Encoding::Float32)) << 1 << 48000.0
        << qulonglong(2000);

    WavFields wide;
    wide.channels = 6;
    wide.bitDepth = 24;
    wide.sampleRate = 96000;
    // 6 * 3 * 10 = 180 data bytes at 18 bytes a frame gives the expected 10 frames.
    QTest::newRow("wav 24-bit 6 channels") << toBytes(ChunkBuilder::wav(wide, silence(6 * 3 * 10))) << 6 << 96000.0
                                           << qulonglong(10);

    // A chunk before "fmt " and an odd-sized one before "data" (padded).
    WavFields plain;
    // The LIST chunk (7 bytes) and the iXML chunk (3 bytes) both have odd sizes. The 20 data bytes
    // at 4 bytes per 16-bit stereo frame give 5 frames.
    const ByteVector chunked = ChunkBuilder::riff({ChunkBuilder::chunk("LIST", ByteVector(7, 'x'), false),
                                                   ChunkBuilder::chunk("fmt ", ChunkBuilder::fmtBody(plain), false),
                                                   ChunkBuilder::chunk("iXML", ByteVector(3, 'y'), false),
                                                   ChunkBuilder::chunk("data", silence(4 * 5), false)});
    QTest::newRow("wav with other chunks") << toBytes(chunked) << 2 << 44100.0 << qulonglong(5);

    // The data size says more than the file holds: the file's end counts.
    ByteVector cut = ChunkBuilder::wav(plain, silence(4 * 100));
    // Offset 40 is the data chunk's size field in the canonical 44-byte WAV header. The probe must
    // fall back to the 400 bytes that are really there, which is 100 frames.
    ChunkBuilder::put32(cut, 40, 0xFFFFFFFF, false);
    QTest::newRow("wav with open data size") << toBytes(cut) << 2 << 44100.0 << qulonglong(100);

    AiffFields aiff;
    aiff.frames = 1234;
    // 4 * 1234 bytes of sound data back the 1234 frames the COMM chunk claims.
    QTest::newRow("aiff 44.1k") << toBytes(ChunkBuilder::aiff(aiff, silence(4 * 1234))) << 2 << 44100.0
                                << qulonglong(1234);
    AiffFields aifc;
    aifc.aifc = true;
    aifc.channels = 1;
    aifc.frames = 77;
    // An AIFC header carrying the 48000 Hz rate instead of the default rate, with 2 bytes for each
    // of the 77 mono frames.
    aifc.rateBytes = rate48000;
    QTest::newRow("aifc 48k mono") << toBytes(ChunkBuilder::aiff(aifc, silence(2 * 77))) << 1 << 48000.0
                                   << qulonglong(77);

    // Through libsndfile, which tells the frames of an MP3 from its length tag.
    using F = TestSndFile::Format;
    // 4410 frames is a tenth of a second at 44100 Hz. The same tone feeds the mono and stereo
    // rows.
    const std::vector<float> tone = TestTone::sine(1000.0, 44100, 4410);
    QTest::newRow("flac") << TestSndFile::bytes({tone, tone}, 44100, F::Flac16) << 2 << 44100.0 << qulonglong(4410);
    QTest::newRow("ogg vorbis") << TestSndFile::bytes({tone}, 44100, F::OggVorbis) << 1 << 44100.0 << qulonglong(4410);
    QTest::newRow("mp3") << TestSndFile::bytes({tone, tone}, 44100, F::Mp3) << 2 << 44100.0 << qulonglong(4410);
    // Opus rows use 48000 Hz, again a tenth of a second (4800 frames).
    QTest::newRow("opus") << TestSndFile::bytes({TestTone::sine(1000.0, 48000, 4800)}, 48000, F::Opus) << 1 << 48000.0
                          << qulonglong(4800);
}

void TestAudioFileProbe::readsTheShape()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, channels);
    QFETCH(double, sampleRate);
    QFETCH(qulonglong, frames);

    // Each row probes its own newly written file.
    const auto shape = AudioFileProbe::probe(write(bytes));
    QVERIFY(shape);
    QCOMPARE(shape->channels, channels);
    // Compared exactly: the rate must come out as the same double, not merely a close one.
    QCOMPARE(shape->sampleRate, sampleRate);
    QCOMPARE(qulonglong(shape->frames), frames);
}

void TestAudioFileProbe::refusesWhatItCannotRead_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("hello, this is not audio at all");
    QTest::newRow("riff without fmt") << toBytes(ChunkBuilder::riff({ChunkBuilder::chunk("data", silence(8), false)}));
    WavFields noChannels;
    noChannels.channels = 0;
    QTest::newRow("wav with no channels") << toBytes(ChunkBuilder::wav(noChannels, silence(8)));
    QTest::newRow("aiff without COMM")
        << toBytes(ChunkBuilder::form("AIFF", {ChunkBuilder::chunk("SSND", ChunkBuilder::ssndBody(silence(8)), true)}));
    AiffFields zeroRate;
    // Cleared rate bytes, so the header states a rate of 0.
    zeroRate.rateBytes = {};
    QTest::newRow("aiff rate 0") << toBytes(ChunkBuilder::aiff(zeroRate, silence(8)));
    // The FLAC signature followed only by zero bytes, with no metadata the probe can take a shape
    // from.
    QTest::newRow("flac without stream info") << QByteArray("fLaC").append(64, '\0');
}

void TestAudioFileProbe::refusesWhatItCannotRead()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(!AudioFileProbe::probe(write(bytes)));
    // A path that names no file is refused as well; every row checks it again.
    QVERIFY(!AudioFileProbe::probe(dir.filePath("no such file")));
}

QTEST_GUILESS_MAIN(TestAudioFileProbe)
#include "tst_audiofileprobe.moc"
