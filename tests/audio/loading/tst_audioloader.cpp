/*
 * Drives AudioLoader through its signals. request(path, rate) decodes a file, converts it when
 * another rate is asked for, and answers with loaded, failed or cancelled, reporting progress in
 * percent along the way. cached() and isLoading() expose the loader's state, and forget() drops a
 * file along with any work on it. Each test starts from a fresh temporary directory holding a
 * one-second stereo float WAV written by init. Results are checked against a reference decode, the
 * file's SHA-256, and the measured frequency of each channel's tone. setMemoryProbe replaces the
 * loader's view of free memory, so refusals and a file vanishing mid-load can be staged.
 */
#include "audio/loading/audioloader.h"

#include "audiofile/audiofile.h"
#include "testtone.h"
#include "testwav.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// 44100 frames are one second of the test file; frame counts and memory sizes below are derived
// from this rate.
constexpr int fileRate = 44100;
constexpr double toneHz = 1000.0;
// Every wait for a loader signal may take up to this long before the test fails.
constexpr int waitMs = 30000;

std::vector<std::vector<float>> stereoTone(int frames)
{
    // The right channel sounds at twice the left channel's frequency, so a swap or a mix of
    // channels shows up in the frequency checks.
    return {TestTone::sine(toneHz, fileRate, std::size_t(frames), 0.5),
            TestTone::sine(2 * toneHz, fileRate, std::size_t(frames), 0.25)};
}

SharedAudio audioOf(const QSignalSpy& loadedSpy, int index = 0)
{
    // The third argument of loaded is the audio; the first two are the path and the rate asked
    // for.
    return loadedSpy.at(index).at(2).value<SharedAudio>();
}

std::string sha256Of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // An unreadable file yields an empty string, which no real digest equals, so the comparison
    // fails.
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex().toStdString();
}

} // namespace

class TestAudioLoader : public QObject {
    Q_OBJECT

private slots:
    void init();

    void loadsAtOwnRateBitExact_data();
    void loadsAtOwnRateBitExact();
    void convertsToAnotherRate();
    void cachedRequestAnswersAtOnce();
    void requestInFlightIsNotStartedAgain();
    void forgetDropsTheFile();
    void forgetCancelsWorkInFlight();
    void unloadableFileFails_data();
    void unloadableFileFails();
    void fileTooLargeForMemoryIsRefused();
    void conversionTooLargeForMemoryIsRefused();
    void invalidTargetRateFails();
    void destroyedWhileLoadingIsSafe_data();
    void destroyedWhileLoadingIsSafe();

private:
    QString writeTone(const QString& name, int frames);

    // Held by pointer so init can replace it per test; the previous directory and its files are
    // deleted with the old object.
    std::unique_ptr<QTemporaryDir> dir;
    QString tonePath;
};

void TestAudioLoader::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    // fileRate frames at fileRate Hz make the file one second long.
    tonePath = writeTone("tone.wav", fileRate);
}

