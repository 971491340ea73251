// The decoder is picked by a file's content, whatever its name; each format
// decodes to what its decoder reads, with the SHA-256 of the file's bytes;
// a file that is truncated or deleted while it is read gives an error or the
// result of one whole version of it, never a crash.
#include "audiofile/audiodecoder.h"

#include "audiofile/audiofile.h"
#include "sampletables.h"
#include "testsndfile.h"
#include "testtone.h"
#include "testwav.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

#include <unistd.h>

using Outcome = AudioDecoder::Result::Outcome;
Q_DECLARE_METATYPE(Outcome)

namespace {

Channels tones(int rate, std::size_t frames)
{
    return {TestTone::sine(1000.0, rate, frames, 0.5), TestTone::sine(1500.0, rate, frames, 0.25)};
}

QByteArray wavBytes(const Channels& channels, int rate)
{
    std::vector<float> interleaved;
    for (std::size_t i = 0; i < channels[0].size(); ++i) {
        for (const std::vector<float>& channel : channels)
            interleaved.push_back(channel[i]);
    }
    const std::vector<uint8_t> image = TestWav::bytes(interleaved, int(channels.size()), uint32_t(rate));
    return QByteArray(reinterpret_cast<const char*>(image.data()), qsizetype(image.size()));
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// As `sha256sum` prints it (run in the test screen's test; here a child
// process would upset the thread sanitizer).
QString sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// What the decoder that the content names reads from the file on its own.
Channels decodedByItsDecoder(const QString& path, const QByteArray& content)
{
    if (!content.startsWith("RIFF"))
        return TestSndFile::read(path).channels;
    AudioFile<float> audio;
    return audio.load(path.toStdString()) ? audio.samples : Channels();
}

} // namespace

class TestAudioDecoder : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
    }

    void picksTheDecoderByContent_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("sampleRate");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("reason");

        const QString noDecoder = "its content is none of WAV, AIFF, FLAC, Ogg Vorbis, Opus or MP3";
        const Channels second = tones(44100, 44100);
        using F = TestSndFile::Format;
        QTest::newRow("WAV named .mp3") << "a.mp3" << wavBytes(second, 44100) << 44100 << Outcome::Decoded << "";
        QTest::newRow("FLAC named .wav") << "b.wav" << TestSndFile::bytes(second, 44100, F::Flac16) << 44100
                                         << Outcome::Decoded << "";
        QTest::newRow("MP3 named .flac") << "c.flac" << TestSndFile::bytes(second, 44100, F::Mp3) << 44100
                                         << Outcome::Decoded << "";
        QTest::newRow("Ogg Vorbis named .txt") << "d.txt" << TestSndFile::bytes(second, 44100, F::OggVorbis) << 44100
                                               << Outcome::Decoded << "";
        QTest::newRow("Opus named .ogg") << "e.ogg" << TestSndFile::bytes(tones(48000, 48000), 48000, F::Opus) << 48000
                                         << Outcome::Decoded << "";
        QTest::newRow("empty") << "empty.wav" << QByteArray("") << 0 << Outcome::Unsupported << noDecoder;
        QTest::newRow("text named .wav") << "f.wav" << QByteArray("just some notes, no audio") << 0
                                         << Outcome::Unsupported << noDecoder;
        QTest::newRow("broken WAV") << "g.wav" << QByteArray("RIFF\x10\0\0\0WAVEfmt ", 16) << 0
                                    << Outcome::Unsupported << "this doesn't seem to be a valid .WAV file";
        QTest::newRow("broken FLAC") << "h.flac" << QByteArray("fLaC").append(64, '\0') << 0 << Outcome::Unsupported
                                     << "File contains data in an unimplemented format"; // libsndfile's words
        QTest::newRow("missing") << "i.wav" << QByteArray() << 0 << Outcome::Unreadable << "";
    }

    void picksTheDecoderByContent()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(int, sampleRate);
        QFETCH(Outcome, outcome);
        QFETCH(QString, reason);
        const QString path = dir->filePath(name);
        if (!content.isNull())
            QVERIFY(writeFile(path, content));

        const AudioDecoder::Result result = AudioDecoder::decode(path.toStdString());
        QCOMPARE(result.outcome, outcome);
        QCOMPARE(QString::fromStdString(result.reason), reason);
        if (outcome != Outcome::Decoded)
            return;
        QCOMPARE(int(result.sampleRate), sampleRate);
        QCOMPARE(result.channels.size(), std::size_t(2));
        QCOMPARE(channelDifference(result.channels, decodedByItsDecoder(path, content)), QString());
        QCOMPARE(QString::fromStdString(result.sha256), sha256Hex(content));
    }

    // A writer changes the file over and over while it is decoded again and
    // again. Each decode fails, or gives the samples and the hash of one of
    // the versions that the file went through, as decoding a still copy of
    // that version gives them.
    void changingFileGivesAnErrorOrOneVersion_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("deleting"); // otherwise truncating

        const Channels long_ = tones(44100, 20 * 44100);
        const QByteArray wav = wavBytes(long_, 44100);
        const QByteArray flac = TestSndFile::bytes(long_, 44100, TestSndFile::Format::Flac16);
        QTest::newRow("WAV truncated") << wav << false;
        QTest::newRow("FLAC truncated") << flac << false;
        QTest::newRow("WAV deleted") << wav << true;
        QTest::newRow("FLAC deleted") << flac << true;
    }

    void changingFileGivesAnErrorOrOneVersion()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, deleting);
        QVERIFY(!content.isEmpty());
        const QString path = dir->filePath("changing");
        const QString spare = dir->filePath("spare link");
        QVERIFY(writeFile(path, content));
        QVERIFY(::link(qPrintable(path), qPrintable(spare)) == 0);

        // Every version the writer leaves, decoded from a copy that stays still.
        const qsizetype half = content.size() / 2;
        const QList<QByteArray> versions = {content, content.left(half),
                                            content.left(half) + QByteArray(content.size() - half, '\0')};
        std::vector<AudioDecoder::Result> stillDecodes;
        for (const QByteArray& version : versions) {
            const QString copy = dir->filePath("still");
            QVERIFY(writeFile(copy, version));
            stillDecodes.push_back(AudioDecoder::decode(copy.toStdString()));
        }

        std::atomic<bool> stop{false};
        std::atomic<int> changes{0};
        std::thread writer([&, name = path.toStdString(), spareName = spare.toStdString()] {
            for (bool shrink = true; !stop; shrink = !shrink) {
                // Each is one step, so every version is one of those above.
                if (deleting)
                    changes += (shrink ? ::unlink(name.c_str()) : ::link(spareName.c_str(), name.c_str())) == 0;
                else
                    changes += ::truncate(name.c_str(), shrink ? half : content.size()) == 0;
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        });
        int failures = 0;
        QString inconsistency;
        // At least ten decodes, and decodes on while the writer makes twenty changes.
        constexpr int minimumChanges = 20;
        for (int run = 0; (run < 10 || changes < minimumChanges) && run < 100000 && inconsistency.isEmpty(); ++run) {
            const AudioDecoder::Result result = AudioDecoder::decode(path.toStdString());
            if (result.outcome != Outcome::Decoded) {
                ++failures;
                continue;
            }
            const bool ofOneVersion = std::any_of(stillDecodes.begin(), stillDecodes.end(), [&](const auto& still) {
                return still.outcome == Outcome::Decoded && still.sha256 == result.sha256
                       && channelDifference(result.channels, still.channels).isEmpty();
            });
            if (!ofOneVersion)
                inconsistency = QString("run %1 decoded a mix of versions").arg(run);
        }
        stop = true;
        writer.join();
        QVERIFY(changes >= minimumChanges);
        QVERIFY2(inconsistency.isEmpty(), qPrintable(inconsistency));
        QVERIFY2(failures > 0, "the writer never changed the file during a decode");
    }

private:
    std::unique_ptr<QTemporaryDir> dir;
};

QTEST_GUILESS_MAIN(TestAudioDecoder)
#include "tst_audiodecoder.moc"
