/*
 * Checks LoudnessComparison, which measures how much louder a shelf-filtered version of some
 * channels is than the channels as they are, gives the gain that levels the two, and renders the
 * result as text. Each check builds pink noise or sine channels, runs LoudnessComparison::measure
 * over a frame range, and compares the result with LoudnessMeter readings taken on channels
 * filtered here by ShelfFilter, as an independent model. The cases cover mono input, extra
 * channels, ranges, unequal lengths and inputs too short or silent to measure, and the text slots
 * pin the wording and rounding.
 */
#include "dsp/loudnesscomparison.h"
#include "dsp/loudnessmeter.h"
#include "dsp/shelffilter.h"

#include "testsignals.h"

#include <QtTest>

#include <vector>

using Channels = std::vector<std::vector<float>>;

namespace {

// All generated signals and all measurements in this file run at 48 kHz.
const int rate = 48000;

// Each channel through a shelf of its own, as the test's independent model of
// what the engine plays.
Channels filtered(const Channels& channels, const LoudnessComparison::Filter& filter, double gainDb = 0.0)
{
    // Returns one filtered vector per input channel, in the same order.
    Channels out;
    for (const auto& channel : channels) {
        // A new filter for each channel starts at rest, so no filter state leaks from one channel
        // into the next.
        ShelfFilter shelf(rate, filter.frequencyHz, filter.gainDb, filter.type);
        std::vector<float> samples;
        for (float sample : channel)
            samples.push_back(shelf.process_sample(sample));
        // The optional gain is applied after the shelf, which is how a match gain would act on the
        // played signal.
        out.push_back(TestSignals::scaled(std::move(samples), gainDb));
    }
    return out;
}

std::optional<double> loudness(const Channels& channels)
{
    // Only channels 0 and 1 are measured; at() throws if fewer than two are given, so callers must
    // pass stereo.
    return LoudnessMeter::measure({channels.at(0).data(), channels.at(1).data()}, rate, 0, channels.at(0).size());
}

Channels pinkStereo(std::size_t frames)
{
    // Different seeds 11 and 12 make the two channels uncorrelated noise, both at the -23 level
    // passed to pinkNoise.
    return {TestSignals::pinkNoise(frames, 11, -23.0), TestSignals::pinkNoise(frames, 12, -23.0)};
}

LoudnessComparison measureAll(const Channels& channels, const LoudnessComparison::Filter& filter)
{
    // Measures the whole length of channel 0, from frame 0 to its size.
    return LoudnessComparison::measure(channels, rate, 0, channels.at(0).size(), filter);
}

} // namespace

// Registers the Filter struct so that data rows can carry it in a column.
Q_DECLARE_METATYPE(LoudnessComparison::Filter)

class TestLoudnessComparison : public QObject {
    Q_OBJECT

private slots:
    // The difference is what a meter reads on the two signals as played, and
    // the match gain applied to the modified signal levels them.
    void shelfChangesLoudness_data()
    {
        QTest::addColumn<LoudnessComparison::Filter>("filter");
        QTest::addColumn<int>("sign");
        // The sign column gives the expected direction: +1 for a boost, which must read louder, -1
        // for a cut, which must read quieter.
        QTest::newRow("+6 dB high shelf at 3 kHz") << LoudnessComparison::Filter{FilterType::HighShelf, 3000.0, 6.0} << 1;
        QTest::newRow("-4.5 dB high shelf at 5 kHz")
            << LoudnessComparison::Filter{FilterType::HighShelf, 5000.0, -4.5} << -1;
        QTest::newRow("+6 dB low shelf at 1 kHz") << LoudnessComparison::Filter{FilterType::LowShelf, 1000.0, 6.0} << 1;
    }
    void shelfChangesLoudness()
    {
        QFETCH(LoudnessComparison::Filter, filter);
        QFETCH(int, sign);
        const Channels reference = pinkStereo(rate * 10);
        // Ten seconds of stereo pink noise gives the meter many 400 ms blocks to work with.
        const LoudnessComparison comparison = measureAll(reference, filter);

        QVERIFY(comparison.isMeasurable());
        // The difference must exceed 0.2 LU in the expected direction; the failure message shows
        // the comparison's own text.
        QVERIFY2(comparison.difference() * sign > 0.2, qPrintable(comparison.text()));
        // The match gain is exactly the negated difference, so applying it undoes the measured
        // change.
        QCOMPARE(comparison.matchGainDb(), -comparison.difference());

        const auto referenceLufs = loudness(reference);
        const auto modifiedLufs = loudness(filtered(reference, filter));
        QVERIFY(referenceLufs && modifiedLufs);
        // The reference reading must equal, to the bit, a meter reading on the unfiltered
        // channels.
        QCOMPARE(*comparison.referenceLoudness(), *referenceLufs);
        // The modified reading only has to agree within 1e-9 with the independent model's reading.
        QVERIFY(std::abs(*comparison.modifiedLoudness() - *modifiedLufs) < 1e-9);

        // Filtering again and applying the match gain must bring the loudness back within 0.05 LU
        // of the reference.
        const auto matchedLufs = loudness(filtered(reference, filter, comparison.matchGainDb()));
        QVERIFY(matchedLufs);
        QVERIFY2(std::abs(*matchedLufs - *referenceLufs) < 0.05,
                 qPrintable(QString::number(*matchedLufs - *referenceLufs)));
    }