QString TestAudioLoader::writeTone(const QString& name, int frames)
{
    const QString path = dir->filePath(name);
    if (!TestWav::write(path, stereoTone(frames), fileRate, TestWav::Encoding::Float32))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestAudioLoader::loadsAtOwnRateBitExact_data()
{
    QTest::addColumn<int>("targetRate");
    // 0 asks for the file's own rate. Both rows must give the unconverted decode, and loaded
    // echoes the rate as it was asked (0 or 44100).
    QTest::newRow("own rate") << 0;
    QTest::newRow("same rate named") << fileRate;
}

void TestAudioLoader::loadsAtOwnRateBitExact()
{
    QFETCH(int, targetRate);
    AudioLoader loader;
    QSignalSpy loadedSpy(&loader, &AudioLoader::loaded);
    QSignalSpy progressSpy(&loader, &AudioLoader::progress);
    QSignalSpy failedSpy(&loader, &AudioLoader::failed);
    loader.request(tonePath, targetRate);
    // The request counts as loading as soon as request() returns, before any event runs.
    QVERIFY(loader.isLoading(tonePath));
    QVERIFY(loadedSpy.wait(waitMs));
    QVERIFY(!loader.isLoading(tonePath));
    QCOMPARE(failedSpy.count(), 0);
    QCOMPARE(loadedSpy.count(), 1);
    QCOMPARE(loadedSpy.at(0).at(0).toString(), tonePath);
    QCOMPARE(loadedSpy.at(0).at(1).toInt(), targetRate);

    const SharedAudio audio = audioOf(loadedSpy);
    QVERIFY(audio);
    AudioFile<float> reference;
    QVERIFY(reference.load(tonePath.toStdString()));
    QCOMPARE(audio->sampleRate(), fileRate);
    // The samples must equal the reference decode exactly, with no tolerance.
    QVERIFY(audio->channels() == reference.samples);
    // The hash is taken over the file's raw bytes, not over the decoded samples.
    QCOMPARE(audio->fileSha256(), sha256Of(tonePath));

    // The decoded copy is the one answer for the file's own rate, however asked.
    QCOMPARE(loader.cached(tonePath, 0), audio);
    QCOMPARE(loader.cached(tonePath, fileRate), audio);
    QVERIFY(!loader.cached(tonePath, 48000));

    // Progress is the second argument; a load reports at least its 0 and its 100.
    QVERIFY(progressSpy.count() >= 2);
    QCOMPARE(progressSpy.first().at(1).toInt(), 0);
    QCOMPARE(progressSpy.last().at(1).toInt(), 100);
}

void TestAudioLoader::convertsToAnotherRate()
{
    AudioLoader loader;
    QSignalSpy loadedSpy(&loader, &AudioLoader::loaded);
    QSignalSpy progressSpy(&loader, &AudioLoader::progress);
    loader.request(tonePath, 48000);
    QVERIFY(loadedSpy.wait(waitMs));
    QCOMPARE(loadedSpy.count(), 1);
    QCOMPARE(loadedSpy.at(0).at(1).toInt(), 48000);

    const SharedAudio audio = audioOf(loadedSpy);
    QCOMPARE(audio->sampleRate(), 48000);
    QCOMPARE(audio->channelCount(), std::size_t(2));
    // 44100 frames at 44100 Hz convert to 48000 frames at 48000 Hz.
    QCOMPARE(audio->frameCount(), std::size_t(48000)); // one second, as in the file
    const double measured = TestTone::frequency(audio->channel(0), audio->frameCount(), 48000);
    // A relative error under 0.0005 means within 0.5 Hz of 1000 Hz for the left channel, and
    // within 1 Hz of 2000 Hz for the right.
    QVERIFY2(std::abs(measured - toneHz) / toneHz < 0.0005, qPrintable(QString::number(measured)));
    const double right = TestTone::frequency(audio->channel(1), audio->frameCount(), 48000);
    QVERIFY2(std::abs(right - 2 * toneHz) / (2 * toneHz) < 0.0005, qPrintable(QString::number(right)));

    // Both copies are kept: the file's own and the converted one, which
    // carries the file's hash along.
    QCOMPARE(loader.cached(tonePath, 48000), audio);
    const SharedAudio decodedAudio = loader.cached(tonePath);
    QVERIFY(decodedAudio);
    QCOMPARE(decodedAudio->sampleRate(), fileRate);
    QCOMPARE(audio->fileSha256(), sha256Of(tonePath));

    // Progress may repeat a value but never go back, and it ends at 100.
    int previous = -1;
    for (const auto& report : std::as_const(progressSpy)) {
        QVERIFY(report.at(1).toInt() >= previous);
        previous = report.at(1).toInt();
    }
    QCOMPARE(previous, 100);
}

void TestAudioLoader::cachedRequestAnswersAtOnce()
{
    AudioLoader loader;
    QSignalSpy loadedSpy(&loader, &AudioLoader::loaded);
    loader.request(tonePath, 48000);
    QVERIFY(loadedSpy.wait(waitMs));
    const SharedAudio converted = audioOf(loadedSpy);
    const SharedAudio decodedAudio = loader.cached(tonePath);

    // Created after the first load, so this spy sees only what the cached requests cause.
    QSignalSpy progressSpy(&loader, &AudioLoader::progress);
    // The first request is answered with the converted copy; the two that follow, for rate 0 and
    // for 44100, are answered with the decoded one.
    loader.request(tonePath, 48000);
    loader.request(tonePath, 0);
    loader.request(tonePath, fileRate);
    // Answered inside request(), before any event is processed.
    QCOMPARE(loadedSpy.count(), 4);
    QCOMPARE(audioOf(loadedSpy, 1), converted);
    QCOMPARE(audioOf(loadedSpy, 2), decodedAudio);
    QCOMPARE(audioOf(loadedSpy, 3), decodedAudio);
    QVERIFY(!loader.isLoading(tonePath));
    // Events now run, so any work the cached requests had queued would show up as progress or
    // another loaded.
    QTest::qWait(50);
    QCOMPARE(progressSpy.count(), 0);
    QCOMPARE(loadedSpy.count(), 4);
}

void TestAudioLoader::requestInFlightIsNotStartedAgain()
{
    AudioLoader loader;
    QSignalSpy loadedSpy(&loader, &AudioLoader::loaded);
    QSignalSpy progressSpy(&loader, &AudioLoader::progress);
    // Three identical requests issued before the first has finished.
    loader.request(tonePath, 48000);
    loader.request(tonePath, 48000);
    loader.request(tonePath, 48000);
    QVERIFY(loadedSpy.wait(waitMs));
    // Gives a duplicate job time to report its loaded as well.
    QTest::qWait(200);
    QCOMPARE(loadedSpy.count(), 1);
    // A second job would have started over from 0.
    int zeros = 0;
    for (const auto& report : std::as_const(progressSpy))
        zeros += report.at(1).toInt() == 0 ? 1 : 0;
    QCOMPARE(zeros, 1);
}

void TestAudioLoader::forgetDropsTheFile()
{
    AudioLoader loader;
    QSignalSpy loadedSpy(&loader, &AudioLoader::loaded);
    QSignalSpy cancelledSpy(&loader, &AudioLoader::cancelled);
    loader.request(tonePath, 48000);
    QVERIFY(loadedSpy.wait(waitMs));
    // Weak pointers watch the audio without keeping it alive.
    const std::weak_ptr<const PlayableAudio> converted = audioOf(loadedSpy);
    const std::weak_ptr<const PlayableAudio> decodedAudio = loader.cached(tonePath);
    loadedSpy.clear();

    loader.forget(tonePath);
    QVERIFY(!loader.cached(tonePath));
    QVERIFY(!loader.cached(tonePath, 48000));
    QCOMPARE(cancelledSpy.count(), 0); // nothing was under way
    // The loader held the only lasting references (the event that delivered
    // the audio may still be on its way out of the event loop).
    QTRY_VERIFY(converted.expired());
    QTRY_VERIFY(decodedAudio.expired());

    // With the cache emptied, this request cannot be answered inside request(); it has to decode
    // the file again.
    loader.request(tonePath, 0);
    QCOMPARE(loadedSpy.count(), 0); // decoded anew
    QVERIFY(loadedSpy.wait(waitMs));
}

void TestAudioLoader::forgetCancelsWorkInFlight()
{
    // 30 seconds of audio makes the conversion last long enough to be caught past 20 %.
    const QString longPath = writeTone("long.wav", 30 * fileRate);
    AudioLoader loader;
    QSignalSpy loadedSpy(&loader, &AudioLoader::loaded);
    QSignalSpy failedSpy(&loader, &AudioLoader::failed);
    QSignalSpy cancelledSpy(&loader, &AudioLoader::cancelled);
    QSignalSpy progressSpy(&loader, &AudioLoader::progress);
    loader.request(longPath, 48000);
    // Into the conversion, then forgotten.
    QVERIFY(QTest::qWaitFor([&] { return !progressSpy.isEmpty() && progressSpy.last().at(1).toInt() > 20; }, waitMs));
    loader.forget(longPath);
    // cancelled is emitted inside forget(), once, with the forgotten path.
    QCOMPARE(cancelledSpy.count(), 1);
    QCOMPARE(cancelledSpy.at(0).at(0).toString(), longPath);
    QVERIFY(!loader.isLoading(longPath));
    // Any progress after this point must belong to the next file and not to the cancelled one.
    const int progressAtForget = int(progressSpy.count());

    // The file list stays usable: another file loads behind it.
    loader.request(tonePath);
    QVERIFY(loadedSpy.wait(waitMs));
    // Leaves time for a late loaded from the cancelled job, which must not come.
    QTest::qWait(100);
    QCOMPARE(loadedSpy.count(), 1);
    QCOMPARE(loadedSpy.at(0).at(0).toString(), tonePath);
    QCOMPARE(failedSpy.count(), 0);
    QVERIFY(!loader.cached(longPath, 48000));
    QVERIFY(!loader.cached(longPath));
    for (int i = progressAtForget; i < progressSpy.count(); ++i)
        QCOMPARE(progressSpy.at(i).at(0).toString(), tonePath);
}

void TestAudioLoader::unloadableFileFails_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // none: no such file
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("deletedWhileLoading");

    QTest::newRow("missing") << "missing.wav" << QByteArray() << "the file cannot be read" << false;
    // 200 samples as 2 channels, a valid WAV that is deleted only after the load has started.
    const std::vector<uint8_t> wav = TestWav::bytes(std::vector<float>(200, 0.25f), 2);
    const QByteArray wavBytes(reinterpret_cast<const char*>(wav.data()), qsizetype(wav.size()));
    QTest::newRow("deleted while loading") << "gone.wav" << wavBytes << "the file cannot be read" << true;
    QTest::newRow("not audio") << "notes.wav" << QByteArray("just some text, not a RIFF file")
                               << "it is not a supported audio file (its content is none of WAV, AIFF, FLAC, Ogg "
                                  "Vorbis, Opus or MP3)"
                               << false;
    // A RIFF header cut off right after the "fmt " tag, 16 bytes in all.
    QTest::newRow("truncated header") << "cut.wav" << QByteArray("RIFF\x10\0\0\0WAVEfmt ", 16)
                                      << "it is not a supported audio file (this doesn't seem to be a valid .WAV file)"
                                      << false;
}

