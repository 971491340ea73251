// The engine's callback, driven period by period from the test on a client
// that is open but not activated: file and live input, reference and
// modified, volume, looping, restarts, and the hand-over of files and filters.
#include "audio/engine/jackclientaudioengine.h"
#include "dsp/shelffilter.h"
#include "testaudio.h"

#include <QtTest>

#include <cmath>
#include <functional>

namespace {

// run fills every output buffer with this value before each callback, so any sample the callback
// leaves unwritten shows up as 9.0 instead of a zero that would pass the silence checks.
constexpr float garbage = 9.0f; // what JACK's output buffers may hold from before

// Both output channels of every period run, appended back to back, so index i is frame i counted
// from the first period of that run.
struct Output {
    std::vector<float> left;
    std::vector<float> right;
};

// Runs `periods` periods of `frames` frames. `inputs` (per channel, all
// periods back to back) feed the input buffers when given.
Output run(JackClientAudioEngine& engine, unsigned int periods, unsigned int frames = 256,
           const std::vector<std::vector<float>>& inputs = {})
{
    // The out and in pointer vectors are built once; the storage vectors never resize, so the
    // pointers stay valid for every period.
    Output output;
    std::vector<std::vector<float>> outStorage(2, std::vector<float>(frames));
    std::vector<float*> out{outStorage[0].data(), outStorage[1].data()};
    // With no inputs given, `in` stays empty and the callback sees no input buffers at all, which
    // the live-input silence row relies on.
    std::vector<std::vector<float>> inStorage(inputs.size(), std::vector<float>(frames));
    std::vector<float*> in;
    for (auto& channel : inStorage)
        in.push_back(channel.data());
    for (unsigned int p = 0; p < periods; ++p) {
        for (std::size_t k = 0; k < inputs.size(); ++k)
            std::copy_n(inputs[k].begin() + p * frames, frames, inStorage[k].begin());
        for (auto& channel : outStorage)
            std::fill(channel.begin(), channel.end(), garbage);
        // A non-zero return aborts the whole test binary rather than failing a single test.
        if (engine.audioCallback(frames, in, out) != 0)
            qFatal("audioCallback returned non-zero");
        output.left.insert(output.left.end(), outStorage[0].begin(), outStorage[0].end());
        output.right.insert(output.right.end(), outStorage[1].begin(), outStorage[1].end());
    }
    return output;
}

struct FilterSettings {
    int frequency;
    double gain;
    FilterType type;
};

// The file as the engine must play it, `frames` frames from frame 0, looped;
// modified through a filter of its own per channel, at the shared server's rate.
Output expectedFromFile(const std::vector<float>& left, const std::vector<float>& right,
                        std::size_t frames, float volume, const FilterSettings* modified)
{
    // When modified is null, these settings only construct filters that are never used; the
    // reference path is the plain file times volume.
    const FilterSettings s = modified ? *modified : FilterSettings{1000, 0.0, FilterType::HighShelf};
    ShelfFilter leftFilter(44100, s.frequency, s.gain, s.type);
    ShelfFilter rightFilter(44100, s.frequency, s.gain, s.type);
    Output expected;
    for (std::size_t i = 0; i < frames; ++i) {
        // Plays the file looped from frame 0; for example, with 1000 frames, i = 1023 reads frame
        // 23.
        const float l = left[i % left.size()];
        // Right is indexed by left's length, so callers pass a right channel at least as long as
        // left; with unequal files they pass a shortened left.
        const float r = right[i % left.size()];
        if (modified) {
            // The filter runs on every frame across the loop wrap without a reset, so the engine
            // must keep its filter state across the wrap too; volume is applied after filtering.
            expected.left.push_back(leftFilter.process_sample(l) * volume);
            expected.right.push_back(rightFilter.process_sample(r) * volume);
        } else {
            expected.left.push_back(l * volume);
            expected.right.push_back(r * volume);
        }
    }
    return expected;
}

// Compares floats exactly, not within a tolerance; an empty vector counts as all equal.
bool allEqual(const std::vector<float>& samples, float value)
{
    return std::all_of(samples.begin(), samples.end(), [value](float s) { return s == value; });
}

SharedAudio stereo(const std::vector<float>& left, const std::vector<float>& right)
{
    // Two channels at 44100 Hz, the same rate the filters in these tests are built for.
    return std::make_shared<const PlayableAudio>(std::vector<std::vector<float>>{left, right}, 44100);
}

std::vector<float> slice(const std::vector<float>& samples, std::size_t from, std::size_t count)
{
    // There is no bounds check: from + count must not exceed samples.size().
    return std::vector<float>(samples.begin() + from, samples.begin() + from + count);
}

// The file filtered from its first frame on: what the modified track holds
// at each frame once the filter has settled.
std::vector<float> filtered(const std::vector<float>& samples, int frequency, double gain, FilterType type)
{
    // The filter starts from rest at the first sample, so this matches the engine only where its
    // filter also began from rest at that frame or has settled since.
    ShelfFilter filter(44100, frequency, gain, type);
    std::vector<float> out;
    for (const float sample : samples)
        out.push_back(filter.process_sample(sample));
    return out;
}

float largestStep(const std::vector<float>& samples, std::size_t from = 0)
{
    // Returns the largest absolute difference between neighbouring samples at or after `from`;
    // fewer than two samples give 0.
    float largest = 0.0f;
    for (std::size_t i = from + 1; i < samples.size(); ++i)
        largest = std::max(largest, std::abs(samples[i] - samples[i - 1]));
    return largest;
}

std::vector<float> sine(double hz, std::size_t frames, float amplitude)
{
    std::vector<float> samples(frames);
    // A tone at `hz` sampled at 44100 Hz; 440 Hz gives about 100 samples per cycle.
    for (std::size_t n = 0; n < frames; ++n)
        samples[n] = amplitude * static_cast<float>(std::sin(2.0 * 3.141592653589793 * hz * n / 44100.0));
    return samples;
}

} // namespace