    void flatShelfChangesNothing()
    {
        // A 0 dB shelf must leave the loudness within 0.01 LU, which is close enough for the text
        // to report equal loudness.
        const LoudnessComparison comparison = measureAll(pinkStereo(rate * 5), {FilterType::HighShelf, 3000.0, 0.0});
        QVERIFY(comparison.isMeasurable());
        QVERIFY(std::abs(comparison.difference()) < 0.01);
        QCOMPARE(comparison.text(), QStringLiteral("Modified is as loud as reference"));
    }

    // A mono file plays on both outputs: the -23 dBFS calibration sine reads
    // -23 LUFS, as its stereo copy does.
    void monoPlaysOnBothOutputs()
    {
        const auto sine = TestSignals::sine(rate * 10, rate, 1000.0, -23.0);
        const LoudnessComparison::Filter filter{FilterType::HighShelf, 3000.0, 6.0};
        // With one channel measured as both outputs, the sine still reads -23 LUFS within 0.1 LU.
        const LoudnessComparison mono = measureAll({sine}, filter);
        QVERIFY(mono.isMeasurable());
        QVERIFY(std::abs(*mono.referenceLoudness() + 23.0) <= 0.1);
        // The mono result must compare equal to measuring the same sine on two channels.
        QCOMPARE(mono, measureAll({sine, sine}, filter));
    }

    // Only the first two channels play, so only they count.
    void extraChannelsDoNotCount()
    {
        Channels channels = pinkStereo(rate * 5);
        const LoudnessComparison::Filter filter{FilterType::LowShelf, 300.0, -6.0};
        const LoudnessComparison stereo = measureAll(channels, filter);
        // A full-scale 100 Hz sine added as a third channel would dominate any reading that
        // counted it, yet the result stays unchanged.
        channels.push_back(TestSignals::sine(rate * 5, rate, 100.0, 0.0));
        QCOMPARE(measureAll(channels, filter), stereo);
    }

    // A range reads as its frames cut out, the shelf starting at rest at its
    // first frame; an end past the shortest channel stops there.
    void measuresOnlyTheRange()
    {
        const Channels channels = pinkStereo(rate * 8);
        // The range covers seconds 2 to 5, frames 96000 up to but not including 240000, of an 8
        // second signal.
        const std::size_t start = rate * 2;
        const std::size_t end = rate * 5;
        Channels cut;
        for (const auto& channel : channels)
            cut.emplace_back(channel.begin() + start, channel.begin() + end);
        const LoudnessComparison::Filter filter{FilterType::HighShelf, 4000.0, 6.0};

        // Measuring the range in place must equal measuring a copy cut to those frames from frame
        // 0, which also shows the shelf starts fresh at the range start.
        QCOMPARE(LoudnessComparison::measure(channels, rate, start, end, filter), measureAll(cut, filter));

        Channels unequal = channels;
        // Channel 1 now stops at 240000 frames while channel 0 runs to 384000.
        unequal[1].resize(end);
        // An end of 100 seconds is far past both channels and is cut to the shorter one, giving
        // the same result as ending at 240000.
        QCOMPARE(LoudnessComparison::measure(unequal, rate, start, rate * 100, filter),
                 LoudnessComparison::measure(channels, rate, start, end, filter));
    }