void TestAudioLoader::unloadableFileFails()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    QFETCH(bool, deletedWhileLoading);
    const QString path = dir->filePath(name);
    // A null content leaves no file on disk, which the missing row relies on.
    if (!content.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    AudioLoader loader;
    // The memory check runs on the loader's thread after the load began.
    if (deletedWhileLoading)
        loader.setMemoryProbe([path] {
            QFile::remove(path);
            return qint64(-1);
        });
    QSignalSpy loadedSpy(&loader, &AudioLoader::loaded);
    QSignalSpy failedSpy(&loader, &AudioLoader::failed);
    loader.request(path, 48000);
    QVERIFY(failedSpy.wait(waitMs));
    QCOMPARE(failedSpy.count(), 1);
    QCOMPARE(failedSpy.at(0).at(0).toString(), path);
    // The message quotes the file name, not the full path, and ends with a full stop.
    QCOMPARE(failedSpy.at(0).at(1).toString(), QString("Could not load \"%1\": %2.").arg(name, reason));
    QCOMPARE(loadedSpy.count(), 0);
    QVERIFY(!loader.isLoading(path));
    QVERIFY(!loader.cached(path));
}

void TestAudioLoader::fileTooLargeForMemoryIsRefused()
{
    AudioLoader loader;
    // The file's 2 x 44100 float samples and the 2 x 48000 converted ones.
    const qint64 needed = 2 * 44100 * 4 + 2 * 48000 * 4;
    // One byte short of what the load needs is refused.
    loader.setMemoryProbe([&] { return needed - 1; });
    QSignalSpy loadedSpy(&loader, &AudioLoader::loaded);
    QSignalSpy failedSpy(&loader, &AudioLoader::failed);
    loader.request(tonePath, 48000);
    QVERIFY(failedSpy.wait(waitMs));
    // The C locale keeps the expected sizes independent of the machine's language settings.
    const QLocale c = QLocale::c();
    QCOMPARE(failedSpy.at(0).at(1).toString(),
             QString("Could not load \"tone.wav\": it needs about %1 of memory, but only %2 is available.")
                 .arg(c.formattedDataSize(needed, 1, QLocale::DataSizeTraditionalFormat),
                      c.formattedDataSize(needed - 1, 1, QLocale::DataSizeTraditionalFormat)));
    QCOMPARE(loadedSpy.count(), 0);

    // Exactly enough goes through.
    loader.setMemoryProbe([&] { return needed; });
    loader.request(tonePath, 48000);
    QVERIFY(loadedSpy.wait(waitMs));
    // The second request succeeds, so the count of failures is still the first one.
    QCOMPARE(failedSpy.count(), 1);
}