using EngineSetup = std::function<void(JackClientAudioEngine&)>;
// Lets a QTest data column carry a setup lambda, so each row can configure the engine differently
// before the shared body runs.
Q_DECLARE_METATYPE(EngineSetup)

class TestJackClientAudioEngine : public QObject {
    Q_OBJECT
private slots:
    void newEngineHasItsInitialSettings()
    {
        JackClientAudioEngine engine;
        QCOMPARE(engine.inPorts(), 2u);
        QCOMPARE(engine.outPorts(), 2u);
        // The engine's ports exist before start(): output port index 1 is named with the
        // ":output1" suffix.
        QVERIFY(QString::fromStdString(engine.getOutputPortName(1)).endsWith(":output1"));
        QCOMPARE(engine.getState(), JackCpp::AudioIO::ClientState::Inactive);
        QCOMPARE(engine.getVolume(), 0.5f);
        QCOMPARE(engine.getFrequency(), 10000);
        QCOMPARE(engine.getGain(), 12.0);
        QCOMPARE(engine.getFilterSampleRate(), 44100); // the shared test server's
        QCOMPARE(engine.getFilterType(), FilterType::HighShelf);
        QCOMPARE(engine.getAudioSource(), SourceType::File);
        QVERIFY(!engine.isPlayingModified());
        QCOMPARE(engine.getPosition(), std::size_t(0));
    }

    // Every row leaves the engine with nothing playable: no file, a file with no samples or no
    // channels, a channel with no samples, or live input with no input buffers.
    void nothingToPlayWritesSilence_data()
    {
        QTest::addColumn<EngineSetup>("setup");
        QTest::addColumn<int>("inputs");
        QTest::newRow("fresh engine, silent inputs") << EngineSetup([](JackClientAudioEngine&) {}) << 2;
        QTest::newRow("stereo file without samples") << EngineSetup([](JackClientAudioEngine& e) {
            e.setAudioFile(TestAudio::audioFile({{}, {}}));
        }) << 2;
        QTest::newRow("file without channels") << EngineSetup([](JackClientAudioEngine& e) {
            e.setAudioFile(TestAudio::audioFile({}));
        }) << 2;
        QTest::newRow("right channel empty") << EngineSetup([](JackClientAudioEngine& e) {
            e.setAudioFile(TestAudio::audioFile({TestAudio::noise(300, 1), {}}));
        }) << 2;
        QTest::newRow("live input without input buffers") << EngineSetup([](JackClientAudioEngine& e) {
            e.setAudioSource(SourceType::JackInput);
        }) << 0;
    }
    void nothingToPlayWritesSilence()
    {
        QFETCH(EngineSetup, setup);
        QFETCH(int, inputs);
        JackClientAudioEngine engine;
        // Set before each row's setup so the modified path, with its filters, must also write
        // silence and not garbage.
        engine.setIsPlayingModified(true);
        setup(engine);
        // Two periods of 256 frames, so each given input channel is 512 zeros.
        const Output output = run(engine, 2, 256, std::vector<std::vector<float>>(inputs, std::vector<float>(512)));
        QVERIFY(allEqual(output.left, 0.0f));
        QVERIFY(allEqual(output.right, 0.0f));
        // With nothing playable the position never advances.
        QCOMPARE(engine.getPosition(), std::size_t(0));
        // A zero-frame period must still return 0 and append nothing.
        QCOMPARE(run(engine, 1, 0).left.size(), std::size_t(0)); // an empty period is fine too
    }