    void notMeasurable_data()
    {
        QTest::addColumn<Channels>("channels");
        QTest::addColumn<int>("sampleRate");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        const auto sine = TestSignals::sine(rate * 2, rate, 1000.0, -20.0);
        QTest::newRow("silence") << Channels{std::vector<float>(rate * 2, 0.0f)} << rate << 0 << rate * 2;
        // A quarter second is 12000 frames at 48 kHz, below the 0.4 s that one meter block needs.
        QTest::newRow("shorter than 0.4 s") << Channels{sine} << rate << 0 << rate / 4;
        QTest::newRow("empty range") << Channels{sine} << rate << rate << rate;
        // The sine is 96000 frames long, so a start at 144000 leaves nothing to measure.
        QTest::newRow("start past the end") << Channels{sine} << rate << rate * 3 << rate * 4;
        QTest::newRow("no channels") << Channels{} << rate << 0 << rate;
        QTest::newRow("no sample rate") << Channels{sine} << 0 << 0 << rate;
    }
    void notMeasurable()
    {
        QFETCH(Channels, channels);
        QFETCH(int, sampleRate);
        QFETCH(int, start);
        QFETCH(int, end);
        const LoudnessComparison comparison =
            LoudnessComparison::measure(channels, sampleRate, start, end, {FilterType::HighShelf, 3000.0, 6.0});
        // Every unmeasurable input yields a difference and a match gain of exactly 0, so applying
        // the gain changes nothing.
        QVERIFY(!comparison.isMeasurable());
        QCOMPARE(comparison.difference(), 0.0);
        QCOMPARE(comparison.matchGainDb(), 0.0);
    }

    void text_data()
    {
        QTest::addColumn<LoudnessComparison>("comparison");
        QTest::addColumn<QString>("expected");
        // The constructor takes reference then modified loudness; the difference is modified minus
        // reference, here -21.2 - -23.0 = +1.8 LU.
        QTest::newRow("louder") << LoudnessComparison(-23.0, -21.2)
                                << QStringLiteral("Modified is +1.8 LU louder than reference");
        // A quieter result is shown as a positive size with the word quieter, without a minus
        // sign.
        QTest::newRow("quieter") << LoudnessComparison(-20.0, -21.2)
                                 << QStringLiteral("Modified is 1.2 LU quieter than reference");
        // A difference of 6.04 LU is shown to one decimal as +6.0.
        QTest::newRow("rounds to a tenth") << LoudnessComparison(-23.0, -16.96)
                                           << QStringLiteral("Modified is +6.0 LU louder than reference");
        // A difference of 0.06 LU still rounds to +0.1 and so counts as louder.
        QTest::newRow("a little louder") << LoudnessComparison(-23.0, -22.94)
                                         << QStringLiteral("Modified is +0.1 LU louder than reference");
        QTest::newRow("equal") << LoudnessComparison(-23.0, -23.0)
                               << QStringLiteral("Modified is as loud as reference");
        // A difference of -0.04 LU rounds to zero and reads as equal, as would anything that
        // rounds to 0.0.
        QTest::newRow("within 0.05 LU quieter") << LoudnessComparison(-23.0, -23.04)
                                                << QStringLiteral("Modified is as loud as reference");
        const QString notMeasurable = QStringLiteral("Loudness difference not measurable (silence or shorter than 0.4 s)");
        // A missing reading on either side, or on both as in the default-built comparison, gives
        // the not-measurable text.
        QTest::newRow("reference silent") << LoudnessComparison(std::nullopt, -23.0) << notMeasurable;
        QTest::newRow("modified silent") << LoudnessComparison(-23.0, std::nullopt) << notMeasurable;
        QTest::newRow("nothing measured") << LoudnessComparison() << notMeasurable;
    }
    void text()
    {
        QFETCH(LoudnessComparison, comparison);
        QFETCH(QString, expected);
        QCOMPARE(comparison.text(), expected);
    }
};

QTEST_GUILESS_MAIN(TestLoudnessComparison)
#include "tst_loudnesscomparison.moc"
