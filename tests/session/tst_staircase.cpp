/*
 * Tests the Staircase gain rule, its threshold estimate and its replay from stored trials. Helpers
 * feed a string of right and wrong answers into a new staircase, then read back the recorded gains
 * and the 1-based numbers of the trials marked as reversals. The table-driven rule test compares
 * these, along with the next gain and whether the run has finished. Further tests cover the
 * 80-trial limit, the sign of a cut, the spread over the last six reversals, estimates with few
 * reversals, replay, and a seeded simulated listener whose estimates must cluster near 3 dB.
 */
#include "session/staircase.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <random>

namespace {
// Answers written as a string: 'C' correct, 'W' wrong.
Staircase answered(double startingGain, const QString& answers)
{
    Staircase staircase(startingGain);
    // Any character other than 'C' counts as a wrong answer.
    for (QChar answer : answers)
        staircase.recordAnswer(answer == 'C');
    return staircase;
}

QList<double> gainsOf(const Staircase& staircase)
{
    QList<double> gains;
    // gainSize holds the magnitude, as signOfTheStartingGainIsKept checks, so a cut session also
    // gives positive values here.
    for (const StaircaseTrial& trial : staircase.trials())
        gains.append(trial.gainSize);
    return gains;
}

// 1-based numbers of the trials marked as reversals.
QList<int> reversalTrials(const Staircase& staircase)
{
    QList<int> numbers;
    for (int i = 0; i < staircase.trials().size(); ++i) {
        if (staircase.trials().at(i).reversal)
            numbers.append(i + 1);
    }
    return numbers;
}

// A listener whose chance of a right answer grows with the gain along a
// logistic, reaching 79.4 % (what three-down, one-up aims at) at 3 dB.
double probabilityCorrect(double gainSize, double width)
{
    // Setting 0.5 + 0.5/(1+e^-x) = 0.794 gives e^x = 0.588/0.412. The midpoint is placed that many
    // widths below 3 dB, so the curve reaches 79.4 % exactly at 3 dB.
    const double midpoint = 3.0 - width * std::log(0.588 / 0.412);
    return 0.5 + 0.5 / (1.0 + std::exp(-(gainSize - midpoint) / width));
}

// The full climb through all step sizes to the eighth reversal.
const QString eightReversals = "CCCCCCWCCCWCCCWCCCWCCC";
}

class TestStaircase : public QObject {
    Q_OBJECT
private slots:
    void rule_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<QString>("answers");
        QTest::addColumn<QList<double>>("gains");
        QTest::addColumn<QList<int>>("reversals");
        QTest::addColumn<double>("next");
        QTest::addColumn<bool>("finished");