    // The volume level is a percentage: level 37 gives a factor of 0.37.
    void volumeScalesEverySample_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<float>("factor");
        QTest::newRow("0") << 0 << 0.0f;
        QTest::newRow("37") << 37 << 0.37f;
        QTest::newRow("99") << 99 << 0.99f;
        QTest::newRow("100") << 100 << 1.0f;
    }
    void volumeScalesEverySample()
    {
        QFETCH(int, level);
        QFETCH(float, factor);
        JackClientAudioEngine engine;
        engine.setVolumeLevel(level);
        QCOMPARE(engine.getVolume(), factor);
        const auto left = TestAudio::noise(512, 1);
        const auto right = TestAudio::noise(512, 2);
        engine.setAudioFile(TestAudio::audioFile({left, right}));
        const Output output = run(engine, 2);
        const Output expected = expectedFromFile(left, right, 512, engine.getVolume(), nullptr);
        QCOMPARE(output.left, expected.left);
        QCOMPARE(output.right, expected.right);
        // At level 0 every sample must be exactly zero, not just equal to noise times zero.
        if (level == 0)
            QVERIFY(allEqual(output.left, 0.0f) && allEqual(output.right, 0.0f));
    }

    void referenceLoopsTheFileBitForBit()
    {
        JackClientAudioEngine engine;
        engine.setVolumeLevel(100);
        const auto left = TestAudio::noise(1000, 3);
        const auto right = TestAudio::noise(1000, 4);
        engine.setAudioFile(TestAudio::audioFile({left, right}));
        const Output output = run(engine, 4);
        // 4 periods of 256 are 1024 frames over a 1000-frame file, so playback wrapped once and
        // stands at 1024 − 1000 = 24.
        QCOMPARE(engine.getPosition(), std::size_t(24));
        // Frame 1000 of the output is the first frame of the second pass.
        QCOMPARE(output.left[1000], left[0]);
        QCOMPARE(output.right[1023], right[23]);
        const Output expected = expectedFromFile(left, right, 1024, 1.0f, nullptr);
        QCOMPARE(output.left, expected.left);
        QCOMPARE(output.right, expected.right);
    }

    // Rows change frequency, gain and filter type in different orders; switching the type must
    // keep the frequency and gain already set.
    void modifiedFiltersEachChannelOnItsOwn_data()
    {
        QTest::addColumn<EngineSetup>("setup");
        QTest::addColumn<int>("frequency");
        QTest::addColumn<double>("gain");
        QTest::addColumn<FilterType>("type");
        QTest::newRow("initial filter") << EngineSetup([](JackClientAudioEngine&) {}) << 10000 << 12.0 << FilterType::HighShelf;
        QTest::newRow("2000 Hz, 5 dB") << EngineSetup([](JackClientAudioEngine& e) { e.setFilterConfig(2000, 5); })
                                       << 2000 << 5.0 << FilterType::HighShelf;
        QTest::newRow("then low shelf") << EngineSetup([](JackClientAudioEngine& e) {
            e.setFilterConfig(2000, 5);
            e.setActiveFilterType(FilterType::LowShelf);
        }) << 2000 << 5.0 << FilterType::LowShelf;
        QTest::newRow("low shelf, then high again, half a dB") << EngineSetup([](JackClientAudioEngine& e) {
            e.setActiveFilterType(FilterType::LowShelf);
            e.setFilterConfig(300, -9.5);
            e.setActiveFilterType(FilterType::HighShelf);
        }) << 300 << -9.5 << FilterType::HighShelf;
    }
    void modifiedFiltersEachChannelOnItsOwn()
    {
        QFETCH(EngineSetup, setup);
        QFETCH(int, frequency);
        QFETCH(double, gain);
        QFETCH(FilterType, type);
        JackClientAudioEngine engine;
        setup(engine);
        QCOMPARE(engine.getFrequency(), frequency);
        QCOMPARE(engine.getGain(), gain);
        QCOMPARE(engine.getFilterType(), type);
        engine.setIsPlayingModified(true);
        engine.setVolumeLevel(80);
        const auto left = TestAudio::noise(700, 5);
        const auto right = TestAudio::noise(700, 6);
        engine.setAudioFile(TestAudio::audioFile({left, right}));
        // 1024 frames over a 700-frame file, so the filters must run on unbroken across the wrap
        // at frame 700.
        const Output output = run(engine, 4);
        const FilterSettings settings{frequency, gain, type};
        const Output expected = expectedFromFile(left, right, 1024, engine.getVolume(), &settings);
        QCOMPARE(output.left, expected.left);
        QCOMPARE(output.right, expected.right);
    }

    void monoFilePlaysOnBothOutputs_data()
    {
        QTest::addColumn<bool>("modified");
        QTest::newRow("reference") << false;
        QTest::newRow("modified") << true;
    }
    // One channel plays on both outputs; in modified mode each output has its own filter, and
    // since both see the same samples from rest they match.
    void monoFilePlaysOnBothOutputs()
    {
        QFETCH(bool, modified);
        JackClientAudioEngine engine;
        engine.setIsPlayingModified(modified);
        const auto mono = TestAudio::noise(600, 7);
        engine.setAudioFile(TestAudio::audioFile({mono}));
        const Output output = run(engine, 3);
        const FilterSettings settings{10000, 12, FilterType::HighShelf};
        // 3 periods make 768 frames; 0.5 is the initial volume.
        const Output expected = expectedFromFile(mono, mono, 768, 0.5f, modified ? &settings : nullptr);
        QCOMPARE(output.left, expected.left);
        QCOMPARE(output.right, expected.right);
        QVERIFY(!allEqual(output.left, 0.0f));
    }

    void extraChannelsAreIgnored()
    {
        JackClientAudioEngine engine;
        const auto left = TestAudio::noise(400, 8);
        const auto right = TestAudio::noise(400, 9);
        // A third channel is present but only the first two reach the outputs.
        engine.setAudioFile(TestAudio::audioFile({left, right, TestAudio::noise(400, 10)}));
        const Output output = run(engine, 2);
        const Output expected = expectedFromFile(left, right, 512, 0.5f, nullptr);
        QCOMPARE(output.left, expected.left);
        QCOMPARE(output.right, expected.right);
    }

    void channelsOfUnequalLengthPlayAsLongAsTheShorter()
    {
        JackClientAudioEngine engine;
        const auto left = TestAudio::noise(500, 11);
        const auto right = TestAudio::noise(300, 12);
        engine.setAudioFile(TestAudio::audioFile({left, right}));
        const Output output = run(engine, 2);
        // Both outputs loop at the shorter channel's 300 frames, so the left channel's frames 300
        // to 499 are never played.
        const std::vector<float> shorterLeft(left.begin(), left.begin() + 300);
        const Output expected = expectedFromFile(shorterLeft, right, 512, 0.5f, nullptr);
        QCOMPARE(output.left, expected.left);
        QCOMPARE(output.right, expected.right);
    }

    void aNewFileStartsAtItsFirstFrame()
    {
        JackClientAudioEngine engine;
        engine.setVolumeLevel(100);
        const auto a = TestAudio::noise(1000, 13);
        const auto b = TestAudio::noise(1000, 14);
        engine.setAudioFile(TestAudio::audioFile({a, a}));
        run(engine, 2);
        // Two periods of 256 frames have advanced the position to 512 before the new file arrives.
        QCOMPARE(engine.getPosition(), std::size_t(512));
        engine.setAudioFile(TestAudio::audioFile({b, b}));
        QCOMPARE(run(engine, 1).left, expectedFromFile(b, b, 256, 1.0f, nullptr).left);
        // The same file again restarts too.
        engine.setAudioFile(TestAudio::audioFile({b, b}));
        QCOMPARE(run(engine, 1).left, expectedFromFile(b, b, 256, 1.0f, nullptr).left);
        QCOMPARE(engine.getPosition(), std::size_t(256));
    }

    void aPlayRequestSwitchesTrackAndRestartsInOnePeriod_data()
    {
        QTest::addColumn<bool>("modifiedBefore");
        QTest::newRow("reference to modified") << false;
        QTest::newRow("modified to reference") << true;
    }
    // playFromStart both switches track and restarts within one period: the next period is the new
    // audio from frame 0, with no carry-over from the old track.
    void aPlayRequestSwitchesTrackAndRestartsInOnePeriod()
    {
        QFETCH(bool, modifiedBefore);
        JackClientAudioEngine engine;
        engine.setVolumeLevel(100);
        const auto a = TestAudio::noise(2000, 25);
        const auto b = TestAudio::noise(2000, 26);
        engine.playFromStart(std::make_shared<const PlayableAudio>(std::vector<std::vector<float>>{a, a}, 44100),
                             modifiedBefore);
        run(engine, 2);
        engine.playFromStart(std::make_shared<const PlayableAudio>(std::vector<std::vector<float>>{b, b}, 44100),
                             !modifiedBefore);
        // The track flag changes at once, before any period runs.
        QCOMPARE(engine.isPlayingModified(), !modifiedBefore);
        const Output output = run(engine, 1);
        const FilterSettings settings{10000, 12, FilterType::HighShelf};
        // Filters that only played reference are still fresh.
        const Output expected = expectedFromFile(b, b, 256, 1.0f, modifiedBefore ? nullptr : &settings);
        QCOMPARE(output.left, expected.left);
        // After one period from the restart, the position is 256.
        QCOMPARE(engine.getPosition(), std::size_t(256));
    }

    // The plain track switch keeps the file position: one period of reference, one of modified,
    // then reference again continues at frame 512 bit for bit.
    void switchingTrackKeepsThePosition()
    {
        JackClientAudioEngine engine;
        engine.setVolumeLevel(100);
        const auto left = TestAudio::noise(2000, 27);
        engine.setAudioFile(TestAudio::audioFile({left, left}));
        run(engine, 1);
        engine.setIsPlayingModified(true);
        const Output output = run(engine, 1);
        QCOMPARE(engine.getPosition(), std::size_t(512));
        // Only shows that the modified period differs from the raw file frames, not what it holds.
        QVERIFY(output.left != std::vector<float>(left.begin() + 256, left.begin() + 512));
        engine.setIsPlayingModified(false);
        QCOMPARE(run(engine, 1).left, std::vector<float>(left.begin() + 512, left.begin() + 768));
    }

    void seamlessSwitchContinuesAtTheSameFrame_data()
    {
        QTest::addColumn<bool>("toModified");
        QTest::newRow("reference to modified") << true;
        QTest::newRow("modified to reference") << false;
    }
    // playKeepingPosition with the same audio crossfades from the old track to the new one over
    // crossfadeFrames and keeps counting frames from where the old track was.
    void seamlessSwitchContinuesAtTheSameFrame()
    {
        QFETCH(bool, toModified);
        JackClientAudioEngine engine;
        engine.setVolumeLevel(100);
        engine.setFilterConfig(2000, 6);
        const auto left = TestAudio::noise(6000, 40);
        const auto right = TestAudio::noise(6000, 41);
        const SharedAudio audio = stereo(left, right);
        engine.playFromStart(audio, !toModified);
        run(engine, 5);
        engine.playKeepingPosition(audio, toModified);
        QCOMPARE(engine.isPlayingModified(), toModified);
        const Output output = run(engine, 6);
        // 5 periods before the switch and 6 after, 2816 frames in all; the fade does not hold the
        // position back.
        QCOMPARE(engine.getPosition(), std::size_t(11 * 256));

        // 10 ms at the server's rate; then the new track alone, from the frame
        // where the old one stopped.
        const std::size_t fade = engine.crossfadeFrames();
        // 441 frames is 10 ms at 44100 Hz.
        QCOMPARE(fade, std::size_t(441));
        // `from` is the frame where the switch happened (1280); `after` counts the frames past the
        // fade in the six periods: 1536 − 441 = 1095.
        const std::size_t from = 5 * 256;
        const std::size_t after = 6 * 256 - fade;
        const auto expectedLeft = toModified ? filtered(left, 2000, 6, FilterType::HighShelf) : left;
        const auto expectedRight = toModified ? filtered(right, 2000, 6, FilterType::HighShelf) : right;
        // Output index 0 is the first frame after the switch, so the post-fade part starts at
        // index `fade`.
        const auto gotLeft = slice(output.left, fade, after);
        const auto gotRight = slice(output.right, fade, after);
        if (toModified) {
            // The filters idled while reference played and were warmed up on
            // the frames before the switch: settled, not bit for bit.
            for (std::size_t i = 0; i < after; ++i) {
                // 1e-5 allows for a filter warmed on earlier frames instead of running from frame
                // 0.
                QVERIFY(std::abs(gotLeft[i] - expectedLeft[from + fade + i]) < 1e-5f);
                QVERIFY(std::abs(gotRight[i] - expectedRight[from + fade + i]) < 1e-5f);
            }
        } else {
            QCOMPARE(gotLeft, slice(expectedLeft, from + fade, after));
            QCOMPARE(gotRight, slice(expectedRight, from + fade, after));
        }
        // Within the fade: old × cos + new × sin of the same frame.
        const auto oldLeft = toModified ? left : filtered(left, 2000, 6, FilterType::HighShelf);
        // Samples every 55th frame of the fade: 0, 55, …, 440, nine checks.
        for (std::size_t i = 0; i < fade; i += 55) {
            // acos(0) is π/2, so the angle runs from near 0 to near π/2 at frame centres; at the
            // midpoint both weights are about 0.707, keeping power constant.
            const double angle = std::acos(0.0) * (i + 0.5) / fade;
            const double expected = oldLeft[from + i] * std::cos(angle) + expectedLeft[from + i] * std::sin(angle);
            QVERIFY2(std::abs(output.left[i] - expected) < 1e-4, qPrintable(QString::number(i)));
        }
    }

    void switchingHasNoClick_data()
    {
        QTest::addColumn<bool>("seamless");
        // Only 128 is used: with periods of 128 frames it turns back after one period, inside the
        // 441-frame fade.
        QTest::addColumn<int>("turnBackAfter"); // frames; 0: no turning back
        QTest::newRow("to modified and back") << true << 0;
        QTest::newRow("turned back mid-fade") << true << 128;
        // The plain track switch jumps: shows the measure catches a click.
        QTest::newRow("plain switch clicks") << false << 0;
    }
    void switchingHasNoClick()
    {
        QFETCH(bool, seamless);
        QFETCH(int, turnBackAfter);
        JackClientAudioEngine engine;
        engine.setVolumeLevel(100);
        // +12 dB below 2 kHz: the modified tone is four times as loud and phase shifted.
        engine.setActiveFilterType(FilterType::LowShelf);
        engine.setFilterConfig(2000, 12);
        // One second of a 440 Hz tone at amplitude 0.2, well below 2 kHz, so the shelf boost
        // applies to it.
        const auto tone = sine(440, 44100, 0.2f);
        const SharedAudio audio = stereo(tone, tone);
        engine.playFromStart(audio, false);
        constexpr unsigned int frames = 128;
        // 10 periods of 128 frames, 1280 frames of reference, before the first switch.
        Output output = run(engine, 10, frames);
        // The seamless case uses the crossfade; the other uses the plain track flag, which
        // switches without a fade.
        const auto switchTo = [&](bool modified) {
            if (seamless)
                engine.playKeepingPosition(audio, modified);
            else
                engine.setIsPlayingModified(modified);
        };
        switchTo(true);
        // Only the left channel is collected; the step measure reads only output.left.
        const auto append = [&output](const Output& more) {
            output.left.insert(output.left.end(), more.left.begin(), more.left.end());
        };
        if (turnBackAfter > 0) {
            append(run(engine, turnBackAfter / frames, frames));
            switchTo(false);
        } else {
            // 20 periods, 2560 frames, carry playback well past the fade before the switch back.
            append(run(engine, 20, frames));
            switchTo(false);
        }
        append(run(engine, 20, frames));

        // The steady modified tone is the steepest the signal itself gets.
        const auto modifiedTone = filtered(tone, 2000, 12, FilterType::LowShelf);
        // Frames 4000 to 7999 of the filtered tone, taken after the filter has settled, give the
        // largest step the steady modified signal has.
        const float ownStep = largestStep(slice(modifiedTone, 4000, 4000));
        const float step = largestStep(output.left);
        // Seamless switching may step at most 5 % beyond the signal's own largest step; the plain
        // switch must step more than twice that, which shows the measure can catch a click.
        if (seamless)
            QVERIFY2(step <= ownStep * 1.05f, qPrintable(QString("%1 > %2").arg(step).arg(ownStep)));
        else
            QVERIFY(step > ownStep * 2);
    }

    void otherwiseAPlayRequestRestartsAtTheRangeStart_data()
    {
        QTest::addColumn<bool>("keepPosition");
        QTest::addColumn<bool>("sameAudio");
        QTest::addColumn<int>("rangeStart");
        QTest::newRow("play from start, same audio") << false << true << 0;
        QTest::newRow("play from start, loop range") << false << true << 700;
        QTest::newRow("keeping position, other audio") << true << false << 0;
        QTest::newRow("keeping position, other audio, loop range") << true << false << 700;
    }
    // playFromStart, or playKeepingPosition with a different audio object, restarts at the loop
    // range's start with fresh filters and no fade.
    void otherwiseAPlayRequestRestartsAtTheRangeStart()
    {
        QFETCH(bool, keepPosition);
        QFETCH(bool, sameAudio);
        QFETCH(int, rangeStart);
        JackClientAudioEngine engine;
        engine.setVolumeLevel(100);
        // With rangeStart 0 no loop range is set, and the whole file plays.
        if (rangeStart > 0)
            engine.setLoopRange(rangeStart, 3000);
        const auto a = TestAudio::noise(3000, 42);
        const SharedAudio first = stereo(a, a);
        // In the other-audio rows the new left channel differs, so a continuation of the old audio
        // could not match the expectation.
        const SharedAudio second = sameAudio ? first : stereo(TestAudio::noise(3000, 43), a);
        engine.playFromStart(first, false);
        // 768 frames played first, so a restart is told apart from a continuation.
        run(engine, 3);
        if (keepPosition)
            engine.playKeepingPosition(second, true);
        else
            engine.playFromStart(second, true);
        const Output output = run(engine, 1);
        // A fresh start: no fade, the filters start from rest at the range start.
        const auto fromRange = slice(second->channels()[0], rangeStart, 3000 - rangeStart);
        const auto expectedFromRange = filtered(fromRange, 10000, 12, FilterType::HighShelf);
        QCOMPARE(output.left, slice(expectedFromRange, 0, 256));
        // The position counts from the range start: for example, 700 + 256 = 956.
        QCOMPARE(engine.getPosition(), std::size_t(rangeStart + 256));
    }

    // playedStart and playedEnd are the frames actually looped: an end past the file is clamped to
    // its 2000 frames, and an empty, reversed or out-of-file range falls back to the whole file.
    void loopRangeRepeatsExactlyItsFrames_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("playedStart");
        QTest::addColumn<int>("playedEnd");
        QTest::newRow("inside the file") << 300 << 700 << 300 << 700;
        QTest::newRow("shorter than a period") << 1000 << 1100 << 1000 << 1100;
        QTest::newRow("end past the file: to its end") << 1500 << 9000 << 1500 << 2000;
        QTest::newRow("empty: whole file") << 500 << 500 << 0 << 2000;
        QTest::newRow("reversed: whole file") << 700 << 300 << 0 << 2000;
        QTest::newRow("start past the file: whole file") << 2500 << 3000 << 0 << 2000;
    }
    void loopRangeRepeatsExactlyItsFrames()
    {
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(int, playedStart);
        QFETCH(int, playedEnd);
        JackClientAudioEngine engine;
        engine.setVolumeLevel(100);
        const auto left = TestAudio::noise(2000, 44);
        const auto right = TestAudio::noise(2000, 45);
        engine.setLoopRange(start, end);
        engine.playFromStart(stereo(left, right), false);
        // 20 periods of 256 frames are 5120 frames, many passes through each range, including one
        // shorter than a period.
        const Output output = run(engine, 20);
        const std::size_t length = playedEnd - playedStart;
        for (std::size_t i = 0; i < output.left.size(); ++i) {
            // Expected frame: the range start plus the offset wrapped by the range length; for
            // 300..700, output index 450 maps to frame 300 + 50 = 350.
            const std::size_t frame = playedStart + i % length;
            QCOMPARE(output.left[i], left[frame]);
            QCOMPARE(output.right[i], right[frame]);
        }
        // For 300..700: 5120 % 400 = 320, so the position is 620.
        QCOMPARE(engine.getPosition(), playedStart + output.left.size() % length);
    }

    void aNewLoopRangeTakesThePositionIntoIt()
    {
        JackClientAudioEngine engine;
        engine.setVolumeLevel(100);
        const auto left = TestAudio::noise(4000, 46);
        engine.setAudioFile(TestAudio::audioFile({left, left}));
        // Position 512 after two periods.
        run(engine, 2);
        // Inside: goes on where it is.
        engine.setLoopRange(400, 3000);
        QCOMPARE(run(engine, 1).left, slice(left, 512, 256));
        // Outside: to the range's start.
        engine.setLoopRange(100, 400);
        QCOMPARE(slice(run(engine, 1).left, 0, 64), slice(left, 100, 64));
        // The whole file again: goes on, and wraps at its end.
        engine.setLoopRange(0, 0);
        QCOMPARE(engine.getLoopEnd(), std::size_t(-1));
        const Output output = run(engine, 16);
        // Starting at frame 356, output index 3643 plays the file's last frame and index 3644
        // wraps to frame 0; 16 periods give 4096 frames, enough to reach the wrap.
        QCOMPARE(output.left[3999 - 356], left[3999]);
        QCOMPARE(output.left[4000 - 356], left[0]);
    }

    void matchGainScalesTheModifiedSignalOnly_data()
    {
        QTest::addColumn<double>("gainDb");
        QTest::addColumn<bool>("liveInput");
        QTest::newRow("0 dB") << 0.0 << false;
        QTest::newRow("-6.5 dB") << -6.5 << false;
        QTest::newRow("+3 dB") << 3.0 << false;
        QTest::newRow("-4 dB, live input") << -4.0 << true;
    }
    void matchGainScalesTheModifiedSignalOnly()
    {
        QFETCH(double, gainDb);
        QFETCH(bool, liveInput);
        // Decibels to an amplitude factor: −6.5 dB gives about 0.473, +3 dB about 1.413.
        const float factor = static_cast<float>(std::pow(10.0, gainDb / 20.0));
        const auto left = TestAudio::noise(1024, 47);
        const auto right = TestAudio::noise(1024, 48);
        // Each pass uses a fresh engine, so the reference pass must be unscaled by the match gain
        // and the modified pass scaled, for file and live input alike.
        for (const bool modified : {false, true}) {
            JackClientAudioEngine engine;
            engine.setVolumeLevel(70);
            engine.setModifiedGainDb(gainDb);
            QCOMPARE(engine.getModifiedGainDb(), gainDb);
            if (liveInput)
                engine.setAudioSource(SourceType::JackInput);
            engine.playFromStart(stereo(left, right), modified);
            // For live input the inputs carry the same samples as the file, so one expectation
            // serves both sources.
            const Output output = run(engine, 4, 256, liveInput ? std::vector<std::vector<float>>{left, right}
                                                                : std::vector<std::vector<float>>{});
            const auto expectedLeft = modified ? filtered(left, 10000, 12, FilterType::HighShelf) : left;
            const auto expectedRight = modified ? filtered(right, 10000, 12, FilterType::HighShelf) : right;
            const float scale = modified ? factor : 1.0f;
            for (std::size_t i = 0; i < 1024; ++i) {
                QCOMPARE(output.left[i], expectedLeft[i] * scale * engine.getVolume());
                QCOMPARE(output.right[i], expectedRight[i] * scale * engine.getVolume());
            }
        }
    }

    void liveInputIsFilteredChannelByChannel_data()
    {
        QTest::addColumn<bool>("modified");
        QTest::newRow("reference") << false;
        QTest::newRow("modified") << true;
    }
    void liveInputIsFilteredChannelByChannel()
    {
        QFETCH(bool, modified);
        JackClientAudioEngine engine;
        engine.setAudioSource(SourceType::JackInput);
        engine.setIsPlayingModified(modified);
        engine.setVolumeLevel(60);
        // A file is set but ignored while the source is live input.
        engine.setAudioFile(TestAudio::audioFile({TestAudio::noise(100, 15), TestAudio::noise(100, 16)}));
        constexpr unsigned int frames = 128;
        const std::vector<std::vector<float>> inputs{TestAudio::noise(3 * frames, 17), TestAudio::noise(3 * frames, 18)};
        const Output output = run(engine, 3, frames, inputs);

        // Each channel through a filter of its own.
        Output expected{std::vector<float>(3 * frames), std::vector<float>(3 * frames)};
        // Each channel gets its own filter starting from rest, matching the engine's per-channel
        // filtering.
        for (int k = 0; k < 2; ++k) {
            ShelfFilter filter(44100, 10000, 12, FilterType::HighShelf);
            std::vector<float>& out = k == 0 ? expected.left : expected.right;
            for (unsigned int i = 0; i < 3 * frames; ++i)
                out[i] = (modified ? filter.process_sample(inputs[k][i]) : inputs[k][i]) * engine.getVolume();
        }
        QCOMPARE(output.left, expected.left);
        QCOMPARE(output.right, expected.right);
        QCOMPARE(engine.getPosition(), std::size_t(0)); // the file stays where it was
    }

    void sourceSwitchesBackToTheFileWhereItWas()
    {
        JackClientAudioEngine engine;
        engine.setVolumeLevel(100);
        const auto left = TestAudio::noise(1000, 19);
        engine.setAudioFile(TestAudio::audioFile({left, left}));
        run(engine, 1);
        engine.setAudioSource(SourceType::JackInput);
        QCOMPARE(engine.getAudioSource(), SourceType::JackInput);
        const std::vector<std::vector<float>> inputs(2, TestAudio::noise(256, 20));
        // At volume 100 live input passes straight through in reference mode.
        QCOMPARE(run(engine, 1, 256, inputs).left, inputs[0]);
        engine.setAudioSource(SourceType::File);
        const Output output = run(engine, 1);
        // The file resumes at frame 256, where it stopped before the live-input period.
        QCOMPARE(output.left, std::vector<float>(left.begin() + 256, left.begin() + 512));
    }

    // Each setter hands the engine one command; commandsInFlight counts it until reclaimReplaced
    // frees the callback's answer, so the count stays at 2 after the period and drops only after
    // reclaiming.
    void replacedFilesAndFiltersAreReclaimed()
    {
        JackClientAudioEngine engine;
        engine.setAudioFile(TestAudio::audioFile({TestAudio::noise(100, 21)}));
        engine.setFilterConfig(1000, 3);
        QCOMPARE(engine.commandsInFlight(), std::size_t(2));
        run(engine, 1);
        QCOMPARE(engine.commandsInFlight(), std::size_t(2)); // taken, answers not yet freed
        engine.reclaimReplaced();
        QCOMPARE(engine.commandsInFlight(), std::size_t(0));
    }

    // Floods the command queue with filter changes and checks the callback still ends up with the
    // last one, not an earlier one that fit in the queue.
    void aStalledCallbackStillGetsTheNewestFilter()
    {
        JackClientAudioEngine engine;
        engine.setIsPlayingModified(true);
        const auto left = TestAudio::noise(512, 22);
        engine.setAudioFile(TestAudio::audioFile({left, left}));
        // Far more changes than the queue holds, with no period in between.
        for (int i = 0; i < 600; ++i)
            engine.setFilterConfig(100 + i, i % 24 - 12);
        QCOMPARE(engine.commandsInFlight(), std::size_t(256)); // a full queue and one held back
        // The first period takes what was queued; the held-back filter waits until reclaimReplaced
        // sends it.
        run(engine, 1);
        engine.reclaimReplaced(); // frees the answers and sends the held filter
        // Only the held-back filter is left in flight.
        QCOMPARE(engine.commandsInFlight(), std::size_t(1));
        const Output output = run(engine, 1);
        engine.reclaimReplaced();
        QCOMPARE(engine.commandsInFlight(), std::size_t(0));

        // The last change was i = 599: 100 + 599 = 699 Hz and 599 % 24 − 12 = 11 dB.
        ShelfFilter newest(44100, 699, 599 % 24 - 12, FilterType::HighShelf);
        std::vector<float> expected;
        // The newest filter arrives before the second period and starts from rest at frame 256;
        // 0.5 is the initial volume.
        for (std::size_t i = 256; i < 512; ++i)
            expected.push_back(newest.process_sample(left[i]) * 0.5f);
        QCOMPARE(output.left, expected);
    }

    void destroyingARunningEngineFreesEverything()
    {
        // Leaks and use after free show under the sanitizers.
        auto engine = std::make_unique<JackClientAudioEngine>();
        // Unlike the other tests, this starts the client, so the callback runs on the server's
        // thread while the setters below send commands.
        engine->start();
        for (int i = 0; i < 20; ++i) {
            engine->setAudioFile(TestAudio::audioFile({TestAudio::noise(44100, 23), TestAudio::noise(44100, 24)}));
            engine->setFilterConfig(1000 + i, 6);
            // Alternates modified and reference on each of the 20 rounds.
            engine->setIsPlayingModified(i % 2);
        }
        // Gives the running callback time to take some of the queued commands before the engine is
        // destroyed.
        QTest::qWait(20);
        engine.reset();
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestJackClientAudioEngine)
#include "tst_jackclientaudioengine.moc"