void TestAudioLoader::conversionTooLargeForMemoryIsRefused()
{
    AudioLoader loader;
    QSignalSpy loadedSpy(&loader, &AudioLoader::loaded);
    QSignalSpy failedSpy(&loader, &AudioLoader::failed);
    // Decodes at the file's own rate first, so the decoded copy is already cached.
    loader.request(tonePath);
    QVERIFY(loadedSpy.wait(waitMs));

    loader.setMemoryProbe([] { return qint64(1000); });
    loader.request(tonePath, 96000);
    QVERIFY(failedSpy.wait(waitMs));
    // With the decoded copy cached, only the conversion is counted: 2 * 96000 * 4 = 768000 bytes,
    // shown as 750.0 kB (768000 / 1024).
    QVERIFY2(failedSpy.at(0).at(1).toString().startsWith("Could not load \"tone.wav\": it needs about 750.0 kB"),
             qPrintable(failedSpy.at(0).at(1).toString()));
    QVERIFY(!loader.cached(tonePath, 96000));
    // A refused conversion leaves the cached decode in place.
    QVERIFY(loader.cached(tonePath)); // the decoded copy stays
}

void TestAudioLoader::invalidTargetRateFails()
{
    AudioLoader loader;
    QSignalSpy failedSpy(&loader, &AudioLoader::failed);
    // A negative rate is not refused inside request(); it fails through the failed signal like any
    // other load.
    loader.request(tonePath, -48000);
    QVERIFY(failedSpy.wait(waitMs));
    QCOMPARE(failedSpy.at(0).at(1).toString(),
             QString("Could not convert \"tone.wav\" to -48000 Hz: "
                     "invalid sample rate conversion from 44100 Hz to -48000 Hz."));
}

