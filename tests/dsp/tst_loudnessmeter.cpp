/*
 * Checks LoudnessMeter, which reads integrated loudness in LUFS from channel pointers over a frame
 * range, either in one static measure call or by feeding an instance frame by frame and asking for
 * its integrated loudness. Tests check the sine calibration at two rates and levels, the 6 dB step
 * from doubling amplitude, exact reuse of a sub-range, equality of piecewise and one-shot input,
 * and the cases that return no value or throw. Signals come from TestSignals with fixed seeds, so
 * readings repeat from run to run.
 */
#include "dsp/loudnessmeter.h"

#include "testsignals.h"

#include <QtTest>

#include <optional>
#include <stdexcept>
#include <vector>

namespace {

// Measures frames from start up to end, with the same rate for both channel pointers.
std::optional<double> measureStereo(const std::vector<float>& left, const std::vector<float>& right, int rate,
                                    std::size_t start, std::size_t end)
{
    return LoudnessMeter::measure({left.data(), right.data()}, rate, start, end);
}

std::optional<double> measureStereo(const std::vector<float>& both, int rate)
{
    // Plays the same samples on both channels over their whole length.
    return measureStereo(both, both, rate, 0, both.size());
}

} // namespace

class TestLoudnessMeter : public QObject {
    Q_OBJECT

private slots:
    // The EBU R128 calibration: a 1 kHz sine at -23 dBFS on both channels
    // reads -23.0 LUFS.
    void sineReadsItsLevel_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<double>("peakDbfs");
        QTest::newRow("44.1 kHz, -23 dBFS") << 44100 << -23.0;
        QTest::newRow("48 kHz, -23 dBFS") << 48000 << -23.0;
        QTest::newRow("48 kHz, -40 dBFS") << 48000 << -40.0;
    }
    void sineReadsItsLevel()
    {
        QFETCH(int, rate);
        QFETCH(double, peakDbfs);
        // Ten seconds of the sine; the static cast keeps the product of rate and ten in size_t.
        const auto sine = TestSignals::sine(static_cast<std::size_t>(rate) * 10, rate, 1000.0, peakDbfs);
        const auto lufs = measureStereo(sine, rate);
        QVERIFY(lufs.has_value());
        QVERIFY2(std::abs(*lufs - peakDbfs) <= 0.1, qPrintable(QString::number(*lufs)));
    }

    void doublingAddsSixDecibels()
    {
        const int rate = 48000;
        const auto noise = TestSignals::pinkNoise(rate * 10, 7, -26.0);
        std::vector<float> doubled = noise;
        for (float& sample : doubled)
            sample *= 2.0f;
        const auto quiet = measureStereo(noise, rate);
        const auto loud = measureStereo(doubled, rate);
        QVERIFY(quiet && loud);
        // Doubling amplitude adds 20 log10 2, about 6.0206 dB; the test allows 0.01 either way.
        QVERIFY2(std::abs(*loud - *quiet - 6.0206) <= 0.01, qPrintable(QString::number(*loud - *quiet)));
    }

    // A loud first half and a quiet second half: the range [half, end) reads
    // the quiet half alone, to the bit.
    void measuresOnlyTheRange()
    {
        const int rate = 44100;
        const std::size_t half = rate * 5;
        // Five seconds at -10 followed by five at -35 put a 25 dB step between the halves.
        auto loud = TestSignals::pinkNoise(half, 1, -10.0);
        const auto quiet = TestSignals::pinkNoise(half, 2, -35.0);
        std::vector<float> whole = loud;
        whole.insert(whole.end(), quiet.begin(), quiet.end());

        const auto range = measureStereo(whole, whole, rate, half, whole.size());
        const auto alone = measureStereo(quiet, rate);
        const auto all = measureStereo(whole, rate);
        QVERIFY(range && alone && all);
        // QCOMPARE demands an exact match, so measuring from half must act like a meter started
        // fresh there, with nothing from the loud half left over.
        QCOMPARE(*range, *alone);
        // The whole signal must read more than 10 LU above the quiet half, showing the loud half
        // counts when it is in range.
        QVERIFY(*all > *range + 10.0);
    }

    // Added in pieces of odd sizes reads the same as added at once.
    void piecesAddUp()
    {
        const int rate = 48000;
        const auto noise = TestSignals::pinkNoise(rate * 3, 3, -20.0);
        // One channel, so add gets a single pointer per call.
        LoudnessMeter meter(1, rate);
        for (std::size_t at = 0; at < noise.size();) {
            // 997 frames per call: 144000 frames give 144 full pieces of 997, 143568 frames, then
            // a last piece of 432.
            const std::size_t n = std::min<std::size_t>(997, noise.size() - at);
            meter.add({noise.data() + at}, n);
            at += n;
        }
        const auto whole = LoudnessMeter::measure({noise.data()}, rate, 0, noise.size());
        QVERIFY(whole && meter.integratedLoudness());
        // The piecewise result must equal the one-shot measure exactly, so piece borders must not
        // change any block.
        QCOMPARE(*meter.integratedLoudness(), *whole);
    }

    void notMeasurable_data()
    {
        QTest::addColumn<std::vector<float>>("samples");
        QTest::addColumn<int>("rate");
        const int rate = 48000;
        QTest::newRow("silence") << std::vector<float>(rate * 5, 0.0f) << rate;
        // A -80 dBFS sine lies below the absolute gate at -70 LUFS, so every block is gated out
        // and no value is given.
        QTest::newRow("below the -70 LUFS gate") << TestSignals::sine(rate * 5, rate, 1000.0, -80.0) << rate;
        // 0.39 s is 18720 frames at 48 kHz, just short of one 400 ms block.
        QTest::newRow("shorter than one 400 ms block")
            << TestSignals::sine(rate * 39 / 100, rate, 1000.0, -10.0) << rate;
        QTest::newRow("no frames") << std::vector<float>() << rate;
        QTest::newRow("no sample rate") << TestSignals::sine(rate * 5, rate, 1000.0, -10.0) << 0;
    }
    void notMeasurable()
    {
        QFETCH(std::vector<float>, samples);
        QFETCH(int, rate);
        QVERIFY(!measureStereo(samples, rate).has_value());
    }

    void justOverOneBlockIsMeasurable()
    {
        const int rate = 48000;
        // 0.41 s is 19680 frames, enough for one whole block, which must still read -23 within
        // 0.1.
        const auto sine = TestSignals::sine(rate * 41 / 100, rate, 1000.0, -23.0);
        const auto lufs = measureStereo(sine, rate);
        QVERIFY(lufs.has_value());
        QVERIFY(std::abs(*lufs + 23.0) <= 0.1);
    }

    void refusesWhatLibebur128Refuses()
    {
        // Zero channels or a zero sample rate make the constructor throw std::invalid_argument.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, LoudnessMeter(0, 48000));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, LoudnessMeter(2, 0));
        LoudnessMeter stereo(2, 48000);
        const float sample = 0.0f;
        // A stereo meter given only one channel pointer also throws std::invalid_argument.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, stereo.add({&sample}, 1));
    }
};

QTEST_GUILESS_MAIN(TestLoudnessMeter)
#include "tst_loudnessmeter.moc"