        // Each listed gain is the one at which that answer was given. Three right answers in a row
        // lower the next gain by the first step of 4 dB.
        QTest::newRow("three correct step down 4 dB") << 12.0 << "CCC" << QList<double>{12, 12, 12} << QList<int>{}
                                                      << 8.0 << false;
        QTest::newRow("two correct stay") << 12.0 << "CC" << QList<double>{12, 12} << QList<int>{} << 12.0 << false;
        // A single wrong answer raises the gain at once, with no count needed.
        QTest::newRow("one wrong steps up 4 dB") << 12.0 << "W" << QList<double>{12} << QList<int>{} << 16.0 << false;
        QTest::newRow("count restarts after a step down")
            << 12.0 << "CCCCC" << QList<double>{12, 12, 12, 8, 8} << QList<int>{} << 8.0 << false;
        QTest::newRow("count restarts after a wrong answer")
            << 12.0 << "CCWCC" << QList<double>{12, 12, 12, 16, 16} << QList<int>{} << 16.0 << false;
        // The reversal is marked on the trial whose answer turns the direction. Here that is trial
        // 4, the third right answer at 16 dB after the rise.
        QTest::newRow("down after up is a reversal at the turning trial")
            << 12.0 << "WCCC" << QList<double>{12, 16, 16, 16} << QList<int>{4} << 12.0 << false;
        QTest::newRow("up after down is a reversal at the turning trial")
            << 12.0 << "CCCW" << QList<double>{12, 12, 12, 8} << QList<int>{4} << 12.0 << false;
        // After the second reversal the step halves, so the third right answer at 12 dB leads to
        // 10 dB, not 8.
        QTest::newRow("second reversal halves the step to 2 dB")
            << 12.0 << "CCCWCCC" << QList<double>{12, 12, 12, 8, 12, 12, 12} << QList<int>{4, 7} << 10.0 << false;
        // The step halves after the 2nd, 4th and 6th reversals (trials 10, 14 and 18), so the rise
        // after trial 19 is only 0.5 dB. The eighth reversal at trial 22 ends the run, with 7.5 dB
        // as the next gain.
        QTest::newRow("steps 4, 2, 1, 0.5 dB; eight reversals finish")
            << 12.0 << eightReversals
            << QList<double>{12, 12, 12, 8, 8, 8, 4, 8, 8, 8, 6, 8, 8, 8, 7, 8, 8, 8, 7.5, 8, 8, 8}
            << QList<int>{7, 10, 11, 14, 15, 18, 19, 22} << 7.5 << true;
        // Once the run has finished, further answers add no trials and leave the gain unchanged.
        QTest::newRow("answers after the end are ignored")
            << 12.0 << eightReversals + "WWW"
            << QList<double>{12, 12, 12, 8, 8, 8, 4, 8, 8, 8, 6, 8, 8, 8, 7, 8, 8, 8, 7.5, 8, 8, 8}
            << QList<int>{7, 10, 11, 14, 15, 18, 19, 22} << 7.5 << true;
        // A 4 dB step down from 2 dB is clamped to the 0.5 dB floor.
        QTest::newRow("a step down stops at the floor")
            << 2.0 << "CCC" << QList<double>{2, 2, 2} << QList<int>{} << 0.5 << false;
        // Trials 4 to 6 show that at the floor three right answers neither lower the gain nor mark
        // a reversal. The wrong answer at trial 7 turns the direction and rises 4 dB to 4.5.
        QTest::newRow("at the floor three correct change nothing; a wrong one turns")
            << 2.0 << "CCCCCCW" << QList<double>{2, 2, 2, 0.5, 0.5, 0.5, 0.5} << QList<int>{7} << 4.5 << false;
        QTest::newRow("a step up stops at the ceiling")
            << 18.0 << "W" << QList<double>{18} << QList<int>{} << 20.0 << false;
        // At the ceiling, the second wrong answer leaves the gain at 20 and marks no reversal. The
        // three right answers then turn it down to 16, with the reversal at trial 5.
        QTest::newRow("at the ceiling a wrong one changes nothing; three correct turn")
            << 18.0 << "WWCCC" << QList<double>{18, 20, 20, 20, 20} << QList<int>{5} << 16.0 << false;
        // The starting gain is clamped into the 0.5 to 20 dB range before any answer is given.
        QTest::newRow("starting gain above the range") << 30.0 << "" << QList<double>{} << QList<int>{} << 20.0 << false;
        QTest::newRow("starting gain below the range") << 0.1 << "" << QList<double>{} << QList<int>{} << 0.5 << false;
    }
    void rule()
    {
        QFETCH(double, start);
        QFETCH(QString, answers);
        QFETCH(QList<double>, gains);
        QFETCH(QList<int>, reversals);
        QFETCH(double, next);
        QFETCH(bool, finished);

        const Staircase staircase = answered(start, answers);
        QCOMPARE(gainsOf(staircase), gains);
        QCOMPARE(reversalTrials(staircase), reversals);
        QCOMPARE(staircase.reversalCount(), reversals.size());
        QCOMPARE(staircase.trialCount(), gains.size());
        QCOMPARE(staircase.currentGainSize(), next);
        QCOMPARE(staircase.isFinished(), finished);
        for (int i = 0; i < staircase.trials().size(); ++i)
            QCOMPARE(staircase.trials().at(i).correct, answers.at(i) == 'C');
    }

    void eightyTrialsFinishWithoutEnoughReversals()
    {
        // Always two right, then a wrong one: the gain only ever climbs.
        Staircase staircase(12.0);
        for (int i = 0; i < 79; ++i)
            staircase.recordAnswer(i % 3 != 2);
        QVERIFY(!staircase.isFinished());
        // This 80th answer is only the second right one since the last wrong, so the gain stays at
        // the 20 dB ceiling and the trial limit alone ends the run.
        staircase.recordAnswer(true);
        QVERIFY(staircase.isFinished());
        QCOMPARE(staircase.trialCount(), 80);
        QCOMPARE(staircase.reversalCount(), 0);
        QCOMPARE(staircase.currentGainSize(), 20.0);
        // A finished staircase ignores further answers, so the count stays at 80.
        staircase.recordAnswer(true);
        QCOMPARE(staircase.trialCount(), 80);
    }

    void signOfTheStartingGainIsKept_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("first");
        QTest::addColumn<double>("afterWrong");
        QTest::newRow("boost") << 6.0 << 6.0 << 10.0;
        QTest::newRow("cut") << -6.0 << -6.0 << -10.0;
        // A cut beyond the range is clamped to -20, and a wrong answer cannot move it further from
        // zero.
        QTest::newRow("cut beyond the range") << -25.0 << -20.0 << -20.0;
        // Zero is treated as a boost and raised to the 0.5 dB floor, so a wrong answer then adds 4
        // dB, giving 4.5.
        QTest::newRow("zero counts as a boost") << 0.0 << 0.5 << 4.5;
    }
    void signOfTheStartingGainIsKept()
    {
        QFETCH(double, start);
        QFETCH(double, first);
        QFETCH(double, afterWrong);
        Staircase staircase(start);
        // currentGain carries the sign, while currentGainSize is its magnitude.
        QCOMPARE(staircase.currentGain(), first);
        QCOMPARE(staircase.currentGainSize(), std::abs(first));
        staircase.recordAnswer(false);
        QCOMPARE(staircase.currentGain(), afterWrong);
        QCOMPARE(staircase.trials().first().gainSize, std::abs(first));
    }

    void estimateSpreadIsOverTheLastSixReversals()
    {
        const Staircase staircase = answered(12.0, eightReversals);
        // reversalGains lists the gain at each reversal in order. The spread uses only the last
        // six of these eight.
        QCOMPARE(staircase.reversalGains(), (QList<double>{4, 8, 6, 8, 7, 8, 7.5, 8}));
        const ThresholdEstimate estimate = staircase.estimate();
        QVERIFY(estimate.isValid());
        QCOMPARE(estimate.reversalsUsed, 6);
        // 6, 8, 7, 8, 7.5, 8: mean 7.4167, sample variance 3.2083 / 5.
        QVERIFY(std::abs(estimate.standardDeviation - std::sqrt(3.208333333333333 / 5)) < 1e-12);
        QVERIFY(estimate.threshold >= Staircase::minimumGainSize);
        QVERIFY(estimate.threshold <= Staircase::maximumGainSize);
    }

    void estimateWithFewReversals_data()
    {
        QTest::addColumn<QString>("answers");
        QTest::addColumn<int>("used");
        QTest::addColumn<double>("deviation");
        // With no reversal the estimate is invalid and its deviation is zero. With one reversal
        // the deviation is also zero.
        QTest::newRow("none") << "CCCCCC" << 0 << 0.0;
        QTest::newRow("one") << "CCCW" << 1 << 0.0;
        // Reversals at 8 and 12 dB.
        QTest::newRow("two") << "CCCWCCC" << 2 << std::sqrt(8.0);
    }
    void estimateWithFewReversals()
    {
        QFETCH(QString, answers);
        QFETCH(int, used);
        QFETCH(double, deviation);
        const ThresholdEstimate estimate = answered(12.0, answers).estimate();
        // The estimate is expected to be valid exactly when at least one reversal was used.
        QCOMPARE(estimate.isValid(), used > 0);
        QCOMPARE(estimate.reversalsUsed, used);
        QVERIFY(std::abs(estimate.standardDeviation - deviation) < 1e-12);
    }

    void replayRebuildsAStoredSession()
    {
        // The original runs as a cut from -12 dB. Its trials are handed back with negative gains,
        // so replay must keep the sign and rebuild the reversals from the answers alone.
        const Staircase original = answered(-12.0, eightReversals);
        QList<Staircase::PlayedTrial> played;
        for (const StaircaseTrial& trial : original.trials())
            played.append({-trial.gainSize, trial.correct});

        // replay takes each trial's signed gain and answer in order. It must reproduce the same
        // gains, reversals, next gain, finished state and estimate.
        const Staircase rebuilt = Staircase::replay(played);
        QCOMPARE(gainsOf(rebuilt), gainsOf(original));
        QCOMPARE(reversalTrials(rebuilt), reversalTrials(original));
        QCOMPARE(rebuilt.currentGain(), original.currentGain());
        QVERIFY(rebuilt.isFinished());
        QCOMPARE(rebuilt.estimate().threshold, original.estimate().threshold);
        QCOMPARE(rebuilt.estimate().standardDeviation, original.estimate().standardDeviation);

        // An empty replay gives no trials and an invalid estimate.
        const Staircase empty = Staircase::replay({});
        QCOMPARE(empty.trialCount(), 0);
        QVERIFY(!empty.estimate().isValid());
    }

    void findsASimulatedListenersThreshold()
    {
        // 200 seeded sessions from the training default of 12 dB against a
        // listener whose 79.4 % point is at 3 dB with a slope of 1 dB.
        QList<double> estimates;
        // Seeds 1 to 200 make each simulated session repeatable.
        for (unsigned seed = 1; seed <= 200; ++seed) {
            std::mt19937 random(seed);
            std::uniform_real_distribution<double> uniform(0.0, 1.0);
            Staircase staircase(12.0);
            while (!staircase.isFinished())
                staircase.recordAnswer(uniform(random) < probabilityCorrect(staircase.currentGainSize(), 1.0));
            QVERIFY(staircase.trialCount() >= 20);
            const ThresholdEstimate estimate = staircase.estimate();
            QVERIFY(estimate.isValid());
            estimates.append(estimate.threshold);
        }
        std::sort(estimates.begin(), estimates.end());
        // With 200 sorted estimates, the median is the mean of the 100th and 101st, at indices 99
        // and 100.
        const double median = (estimates.at(99) + estimates.at(100)) / 2;
        QVERIFY2(std::abs(median - 3.0) <= 0.5, qPrintable(QString::number(median)));
        const auto near = std::count_if(estimates.begin(), estimates.end(),
                                        [](double estimate) { return std::abs(estimate - 3.0) <= 1.5; });
        // At least 180 of the 200 estimates, that is 90 %, must lie within 1.5 dB of the 3 dB
        // target.
        QVERIFY2(near >= 180, qPrintable(QString("%1 of 200 within 1.5 dB").arg(near)));
    }
};

QTEST_GUILESS_MAIN(TestStaircase)
#include "tst_staircase.moc"
