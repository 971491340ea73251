// What a running engine really plays, recorded by a second JACK client on a
// private server: files bit for bit, filtered, looped and restarted, and live
// input fed in by a third client.
#include "audio/jackworker.h"
#include "dsp/shelffilter.h"
#include "jacktestclient.h"
#include "privatejackserver.h"
#include "testaudio.h"
#include "testwav.h"

#include <QtTest>

namespace {

// Frames per JACK period: newly loaded files must start at a multiple of it, and live input is
// checked period by period.
constexpr unsigned int period = 256;

// Full engine port name as JACK lists it, client name, colon, short name, e.g. "JACK External
// Client:output0".
QString enginePort(const char* shortName)
{
    return QStringLiteral("JACK External Client:") + shortName;
}

// `frames` frames of the stereo file from frame 0, looped, as played at
// `volume`; through one filter with the channels interleaved when given.
void expectedPlayback(const std::vector<float>& left, const std::vector<float>& right, std::size_t frames,
                      float volume, ShelfFilter* filter, std::vector<float>& outLeft, std::vector<float>& outRight)
{
    // Indexing by i % left.size() wraps playback to frame 0 after the last frame; right uses
    // left's size, so both channels must be the same length. One filter gets left then right for
    // each frame, so its state carries across channels, and volume is applied after filtering.
    for (std::size_t i = 0; i < frames; ++i) {
        const float l = left[i % left.size()];
        const float r = right[i % left.size()];
        outLeft.push_back((filter ? filter->process_sample(l) : l) * volume);
        outRight.push_back((filter ? filter->process_sample(r) : r) * volume);
    }
}

} // namespace

class TestAudioEndToEnd : public QObject {
    Q_OBJECT
private slots:
    // One private server for the whole test case; making it the default lets the worker and test
    // clients created later reach it. Its log is shown if it fails to start.
    void initTestCase()
    {
        QVERIFY2(server.start(), qPrintable(server.log()));
        server.makeDefault();
    }

    // Each test gets a fresh worker; the status count is checked with no wait, so startJackServer
    // must report Running exactly once before returning. The recorder has two inputs, no outputs,
    // and is wired to both engine outputs.
    void init()
    {
        worker = std::make_unique<JackWorker>();
        QSignalSpy status(worker.get(), &JackWorker::jackEngineStatus);
        worker->startJackServer();
        QCOMPARE(status.count(), 1);
        QCOMPARE(status.at(0).at(0).toString(), QString("Running"));
        recorder = std::make_unique<JackTestClient>("recorder", 2, 0);
        QVERIFY(recorder->activate());
        QVERIFY(recorder->connectPorts(enginePort("output0"), recorder->inputPortName(0)));
        QVERIFY(recorder->connectPorts(enginePort("output1"), recorder->inputPortName(1)));
    }

    // The recorder is closed first, then the engine is stopped, then the worker is destroyed.
    void cleanup()
    {
        recorder.reset();
        worker->stopJackServer();
        worker.reset();
    }

    void filePlaysFromItsFirstFrameAndLoops_data()
    {
        QTest::addColumn<bool>("modified");
        QTest::addColumn<bool>("lowShelf");
        QTest::newRow("reference at volume 100") << false << false;
        QTest::newRow("modified, high shelf") << true << false;
        QTest::newRow("modified, low shelf") << true << true;
    }
    void filePlaysFromItsFirstFrameAndLoops()
    {
        QFETCH(bool, modified);
        QFETCH(bool, lowShelf);
        const FilterType type = lowShelf ? FilterType::LowShelf : FilterType::HighShelf;
        // The way the training screen configures a new engine, then presses play.
        worker->setVolumeLevel(100);
        worker->setActiveFilterType(type);
        // Frequency 2000 and gain 5, matched below by the ShelfFilter built with the same values
        // at 44100.
        worker->setFilterConfig(2000, 5);
        worker->setIsPlayingModified(modified);
        recorder->record();
        // Recording 512 frames before any file is loaded gives leading silence, so firstNonZero
        // can find where playback began.
        QVERIFY(recorder->waitForRecordedFrames(512)); // silence first
        const auto left = TestAudio::noise(3000, 1);
        const auto right = TestAudio::noise(3000, 2);
        // A 3000 frame file; 12000 recorded frames leave over 6000 after the silence, enough for
        // two full loops.
        worker->setAudioFile(TestAudio::audioFile({left, right}));
        QVERIFY(recorder->waitForRecordedFrames(12000));

        const auto got = recorder->recordings();
        const std::vector<float>& gotLeft = got[0];
        const std::vector<float>& gotRight = got[1];
        // The first nonzero left sample is taken as frame 0 of the file.
        const long long start = TestAudio::firstNonZero(gotLeft);
        QVERIFY(start > 0);
        // E.g. a start of 768 is three periods in.
        QCOMPARE(start % period, 0); // from the start of a period, at frame 0
        const std::size_t played = gotLeft.size() - start;
        QVERIFY(played > 2 * left.size()); // looped at least twice

        // A fresh filter with the same settings; the exact comparison needs the engine's filter to
        // begin from the same clean state when playback starts.
        ShelfFilter filter(44100, 2000, 5, type);
        std::vector<float> expectedLeft, expectedRight;
        // Volume 100 must act as a gain of exactly 1.0f; the comparisons are exact float equality,
        // so any change to gain or sample order breaks them.
        expectedPlayback(left, right, played, 1.0f, modified ? &filter : nullptr, expectedLeft, expectedRight);
        QCOMPARE(std::vector<float>(gotLeft.begin() + start, gotLeft.end()), expectedLeft);
        QCOMPARE(std::vector<float>(gotRight.begin() + start, gotRight.end()), expectedRight);
    }

