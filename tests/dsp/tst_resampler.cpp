/*
 * Checks Resampler, which converts channels of float samples from one sample rate to another.
 * Cases cover pitch, level and timing of a converted tone, predicted frame counts, unequal channel
 * lengths, bit-exact copying at equal rates, invalid rates, progress reports and cancellation. A
 * Resampler is built from the two rates; convert takes the channels plus an optional progress
 * callback and an optional atomic cancel flag, and returns channels together with error and
 * cancelled fields and an ok test. The static outputFrames gives the length convert will produce,
 * so each frame-count row checks both against each other.
 */
#include "dsp/resampler.h"

#include "testtone.h"

#include <QtTest>

#include <atomic>
#include <cmath>
#include <vector>

namespace {

// Largest difference from the ideal tone at the output rate, away from the
// ends where the filter rings against the cut.
double largestDeviation(const std::vector<float>& samples, double frequency, int rate, double amplitude)
{
    // Builds the ideal tone at the output rate with the same length, starting at the same phase as
    // the input.
    const std::vector<float> ideal = TestTone::sine(frequency, rate, samples.size(), amplitude);
    // Skips rate / 50 samples, 20 ms, at each end; at 48 kHz that is 960 samples.
    const std::size_t edge = std::size_t(rate / 50);
    double worst = 0;
    // The i + edge test avoids underflow; an output no longer than two edges returns 0.
    for (std::size_t i = edge; i + edge < samples.size(); ++i)
        worst = std::max(worst, std::abs(double(samples[i]) - ideal[i]));
    return worst;
}

} // namespace

class TestResampler : public QObject {
    Q_OBJECT

private slots:
    void toneKeepsPitchLevelAndTiming_data();
    void toneKeepsPitchLevelAndTiming();
    void frameCountKeepsDuration_data();
    void frameCountKeepsDuration();
    void channelsAreConvertedSeparately();
    void equalRatesCopyBitExact();
    void invalidRatesFailClearly_data();
    void invalidRatesFailClearly();
    void progressRisesToOne();
    void cancelledBeforeStart();
    void cancelledWhileRunning();
};

void TestResampler::toneKeepsPitchLevelAndTiming_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<double>("frequency");

    QTest::newRow("44.1k->48k 1 kHz") << 44100 << 48000 << 1000.0;
    QTest::newRow("48k->44.1k 1 kHz") << 48000 << 44100 << 1000.0;
    QTest::newRow("44.1k->48k 15 kHz") << 44100 << 48000 << 15000.0;
    QTest::newRow("48k->44.1k 15 kHz") << 48000 << 44100 << 15000.0;
    QTest::newRow("44.1k->96k 440 Hz") << 44100 << 96000 << 440.0;
    QTest::newRow("96k->44.1k 5 kHz") << 96000 << 44100 << 5000.0;
    QTest::newRow("22.05k->48k 3 kHz") << 22050 << 48000 << 3000.0;
}

void TestResampler::toneKeepsPitchLevelAndTiming()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(double, frequency);
    const double amplitude = 0.5;

    const Resampler resampler(from, to);
    // Converts one second of input, one channel of from frames.
    const auto result = resampler.convert({TestTone::sine(frequency, from, std::size_t(from), amplitude)});
    QVERIFY(result.ok());
    QCOMPARE(result.channels.size(), std::size_t(1));
    const auto& out = result.channels[0];

    const double measured = TestTone::frequency(out, to);
    // The measured pitch must be within 0.05 % of the input tone, for 1 kHz within 0.5 Hz.
    QVERIFY2(std::abs(measured - frequency) / frequency < 0.0005,
             qPrintable(QString("measured %1 Hz").arg(measured, 0, 'f', 4)));
    // Same level, same phase: sample by sample the ideal tone at the new rate
    // (about -70 dB from the tone), so nothing is delayed or shifted either.
    const double deviation = largestDeviation(out, frequency, to, amplitude);
    // For amplitude 0.5 the limit is 1.5e-4, that is 3e-4 of the amplitude.
    QVERIFY2(deviation < amplitude * 3e-4, qPrintable(QString("deviation %1").arg(deviation)));
}

void TestResampler::frameCountKeepsDuration_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("expected");

    QTest::newRow("empty") << 44100 << 48000 << 0 << 0;
    // A single frame converts to one frame in either direction, 1.088 or 0.919 rounding to 1,
    // rather than vanishing.
    QTest::newRow("one frame up") << 44100 << 48000 << 1 << 1;
    QTest::newRow("one frame down") << 48000 << 44100 << 1 << 1;
    QTest::newRow("two frames up") << 44100 << 48000 << 2 << 2;
    // 1000 × 48000 / 44100 is about 1088.435, which rounds to 1088.
    QTest::newRow("short up") << 44100 << 48000 << 1000 << 1088;     // 1088.435
    // 1000 × 44100 / 48000 is 918.75, which rounds up to 919, so rounding goes to the nearest
    // frame rather than down.
    QTest::newRow("short down") << 48000 << 44100 << 1000 << 919;    // 918.75
    // One frame past a power of two, 65536.
    QTest::newRow("block edge up") << 44100 << 48000 << 65537 << 71333; // 71332.87
    QTest::newRow("many blocks down") << 48000 << 44100 << 300001 << 275626; // 275625.92
    QTest::newRow("one second up") << 44100 << 48000 << 44100 << 48000;
    QTest::newRow("one second down") << 48000 << 44100 << 48000 << 44100;
    QTest::newRow("double") << 22050 << 44100 << 12345 << 24690;
}