void TestAudioLoader::destroyedWhileLoadingIsSafe_data()
{
    QTest::addColumn<int>("waitForPercent"); // -1: destroyed before the worker starts
    QTest::newRow("queued") << -1;
    QTest::newRow("decoding") << 0;
    QTest::newRow("converting") << 30;
}

void TestAudioLoader::destroyedWhileLoadingIsSafe()
{
    QFETCH(int, waitForPercent);
    // 20 seconds of audio, so the conversion is still running when the loader goes.
    const QString longPath = writeTone("long.wav", 20 * fileRate);
    auto loader = std::make_unique<AudioLoader>();
    int lastPercent = -1;
    bool finished = false;
    // The lambdas write to locals of this function. Their connections end once the loader is
    // destroyed, since it is the sender.
    connect(loader.get(), &AudioLoader::progress, this, [&](const QString&, int percent) { lastPercent = percent; });
    connect(loader.get(), &AudioLoader::loaded, this, [&] { finished = true; });
    connect(loader.get(), &AudioLoader::failed, this, [&] { finished = true; });
    // Two requests, so one job is queued behind the other when the loader is destroyed.
    loader->request(longPath, 48000);
    loader->request(tonePath, 96000);
    if (waitForPercent >= 0)
        QVERIFY(QTest::qWaitFor([&] { return lastPercent >= waitForPercent; }, waitMs));
    // Destroys the loader at the stage chosen by the row.
    loader.reset();
    // Whatever the worker posted afterwards must go nowhere.
    QTest::qWait(200);
    // Neither loaded nor failed may arrive after destruction.
    QVERIFY(!finished);
}

QTEST_GUILESS_MAIN(TestAudioLoader)
#include "tst_audioloader.moc"
