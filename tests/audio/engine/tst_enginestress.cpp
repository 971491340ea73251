// A running engine with 64-frame periods while the GUI side replaces its file
// and filter thousands of times, switches seamlessly and flips every setting. Meant for the
// sanitizer builds: any race, use after free or leak shows there. Afterwards
// the engine must still play exactly what it was given last.
#include "audio/engine/jackworker.h"
#include "jacktestclient.h"
#include "privatejackserver.h"
#include "testaudio.h"
#include "workerstart.h"

#include <QtTest>

#include <malloc.h>

namespace {

constexpr unsigned int period = 64;

long heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long>(info.uordblks + info.hblkhd);
}

} // namespace

class TestEngineStress : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(server.start(), qPrintable(server.log()));
        server.makeDefault();
    }

    void settingsFlipWhileItPlays()
    {
        JackWorker worker;
        QSignalSpy status(&worker, &JackWorker::jackEngineStatus);
        QVERIFY(WorkerStart::untilRunning(worker));
        QCOMPARE(status.count(), 2);
        JackTestClient feeder("feeder", 0, 2);
        feeder.setSignal({TestAudio::noise(5000, 1), TestAudio::noise(5000, 2)}, true);
        QVERIFY(feeder.activate());
        QVERIFY(feeder.connectPorts(feeder.outputPortName(0), "JACK External Client:input0"));
        QVERIFY(feeder.connectPorts(feeder.outputPortName(1), "JACK External Client:input1"));
        feeder.play();

        const std::vector<AudioFile<float>> files{
            TestAudio::audioFile({TestAudio::noise(100, 3), TestAudio::noise(100, 4)}),
            TestAudio::audioFile({TestAudio::noise(1000, 5)}),
            TestAudio::audioFile({TestAudio::noise(50, 6), TestAudio::noise(70, 7), TestAudio::noise(90, 8)}),
            TestAudio::audioFile({{}, {}}),
            TestAudio::audioFile({}),
            TestAudio::audioFile({TestAudio::noise(4410, 9), TestAudio::noise(4410, 10)}),
        };
        const SharedAudio shared = std::make_shared<const PlayableAudio>(
            std::vector<std::vector<float>>{TestAudio::noise(4410, 13), TestAudio::noise(4410, 14)}, 44100);
        std::size_t positionSeen = 0;
        const long periodsBefore = static_cast<long>(feeder.periods());
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 6000; ++i) {
            worker.playFromStart(std::make_shared<const PlayableAudio>(files[i % files.size()].samples, 44100), i % 3 == 0);
            worker.setFilterConfig(20 + (i * 37) % 20000, i % 25 - 12);
            if (i % 7 == 0)
                worker.setActiveFilterType(i % 2 ? FilterType::LowShelf : FilterType::HighShelf);
            worker.setVolumeLevel(i % 101);
            worker.setIsPlayingModified(i % 3 == 0);
            if (i % 11 == 0)
                worker.setAudioSource(i % 2 ? SourceType::JackInput : SourceType::File);
            // Seamless switches on one shared audio, fading and turned back
            // mid-fade, over loop ranges that change and wrap, and the match gain.
            if (i % 5 == 0)
                worker.playKeepingPosition(shared, i % 2 == 0);
            if (i % 13 == 0)
                worker.setLoopRange((i * 17) % 3000, (i * 29) % 4500);
            worker.setModifiedGainDb(i % 13 - 6.0);
            positionSeen = std::max(positionSeen, worker.playbackPosition());
            if (i % 4 == 0)
                QTest::qWait(1); // a period or so in between, and the worker's reclaiming
        }
        qInfo("6000 rounds of changes over %lld periods in %lld ms",
              static_cast<long long>(feeder.periods()) - periodsBefore, static_cast<long long>(clock.elapsed()));
        QVERIFY(feeder.periods() - periodsBefore > 500);
        QVERIFY(positionSeen < 4410);
        QCOMPARE(worker.playbackSampleRate(), 44100);
        worker.setLoopRange(0, 0);

        // Still plays exactly the last file it was given.
        JackTestClient recorder("recorder", 1, 0);
        QVERIFY(recorder.activate());
        QVERIFY(recorder.connectPorts("JACK External Client:output0", recorder.inputPortName(0)));
        worker.setAudioSource(SourceType::File);
        worker.setIsPlayingModified(false);
        worker.setVolumeLevel(100);
        worker.playFromStart(TestAudio::playable({}), false);
        QVERIFY(recorder.waitForPeriods(3));
        recorder.record();
        QVERIFY(recorder.waitForRecordedFrames(4 * period));
        const auto left = TestAudio::noise(3000, 11);
        worker.playFromStart(TestAudio::playable({left, left}), false);
        QVERIFY(recorder.waitForRecordedFrames(recorder.recordedFrames() + 4000));
        const std::vector<float> got = recorder.recording(0);
        const long long start = TestAudio::firstNonZero(got);
        QVERIFY(start > 0);
        QCOMPARE(start % period, 0);
        QVERIFY(std::equal(got.begin() + start, got.begin() + start + 3000, left.begin()));
        worker.stopEngine();
    }

    void replacedFilesAreFreedWhileNothingHappens()
    {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        QSKIP("the sanitizers' allocators do not report heap use through mallinfo2");
#endif
        JackWorker worker;
        QVERIFY(WorkerStart::untilRunning(worker));
        const std::size_t frames = 44100 * 60; // a minute of stereo: about 21 MB
        const AudioFile<float> big = TestAudio::audioFile({std::vector<float>(frames, 0.1f), std::vector<float>(frames, 0.2f)});
        const long bytes = static_cast<long>(2 * frames * sizeof(float));
        const long held = heapInUse();
        worker.playFromStart(std::make_shared<const PlayableAudio>(big.samples, 44100), false);
        QTest::qWait(50);
        QVERIFY(heapInUse() - held >= bytes);
        // Replaced, then no more calls: the worker frees it by itself.
        worker.playFromStart(TestAudio::playable({TestAudio::noise(100, 12)}), false);
        QTRY_VERIFY_WITH_TIMEOUT(heapInUse() - held < bytes / 2, 2000);
        worker.stopEngine();
    }

private:
    PrivateJackServer server{period};
};

QTEST_GUILESS_MAIN(TestEngineStress)
#include "tst_enginestress.moc"
