// What a running engine really plays, recorded by a second JACK client on a
// private server: files bit for bit, filtered channel by channel at the
// shelf frequency in Hz, looped and restarted, and live input fed in by a
// third client.
#include "audio/engine/jackworker.h"
#include "audio/engine/playableaudio.h"
#include "dsp/shelffilter.h"
#include "jacktestclient.h"
#include "privatejackserver.h"
#include "testaudio.h"
#include "testwav.h"
#include "workerstart.h"

#include <QtTest>

#include <algorithm>
#include <atomic>
#include <optional>
#include <random>
#include <thread>

#include <cmath>

namespace {

constexpr unsigned int period = 256;
constexpr double pi = 3.141592653589793;

QString enginePort(const char* shortName)
{
    return QStringLiteral("JACK External Client:") + shortName;
}

// `frames` frames of the stereo file from frame 0, looped, as played at
// `volume`; through a filter per channel when given (copies of `filter`).
void expectedPlayback(const std::vector<float>& left, const std::vector<float>& right, std::size_t frames,
                      float volume, const ShelfFilter* filter, std::vector<float>& outLeft,
                      std::vector<float>& outRight)
{
    std::optional<ShelfFilter> leftFilter, rightFilter;
    if (filter) {
        leftFilter.emplace(*filter);
        rightFilter.emplace(*filter);
    }
    for (std::size_t i = 0; i < frames; ++i) {
        const float l = left[i % left.size()];
        const float r = right[i % left.size()];
        outLeft.push_back((leftFilter ? leftFilter->process_sample(l) : l) * volume);
        outRight.push_back((rightFilter ? rightFilter->process_sample(r) : r) * volume);
    }
}

// The shelf of the audio EQ cookbook (slope 1), written out here on its own
// so that the engine is measured against something it does not share.
class CookbookShelf {
public:
    CookbookShelf(double rate, double hz, double gainDb, FilterType type)
    {
        const double A = std::pow(10.0, gainDb / 40.0);
        const double w0 = 2.0 * pi * hz / rate;
        const double c = std::cos(w0);
        const double twoSqrtAAlpha = 2.0 * std::sqrt(A) * std::sin(w0) / 2.0 * std::sqrt(2.0);
        const double s = type == FilterType::LowShelf ? -1.0 : 1.0; // the low shelf mirrors the signs
        double a0 = (A + 1) - s * (A - 1) * c + twoSqrtAAlpha;
        b0 = A * ((A + 1) + s * (A - 1) * c + twoSqrtAAlpha) / a0;
        b1 = -2.0 * s * A * ((A - 1) + s * (A + 1) * c) / a0;
        b2 = A * ((A + 1) + s * (A - 1) * c - twoSqrtAAlpha) / a0;
        a1 = 2.0 * s * ((A - 1) - s * (A + 1) * c) / a0;
        a2 = ((A + 1) - s * (A - 1) * c - twoSqrtAAlpha) / a0;
    }
    std::vector<double> run(const std::vector<float>& in)
    {
        std::vector<double> out;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (const float sample : in) {
            const double x = sample;
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1, x1 = x, y2 = y1, y1 = y;
            out.push_back(y);
        }
        return out;
    }

private:
    double b0, b1, b2, a1, a2;
};

std::vector<float> sine(double hz, double rate, std::size_t frames, float amplitude)
{
    std::vector<float> samples(frames);
    for (std::size_t n = 0; n < frames; ++n)
        samples[n] = amplitude * static_cast<float>(std::sin(2.0 * pi * hz * n / rate + 1.0));
    return samples;
}

float largestDifference(const std::vector<float>& got, const std::vector<double>& expected)
{
    float largest = 0.0f;
    for (std::size_t i = 0; i < got.size() && i < expected.size(); ++i)
        largest = std::max(largest, std::abs(got[i] - static_cast<float>(expected[i])));
    return largest;
}

} // namespace

class TestAudioEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(server.start(), qPrintable(server.log()));
        server.makeDefault();
    }

    void init()
    {
        worker = std::make_unique<JackWorker>();
        QSignalSpy status(worker.get(), &JackWorker::jackEngineStatus);
        QVERIFY(WorkerStart::untilRunning(*worker));
        QCOMPARE(status.count(), 2);
        QCOMPARE(status.at(1).at(0).toString(), QString("Running"));
        recorder = std::make_unique<JackTestClient>("recorder", 2, 0);
        QVERIFY(recorder->activate());
        QVERIFY(recorder->connectPorts(enginePort("output0"), recorder->inputPortName(0)));
        QVERIFY(recorder->connectPorts(enginePort("output1"), recorder->inputPortName(1)));
    }

    void cleanup()
    {
        recorder.reset();
        if (worker)
            worker->stopEngine();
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
        worker->setFilterConfig(2000, 5);
        worker->setIsPlayingModified(modified);
        recorder->record();
        QVERIFY(recorder->waitForRecordedFrames(512)); // silence first
        const auto left = TestAudio::noise(3000, 1);
        const auto right = TestAudio::noise(3000, 2);
        worker->playFromStart(TestAudio::playable({left, right}), modified);
        QVERIFY(recorder->waitForRecordedFrames(12000));

        const auto got = recorder->recordings();
        const std::vector<float>& gotLeft = got[0];
        const std::vector<float>& gotRight = got[1];
        const long long start = TestAudio::firstNonZero(gotLeft);
        QVERIFY(start > 0);
        QCOMPARE(start % period, 0); // from the start of a period, at frame 0
        const std::size_t played = gotLeft.size() - start;
        QVERIFY(played > 2 * left.size()); // looped at least twice

        ShelfFilter filter(44100, 2000, 5, type);
        std::vector<float> expectedLeft, expectedRight;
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
        QVERIFY(TestWav::write(path, std::vector<std::vector<float>>{left, right}, 44100, TestWav::Encoding::Float32));
        AudioFile<float> decoded;
        QVERIFY(decoded.load(path.toStdString()));

        worker->setVolumeLevel(100);
        recorder->record();
        QVERIFY(recorder->waitForRecordedFrames(512)); // silence first
        worker->playFromStart(std::make_shared<const PlayableAudio>(std::move(decoded)), false);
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
        const auto a = TestAudio::noise(5000, 3);
        const auto b = TestAudio::noise(5000, 4);
        recorder->record();
        QVERIFY(recorder->waitForRecordedFrames(512)); // silence first
        worker->playFromStart(TestAudio::playable({a, a}), false);
        QVERIFY(recorder->waitForRecordedFrames(3000));
        worker->playFromStart(TestAudio::playable({b, b}), false);
        QVERIFY(recorder->waitForRecordedFrames(recorder->recordedFrames() + 2000));
        worker->playFromStart(TestAudio::playable({b, b}), false); // the same file again
        QVERIFY(recorder->waitForRecordedFrames(recorder->recordedFrames() + 2000));

        const std::vector<float> got = recorder->recording(0);
        const long long startA = TestAudio::find(got, a);
        const long long startB = TestAudio::find(got, b, 64, startA + 1);
        const long long againB = TestAudio::find(got, b, 64, startB + 1);
        QVERIFY(startA >= 0 && startB > startA && againB > startB);
        QCOMPARE(startB % period, 0);
        QCOMPARE(againB % period, 0);
        // Each played without a gap until the next took over.
        QVERIFY(std::equal(got.begin() + startA, got.begin() + startB, a.begin()));
        QVERIFY(std::equal(got.begin() + startB, got.begin() + againB, b.begin()));
    }

    // The settings given while stopped, and those given while the engine
    // connects, are the ones it plays with: volume, filter type and
    // setting, loop range and match gain.
    void settingsGivenBeforeItRunsApply_data()
    {
        QTest::addColumn<bool>("whileConnecting");
        QTest::newRow("while stopped") << false;
        QTest::newRow("while connecting") << true;
    }
    void settingsGivenBeforeItRunsApply()
    {
        QFETCH(bool, whileConnecting);
        constexpr std::size_t rangeStart = 1000;
        constexpr std::size_t length = 2000;
        constexpr double gainDb = -4.5;
        worker->stopEngine();
        if (whileConnecting) {
            worker->startEngine();
            QVERIFY(worker->isConnecting());
        }
        worker->setVolumeLevel(100);
        worker->setActiveFilterType(FilterType::LowShelf);
        worker->setFilterConfig(3000, 6);
        worker->setLoopRange(rangeStart, rangeStart + length);
        worker->setModifiedGainDb(gainDb);
        if (whileConnecting)
            QVERIFY(QTest::qWaitFor([this] { return !worker->isConnecting(); }, 10000));
        else
            QVERIFY(WorkerStart::untilRunning(*worker));
        QVERIFY(worker->isAudioEngineRunning());
        QVERIFY(recorder->connectPorts(enginePort("output0"), recorder->inputPortName(0)));
        worker->setIsPlayingModified(true);
        recorder->record();
        QVERIFY(recorder->waitForRecordedFrames(512)); // silence first
        const auto file = TestAudio::noise(4000, 5);
        worker->playFromStart(TestAudio::playable({file, file}), true);
        QVERIFY(recorder->waitForRecordedFrames(recorder->recordedFrames() + 3 * length));

        const std::vector<float> got = recorder->recording(0);
        const long long start = TestAudio::firstNonZero(got);
        QVERIFY(start > 0);
        const float gain = static_cast<float>(std::pow(10.0, gainDb / 20.0));
        ShelfFilter filter(44100, 3000, 6, FilterType::LowShelf);
        std::vector<float> expected;
        for (std::size_t i = start; i < got.size(); ++i)
            expected.push_back(filter.process_sample(file[rangeStart + (i - start) % length]) * gain * 1.0f);
        QCOMPARE(std::vector<float>(got.begin() + start, got.end()), expected);
    }

    // Set while stopped, kept for the next start: a loop range and the match
    // gain. The recording repeats exactly the range's frames, the modified
    // ones times the gain; a seamless switch to reference then continues at
    // the same frame after a fade no longer than the crossfade, without a
    // step larger than the signal's own.
    void loopRangeAndMatchGainThenASeamlessSwitch()
    {
        constexpr std::size_t rangeStart = 1000;
        constexpr std::size_t rangeEnd = 4000;
        constexpr std::size_t length = rangeEnd - rangeStart;
        constexpr double gainDb = -4.5;
        worker->stopEngine();
        worker->setLoopRange(rangeStart, rangeEnd);
        worker->setModifiedGainDb(gainDb);
        QVERIFY(WorkerStart::untilRunning(*worker));
        QVERIFY(recorder->connectPorts(enginePort("output0"), recorder->inputPortName(0)));
        QCOMPARE(worker->playbackSampleRate(), 0);
        worker->setVolumeLevel(100);
        worker->setFilterConfig(3000, 6);
        recorder->record();
        QVERIFY(recorder->waitForRecordedFrames(512)); // silence first
        const auto file = sine(441, 44100, 6000, 0.3f); // whole cycles in the range: no step at its wrap
        const SharedAudio audio = std::make_shared<const PlayableAudio>(std::vector<std::vector<float>>{file, file}, 44100);
        worker->playFromStart(audio, true);
        QCOMPARE(worker->playbackSampleRate(), 44100);
        QVERIFY(recorder->waitForRecordedFrames(recorder->recordedFrames() + 3 * length));
        worker->playKeepingPosition(audio, false);
        QVERIFY(recorder->waitForRecordedFrames(recorder->recordedFrames() + 2 * length));
        const std::size_t position = worker->playbackPosition();
        QVERIFY(position >= rangeStart && position < rangeEnd);

        const std::vector<float> got = recorder->recording(0);
        const long long start = TestAudio::firstNonZero(got);
        QVERIFY(start > 0);
        const float gain = static_cast<float>(std::pow(10.0, gainDb / 20.0));
        ShelfFilter filter(44100, 3000, 6, FilterType::HighShelf);
        std::size_t modifiedUntil = start;
        std::size_t referenceFrom = got.size();
        for (std::size_t i = start; i < got.size(); ++i) {
            const float sample = file[rangeStart + (i - start) % length];
            if (got[i] == filter.process_sample(sample) * gain * 1.0f && modifiedUntil == i)
                ++modifiedUntil;
            if (got[i] != sample)
                referenceFrom = got.size();
            else if (referenceFrom == got.size())
                referenceFrom = i;
        }
        // Played the modified range more than twice over, then the fade, then
        // the reference at the very frames that had come next.
        QVERIFY2(modifiedUntil - start > 2 * length, qPrintable(QString::number(modifiedUntil - start)));
        QVERIFY(referenceFrom < got.size() - length);
        QVERIFY2(referenceFrom - modifiedUntil <= 441, qPrintable(QString::number(referenceFrom - modifiedUntil)));
        const auto largestStep = [&got](std::size_t from, std::size_t to) {
            float largest = 0.0f;
            for (std::size_t i = from + 1; i < to; ++i)
                largest = std::max(largest, std::abs(got[i] - got[i - 1]));
            return largest;
        };
        // cos·r + sin·m of two tones nearly in phase swells smoothly up to
        // their hypotenuse, never more; a click would jump far beyond it.
        const float modifiedStep = largestStep(start, modifiedUntil);
        const float referenceStep = largestStep(referenceFrom, got.size());
        const float step = largestStep(start, got.size());
        QVERIFY2(step <= std::hypot(modifiedStep, referenceStep) * 1.02f,
                 qPrintable(QString("%1 > %2, %3").arg(step).arg(modifiedStep).arg(referenceStep)));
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
        worker->setAudioSource(SourceType::JackInput);
        worker->setVolumeLevel(70);
        worker->setIsPlayingModified(modified);
        worker->setFilterConfig(3000, -6); // a fresh filter that sees only silence until the feeder plays
        std::vector<std::vector<float>> got;
        QVERIFY(recordLiveInput({TestAudio::noise(10000, 6), TestAudio::noise(10000, 7)}, 8192, got));

        const std::vector<float>& in0 = got[0];
        const std::vector<float>& in1 = got[1];
        const std::vector<float>& out0 = got[2];
        const std::vector<float>& out1 = got[3];
        const std::size_t frames = in0.size() / period * period;
        QVERIFY(TestAudio::firstNonZero(in0) > 0);

        ShelfFilter filter(44100, 3000, -6, FilterType::HighShelf);
        ShelfFilter rightFilter = filter;
        const float volume = 70 * 0.01f;
        std::vector<float> expected0(frames), expected1(frames);
        for (std::size_t i = 0; i < frames; ++i) {
            expected0[i] = (modified ? filter.process_sample(in0[i]) : in0[i]) * volume;
            expected1[i] = (modified ? rightFilter.process_sample(in1[i]) : in1[i]) * volume;
        }
        QCOMPARE(std::vector<float>(out0.begin(), out0.begin() + frames), expected0);
        QCOMPARE(std::vector<float>(out1.begin(), out1.begin() + frames), expected1);
    }

    // Left and right each through a filter of its own: the file,
    // a tone on the left and silence on the right, must keep the right
    // silent; and two different signals must each come out as the
    // independent reference filters them.
    void eachChannelHasAFilterOfItsOwn_data()
    {
        QTest::addColumn<bool>("liveInput");
        QTest::addColumn<bool>("rightSilent");
        QTest::newRow("file, channels differ") << false << false;
        QTest::newRow("file, tone left, right silent") << false << true;
        QTest::newRow("live input, channels differ") << true << false;
        QTest::newRow("live input, tone left, right silent") << true << true;
    }
    void eachChannelHasAFilterOfItsOwn()
    {
        QFETCH(bool, liveInput);
        QFETCH(bool, rightSilent);
        constexpr std::size_t frames = 4410;
        const std::vector<float> left = rightSilent ? sine(10000, 44100, frames, 0.5f) : TestAudio::noise(frames, 31);
        const std::vector<float> right = rightSilent ? std::vector<float>(frames, 0.0f) : TestAudio::noise(frames, 32);
        worker->setVolumeLevel(100);
        worker->setActiveFilterType(FilterType::HighShelf);
        worker->setFilterConfig(10000, 12);

        std::vector<float> in[2], out[2];
        if (liveInput) {
            worker->setAudioSource(SourceType::JackInput);
            worker->setIsPlayingModified(true);
            std::vector<std::vector<float>> got;
            QVERIFY(recordLiveInput({left, right}, 3 * frames, got));
            for (int k = 0; k < 2; ++k) {
                in[k] = got[k];
                out[k] = got[2 + k];
            }
        } else {
            recorder->record();
            QVERIFY(recorder->waitForRecordedFrames(512)); // silence first
            worker->playFromStart(std::make_shared<const PlayableAudio>(std::vector<std::vector<float>>{left, right}, 44100),
                                  true);
            QVERIFY(recorder->waitForRecordedFrames(4 * frames));
            const auto got = recorder->recordings();
            const long long start = TestAudio::firstNonZero(got[0]);
            QVERIFY(start > 0);
            QCOMPARE(start % period, 0);
            for (int k = 0; k < 2; ++k) {
                // Silence before the request, then the file from frame 0, looped.
                in[k] = std::vector<float>(start, 0.0f);
                for (std::size_t i = 0; in[k].size() < got[k].size(); ++i)
                    in[k].push_back((k == 0 ? left : right)[i % frames]);
                out[k] = got[k];
            }
        }

        QVERIFY(TestAudio::firstNonZero(in[0]) >= 0);
        for (int k = 0; k < 2; ++k) {
            const std::vector<double> expected = CookbookShelf(44100, 10000, 12, FilterType::HighShelf).run(in[k]);
            const float difference = largestDifference(out[k], expected);
            QVERIFY2(difference < 1e-6f, qPrintable(QString("channel %1 differs by %2").arg(k).arg(difference)));
        }
        if (rightSilent)
            QCOMPARE(TestAudio::firstNonZero(out[1]), -1LL);
    }

    // A tone at the shelf frequency comes out boosted or cut by half the
    // gain, whatever rate the server runs at.
    void aToneAtTheShelfFrequencyGetsHalfTheGain_data()
    {
        QTest::addColumn<int>("rate");
        QTest::newRow("44100 Hz") << 44100;
        QTest::newRow("48000 Hz") << 48000;
    }
    void aToneAtTheShelfFrequencyGetsHalfTheGain()
    {
        QFETCH(int, rate);
        cleanup(); // libjack talks to one server at a time
        PrivateJackServer own(256, 2, 2, rate);
        QVERIFY2(own.start(), qPrintable(own.log()));
        own.makeDefault();
        JackWorker engineWorker;
        QVERIFY(WorkerStart::untilRunning(engineWorker));
        QCOMPARE(engineWorker.serverSampleRate(), rate);
        JackTestClient listener("listener", 1, 0);
        QVERIFY(listener.activate());
        QVERIFY(listener.connectPorts(enginePort("output0"), listener.inputPortName(0)));
        listener.record();
        engineWorker.setVolumeLevel(100);

        struct Setting {
            FilterType type;
            int hz;
            double gain;
        };
        const Setting settings[] = {{FilterType::HighShelf, 10000, 12.0},
                                    {FilterType::LowShelf, 10000, 12.0},
                                    {FilterType::HighShelf, 1000, -6.0},
                                    {FilterType::LowShelf, 250, 9.5}};
        constexpr float amplitude = 0.25f;
        constexpr std::size_t settle = 8192, measured = 16384;
        for (const Setting& setting : settings) {
            engineWorker.setActiveFilterType(setting.type);
            engineWorker.setFilterConfig(setting.hz, setting.gain);
            const std::vector<float> tone = sine(setting.hz, rate, rate, amplitude); // a whole number of cycles
            engineWorker.playFromStart(
                std::make_shared<const PlayableAudio>(std::vector<std::vector<float>>{tone, tone}, rate), true);
            const std::size_t mark = listener.recordedFrames();
            QVERIFY(listener.waitForRecordedFrames(mark + settle + measured));
            const std::vector<float> got = listener.recording(0);
            // Periods in which a busy machine kept the engine from running
            // stay silent; the tone's level is in the others.
            double sumOfSquares = 0.0;
            std::size_t counted = 0;
            for (std::size_t p = mark + settle; p + period <= mark + settle + measured; p += period) {
                const std::vector<float> block(got.begin() + p, got.begin() + p + period);
                if (TestAudio::firstNonZero(block) < 0)
                    continue;
                for (const float s : block)
                    sumOfSquares += double(s) * s;
                counted += period;
            }
            QVERIFY(counted >= measured / 2);
            const double db = 20.0 * std::log10(std::sqrt(2.0 * sumOfSquares / counted) / amplitude);
            QVERIFY2(std::abs(db - setting.gain / 2.0) <= 0.1,
                     qPrintable(QString("%1 shelf at %2 Hz, %3 dB: %4 dB at the shelf frequency")
                                    .arg(setting.type == FilterType::LowShelf ? "low" : "high")
                                    .arg(setting.hz)
                                    .arg(setting.gain)
                                    .arg(db)));
        }
    }

    // One press, one switch: the track type and the restart of a request
    // take effect in the same period, also when the GUI thread is preempted
    // halfway through a press. The file is a ramp that tells its position
    // (frame p holds p / 2^20); the modified track, a low shelf of +20 dB
    // far above the ramp's content, is the ramp ten times steeper. So every
    // recorded period shows its track type (slope) and where it starts; the
    // type may change only where the file starts again at frame 0.
    void aPlayRequestSwitchesTrackAndRestartsInOnePeriod()
    {
        constexpr std::size_t frames = std::size_t(1) << 18;
        constexpr double step = 1.0 / (1 << 20);
        std::vector<float> ramp(frames);
        for (std::size_t i = 0; i < frames; ++i)
            ramp[i] = static_cast<float>(i * step);
        const SharedAudio audio = std::make_shared<const PlayableAudio>(std::vector<std::vector<float>>{ramp, ramp}, 44100);
        worker->setVolumeLevel(100);
        worker->setActiveFilterType(FilterType::LowShelf);
        worker->setFilterConfig(8000, 20);
        recorder->record();
        QVERIFY(recorder->waitForRecordedFrames(512));

        // Busy threads on every core, so that the scheduler preempts the
        // presses at random points.
        std::atomic<bool> busy{true};
        std::vector<std::thread> load;
        for (unsigned int i = 0; i < 2 * std::max(1u, std::thread::hardware_concurrency()); ++i)
            load.emplace_back([&busy] {
                volatile double x = 1.0;
                while (busy.load(std::memory_order_relaxed))
                    x = x * 1.0000001 + 1e-9;
            });
        std::mt19937 random(5);
        constexpr int requests = 200;
        for (int i = 0; i < requests; ++i) {
            worker->playFromStart(audio, i % 2 == 0);
            QTest::qWait(std::uniform_int_distribution<int>(0, 12)(random));
        }
        QTest::qWait(50);
        busy = false;
        for (std::thread& thread : load)
            thread.join();

        enum class Track { None, Reference, Modified };
        const std::vector<float> got = recorder->recording(0);
        int restarts = 0;
        int checked = 0;
        Track previous = Track::None;
        for (std::size_t p = 0; p + period <= got.size(); p += period) {
            const float* y = got.data() + p;
            if (std::all_of(y, y + period, [](float s) { return s == 0.0f; })) {
                previous = Track::None; // not played (before the first request, or the engine did not run)
                continue;
            }
            // Slope over the second half, where the filter's transient of a restart has died away.
            const double slope = (double(y[period - 1]) - y[period / 2]) / (period / 2 - 1) / step;
            QVERIFY2((slope > 0.9 && slope < 1.1) || (slope > 9.0 && slope < 11.0),
                     qPrintable(QString("period at %1 has slope %2: a track switch within it").arg(p).arg(slope)));
            const Track track = slope < 5.0 ? Track::Reference : Track::Modified;
            // Where the period starts in the file, back from its end (the
            // shelf delays the ramp by under two frames).
            const double gain = track == Track::Modified ? 10.0 : 1.0;
            const double start = y[period - 1] / step / gain - (period - 1);
            const bool restarted = std::abs(start) < 4.0;
            if (previous != Track::None && previous != track)
                QVERIFY2(restarted, qPrintable(QString("period at %1 switches the track at file frame %2")
                                                   .arg(p)
                                                   .arg(start)));
            restarts += restarted;
            ++checked;
            previous = track;
        }
        QVERIFY2(restarts >= requests / 4, qPrintable(QString::number(restarts)));
        QVERIFY(checked > restarts);
    }