    void aDecodedWavFileArrivesBitForBit()
    {
        const auto left = TestAudio::noise(2500, 8);
        const auto right = TestAudio::noise(2500, 9);
        QTemporaryDir dir;
        const QString path = dir.filePath("stereo.wav");
        // A 32-bit float WAV, so decoding is lossless and the exact comparison covers the load
        // path too.
        QVERIFY(TestWav::write(path, std::vector<std::vector<float>>{left, right}, 44100, TestWav::Encoding::Float32));
        AudioFile<float> decoded;
        QVERIFY(decoded.load(path.toStdString()));

        worker->setVolumeLevel(100);
        recorder->record();
        QVERIFY(recorder->waitForRecordedFrames(512)); // silence first
        worker->setAudioFile(decoded);
        // Waits for 6000 frames beyond those already recorded, since the count includes the
        // silence.
        QVERIFY(recorder->waitForRecordedFrames(recorder->recordedFrames() + 6000));
        const auto got = recorder->recordings();
        const std::vector<float>& gotLeft = got[0];
        const std::vector<float>& gotRight = got[1];
        const long long start = TestAudio::firstNonZero(gotLeft);
        QVERIFY(start > 0);
        std::vector<float> expectedLeft, expectedRight;
        expectedPlayback(left, right, gotLeft.size() - start, 1.0f, nullptr, expectedLeft, expectedRight);
        QCOMPARE(std::vector<float>(gotLeft.begin() + start, gotLeft.end()), expectedLeft);
        QCOMPARE(std::vector<float>(gotRight.begin() + start, gotRight.end()), expectedRight);
    }

    void aNewFileRestartsAtFrameZero()
    {
        worker->setVolumeLevel(100);
        // 5000 frames each, longer than either gets to play before being replaced, so neither
        // loops and the std::equal ranges below stay within a and b.
        const auto a = TestAudio::noise(5000, 3);
        const auto b = TestAudio::noise(5000, 4);
        recorder->record();
        QVERIFY(recorder->waitForRecordedFrames(512)); // silence first
        worker->setAudioFile(TestAudio::audioFile({a, a}));
        QVERIFY(recorder->waitForRecordedFrames(3000));
        worker->setAudioFile(TestAudio::audioFile({b, b}));
        QVERIFY(recorder->waitForRecordedFrames(recorder->recordedFrames() + 2000));
        // Sending the same content again must still restart it, seen as a second match of b.
        worker->setAudioFile(TestAudio::audioFile({b, b})); // the same file again
        QVERIFY(recorder->waitForRecordedFrames(recorder->recordedFrames() + 2000));

        const std::vector<float> got = recorder->recording(0);
        const long long startA = TestAudio::find(got, a);
        // Each search starts just past the previous match, so againB is the restart and not the
        // first b.
        const long long startB = TestAudio::find(got, b, 64, startA + 1);
        const long long againB = TestAudio::find(got, b, 64, startB + 1);
        QVERIFY(startA >= 0 && startB > startA && againB > startB);
        QCOMPARE(startB % period, 0);
        QCOMPARE(againB % period, 0);
        // Each played without a gap until the next took over.
        QVERIFY(std::equal(got.begin() + startA, got.begin() + startB, a.begin()));
        QVERIFY(std::equal(got.begin() + startB, got.begin() + againB, b.begin()));
    }