void TestResampler::frameCountKeepsDuration()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, frames);
    QFETCH(int, expected);

    // The frame count predicted by outputFrames must match what convert returns.
    QCOMPARE(Resampler::outputFrames(std::size_t(frames), from, to), std::size_t(expected));
    // Two channels at different pitches go through together; each must come out at the expected
    // length with only finite samples.
    const auto result = Resampler(from, to).convert({TestTone::sine(500, from, std::size_t(frames)),
                                                     TestTone::sine(700, from, std::size_t(frames))});
    QVERIFY(result.ok());
    QCOMPARE(result.channels.size(), std::size_t(2));
    for (const auto& channel : result.channels) {
        QCOMPARE(channel.size(), std::size_t(expected));
        for (float sample : channel)
            QVERIFY(std::isfinite(sample));
    }
}

void TestResampler::channelsAreConvertedSeparately()
{
    // Unequal lengths: as long as the shortest, as playback treats them.
    auto left = TestTone::sine(1000, 44100, 44100);
    // 50000 frames of silence, longer than the 44100-frame tone on the left.
    const std::vector<float> right(50000, 0.0f);
    const auto result = Resampler(44100, 48000).convert({left, right});
    QVERIFY(result.ok());
    QCOMPARE(result.channels.size(), std::size_t(2));
    // Both outputs are 48000 frames, the shorter input length converted, not the longer.
    QCOMPARE(result.channels[0].size(), std::size_t(48000));
    QCOMPARE(result.channels[1].size(), std::size_t(48000));
    QVERIFY(std::abs(TestTone::frequency(result.channels[0], 48000) - 1000) < 0.5);
    // Silence must convert to exact zeros, with no ringing carried over from the other channel.
    for (float sample : result.channels[1])
        QCOMPARE(sample, 0.0f);
}

void TestResampler::equalRatesCopyBitExact()
{
    const Resampler resampler(48000, 48000);
    // Equal rates count as the identity.
    QVERIFY(resampler.isIdentity());
    const auto input = TestTone::sine(1234, 48000, 10000);
    const auto result = resampler.convert({input, input});
    QVERIFY(result.ok());
    QCOMPARE(result.channels.size(), std::size_t(2));
    // The output must equal the input sample for sample, with no filtering at all.
    QVERIFY(result.channels[0] == input);
    QVERIFY(result.channels[1] == input);
}

void TestResampler::invalidRatesFailClearly_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("from zero") << 0 << 48000;
    QTest::newRow("to zero") << 44100 << 0;
    // A negative rate is refused like zero.
    QTest::newRow("negative") << -44100 << 48000;
}

void TestResampler::invalidRatesFailClearly()
{
    QFETCH(int, from);
    QFETCH(int, to);
    const Resampler resampler(from, to);
    QVERIFY(!resampler.isValid());
    // An invalid resampler does not count as the identity, even though it would do nothing.
    QVERIFY(!resampler.isIdentity());
    QVERIFY(QString::fromStdString(resampler.error()).contains("invalid sample rate"));
    // outputFrames gives 0 for any invalid rate pair instead of failing.
    QCOMPARE(Resampler::outputFrames(1000, from, to), std::size_t(0));

    const auto result = resampler.convert({TestTone::sine(1000, 44100, 1000)});
    QVERIFY(!result.ok());
    QVERIFY(!result.cancelled);
    // convert returns the same message as error(), with no channels, and it is not marked as
    // cancelled.
    QCOMPARE(result.error, resampler.error());
    QVERIFY(result.channels.empty());
}

void TestResampler::progressRisesToOne()
{
    std::vector<double> reports;
    // Five seconds of input gives several blocks, each of which reports progress.
    const auto result = Resampler(44100, 48000).convert({TestTone::sine(1000, 44100, 5 * 44100)},
                                                        [&](double done) { reports.push_back(done); });
    QVERIFY(result.ok());
    QVERIFY2(reports.size() >= 4, "several blocks, several reports");
    // The first report is exactly 0, before any block, and the last exactly 1.
    QCOMPARE(reports.front(), 0.0);
    QCOMPARE(reports.back(), 1.0);
    for (std::size_t i = 1; i < reports.size(); ++i)
        QVERIFY(reports[i] >= reports[i - 1]);
    // Only the last report may reach 1, so the value before it must be below.
    QVERIFY(reports[reports.size() - 2] < 1.0);
}

void TestResampler::cancelledBeforeStart()
{
    const std::atomic<bool> cancel{true};
    // With the flag set before the call, no progress callback and a pointer to the flag,
    // conversion stops before any output.
    const auto result = Resampler(44100, 48000).convert({TestTone::sine(1000, 44100, 44100)}, {}, &cancel);
    QVERIFY(result.cancelled);
    QVERIFY(!result.ok());
    // Cancellation leaves error empty, which tells it apart from a failure, yet ok() is still
    // false.
    QVERIFY(result.error.empty());
    QVERIFY(result.channels.empty());
}

void TestResampler::cancelledWhileRunning()
{
    std::atomic<bool> cancel{false};
    double lastReport = 0;
    // Twenty seconds of input, so that a request at 10 % leaves many blocks to go.
    const auto result = Resampler(48000, 44100).convert(
        {TestTone::sine(1000, 48000, 20 * 48000)},
        [&](double done) {
            lastReport = done;
            // Sets the flag from inside the progress callback once progress passes 0.1.
            if (done > 0.1)
                cancel = true;
        },
        &cancel);
    QVERIFY(result.cancelled);
    QVERIFY(result.channels.empty());
    // Progress stops below 0.5, so the flag is checked between blocks and not only at the start.
    QVERIFY2(lastReport < 0.5, "stops within a block of the request");
}

QTEST_GUILESS_MAIN(TestResampler)
#include "tst_resampler.moc"