private:
    // A feeder plays `signal` (looped) into the engine's inputs; one recorder
    // takes what the engine got (channels 0, 1) and what it made of it (2, 3)
    // in the same periods, from silence before the feeder starts on.
    bool recordLiveInput(const std::vector<std::vector<float>>& signal, std::size_t frames,
                         std::vector<std::vector<float>>& got)
    {
        JackTestClient feeder("feeder", 0, 2);
        feeder.setSignal(signal, true);
        JackTestClient both("both", 4, 0);
        if (!feeder.activate() || !both.activate())
            return false;
        for (int k = 0; k < 2; ++k) {
            if (!feeder.connectPorts(feeder.outputPortName(k), enginePort(k == 0 ? "input0" : "input1"))
                || !both.connectPorts(feeder.outputPortName(k), both.inputPortName(k))
                || !both.connectPorts(enginePort(k == 0 ? "output0" : "output1"), both.inputPortName(2 + k)))
                return false;
        }
        if (!both.waitForPeriods(3))
            return false;
        both.record();
        if (!both.waitForRecordedFrames(512)) // silence first
            return false;
        feeder.play();
        if (!both.waitForRecordedFrames(frames))
            return false;
        got = both.recordings();
        return true;
    }

    PrivateJackServer server;
    std::unique_ptr<JackWorker> worker;
    std::unique_ptr<JackTestClient> recorder;
};

QTEST_GUILESS_MAIN(TestAudioEndToEnd)
#include "tst_audioendtoend.moc"