    void filterTypeSetWhileStoppedIsForgotten()
    {
        // A filter type is set while the engine is stopped; the expected output below uses a high
        // shelf at 10000 with gain 12, so after the restart the engine plays with those settings
        // instead.
        worker->stopJackServer();
        worker->setActiveFilterType(FilterType::LowShelf);
        worker->startJackServer();
        // Only output0 is reconnected after the restart, and only that channel is compared.
        QVERIFY(recorder->connectPorts(enginePort("output0"), recorder->inputPortName(0)));
        worker->setVolumeLevel(100);
        worker->setIsPlayingModified(true);
        recorder->record();
        QVERIFY(recorder->waitForRecordedFrames(512)); // silence first
        const auto left = TestAudio::noise(2000, 5);
        worker->setAudioFile(TestAudio::audioFile({left, left}));
        QVERIFY(recorder->waitForRecordedFrames(4000));

        const std::vector<float> got = recorder->recording(0);
        const long long start = TestAudio::firstNonZero(got);
        QVERIFY(start >= 0);
        ShelfFilter initial(44100, 10000, 12, FilterType::HighShelf);
        std::vector<float> expectedLeft, expectedRight;
        // The same noise on both channels, with one filter fed each sample twice per frame, as in
        // expectedPlayback.
        expectedPlayback(left, left, got.size() - start, 1.0f, &initial, expectedLeft, expectedRight);
        QCOMPARE(std::vector<float>(got.begin() + start, got.end()), expectedLeft);
    }

    void liveInputComesBack_data()
    {
        QTest::addColumn<bool>("modified");
        QTest::newRow("reference") << false;
        QTest::newRow("modified") << true;
    }
    void liveInputComesBack()
    {
        QFETCH(bool, modified);
        // The feeder plays into the engine; one recorder takes what the engine
        // got and what it made of it, in the same periods.
        JackTestClient feeder("feeder", 0, 2);
        // A feeder with no inputs and two outputs, given two different noise signals.
        feeder.setSignal({TestAudio::noise(10000, 6), TestAudio::noise(10000, 7)}, true);
        QVERIFY(feeder.activate());
        // Inputs 0 and 1 record what the feeder sends, and inputs 2 and 3 record the engine's
        // outputs.
        JackTestClient both("both", 4, 0);
        QVERIFY(both.activate());
        for (int k = 0; k < 2; ++k) {
            const QString engineIn = enginePort(k == 0 ? "input0" : "input1");
            const QString engineOut = enginePort(k == 0 ? "output0" : "output1");
            QVERIFY(feeder.connectPorts(feeder.outputPortName(k), engineIn));
            QVERIFY(both.connectPorts(feeder.outputPortName(k), both.inputPortName(k)));
            QVERIFY(both.connectPorts(engineOut, both.inputPortName(2 + k)));
        }

        worker->setAudioSource(SourceType::JackInput);
        // Volume 70 is expected as a gain of 0.7.
        worker->setVolumeLevel(70);
        worker->setIsPlayingModified(modified);
        worker->setFilterConfig(3000, -6); // a fresh filter that sees only silence until the feeder plays
        // Lets a few periods pass so these settings are in place before recording begins.
        QVERIFY(both.waitForPeriods(3));
        both.record();
        QVERIFY(both.waitForRecordedFrames(512)); // silence first
        feeder.play();
        QVERIFY(both.waitForRecordedFrames(8192));

        const auto got = both.recordings();
        const std::vector<float>& in0 = got[0];
        const std::vector<float>& in1 = got[1];
        const std::vector<float>& out0 = got[2];
        const std::vector<float>& out1 = got[3];
        // Rounded down to whole periods, e.g. 8300 frames gives 8192, that is 32 periods.
        const std::size_t frames = in0.size() / period * period;
        QVERIFY(TestAudio::firstNonZero(in0) > 0);

        // A high shelf, since no filter type is set in this test. Here the filter gets a whole
        // period of channel 0, then the same period of channel 1, which differs from the per-frame
        // interleaving that expectedPlayback uses for file playback.
        ShelfFilter filter(44100, 3000, -6, FilterType::HighShelf);
        // Computed as a float product so the exact comparison sees the same gain value.
        const float volume = 70 * 0.01f;
        std::vector<float> expected0(frames), expected1(frames);
        for (std::size_t p = 0; p < frames; p += period) {
            for (std::size_t i = p; i < p + period; ++i)
                expected0[i] = (modified ? filter.process_sample(in0[i]) : in0[i]) * volume;
            for (std::size_t i = p; i < p + period; ++i)
                expected1[i] = (modified ? filter.process_sample(in1[i]) : in1[i]) * volume;
        }
        // Output is compared from frame 0 against input of the same frame, so the engine's output
        // must come in the same period as its input.
        QCOMPARE(std::vector<float>(out0.begin(), out0.begin() + frames), expected0);
        QCOMPARE(std::vector<float>(out1.begin(), out1.begin() + frames), expected1);
    }

private:
    // The server lives for the whole test case; the worker and recorder are rebuilt for each test.
    PrivateJackServer server;
    std::unique_ptr<JackWorker> worker;
    std::unique_ptr<JackTestClient> recorder;
};

QTEST_GUILESS_MAIN(TestAudioEndToEnd)
#include "tst_audioendtoend.moc"
