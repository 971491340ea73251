/*
 * Tests PsychometricFit::threshold on trial lists built by the local append helper. One case
 * generates answers at 40 gains whose share of right answers follows a logistic rising from one
 * half to one. The fit must then return the chosen threshold within 0.05 dB. Other cases check
 * that uniform answers pin the result to the 0.5 and 20 dB ends, and that an empty list gives 0.5.
 */
#include "session/psychometricfit.h"

#include <QtTest>

#include <cmath>

namespace {
// count trials at gainSize, of which `correct` were right.
void append(QList<StaircaseTrial>& trials, double gainSize, int correct, int count)
{
    // The first `correct` trials are marked right and the rest wrong. The third field is false for
    // every trial.
    for (int i = 0; i < count; ++i)
        trials.append({gainSize, i < correct, false});
}
}

class TestPsychometricFit : public QObject {
    Q_OBJECT
private slots:
    void recoversTheTargetPointOfExactProportions_data()
    {
        QTest::addColumn<double>("threshold");
        QTest::addColumn<double>("width");
        QTest::newRow("3 dB, steep") << 3.0 << 0.5;
        QTest::newRow("3 dB, 1 dB slope") << 3.0 << 1.0;
        QTest::newRow("7.5 dB, shallow") << 7.5 << 3.0;
    }
    void recoversTheTargetPointOfExactProportions()
    {
        QFETCH(double, threshold);
        QFETCH(double, width);
        // Many trials per gain, answered right in exactly the proportion the
        // function predicts: the fit has to land on the function's 79.4 % point.
        const double offset = std::log((2 * PsychometricFit::targetProportion - 1)
                                       / (2 - 2 * PsychometricFit::targetProportion));
        // Solving 0.5 + 0.5/(1+e^-x) = t gives x = log((2t-1)/(2-2t)), which is `offset`. Moving
        // the midpoint `width * offset` below the threshold makes the logistic equal
        // targetProportion exactly at `threshold`.
        const double midpoint = threshold - width * offset;
        QList<StaircaseTrial> trials;
        for (double gain = 0.5; gain <= 20.0; gain += 0.5) {
            const double p = 0.5 + 0.5 / (1 + std::exp(-(gain - midpoint) / width));
            // The loop gives 40 gains from 0.5 to 20 dB in exact binary steps, with 1000 trials at
            // each. The right count is rounded, so p = 0.7942 gives 794.
            append(trials, gain, int(std::lround(p * 1000)), 1000);
        }
        const double fitted = PsychometricFit::threshold(trials);
        QVERIFY2(std::abs(fitted - threshold) <= 0.05, qPrintable(QString::number(fitted)));
    }

    void staysWithinTheStaircaseRange_data()
    {
        QTest::addColumn<bool>("correct");
        QTest::addColumn<double>("expected");
        QTest::newRow("every answer right") << true << 0.5;
        QTest::newRow("every answer wrong") << false << 20.0;
    }
    void staysWithinTheStaircaseRange()
    {
        QFETCH(bool, correct);
        QFETCH(double, expected);
        QList<StaircaseTrial> trials;
        for (double gain : {0.5, 4.0, 20.0})
            append(trials, gain, correct ? 10 : 0, 10);
        // The comparison is exact: all right must give the 0.5 dB floor and all wrong the 20 dB
        // ceiling.
        QCOMPARE(PsychometricFit::threshold(trials), expected);
    }

    void noTrialsGiveTheLowestGain()
    {
        // An empty list is expected to give the lowest gain, not an error value.
        QCOMPARE(PsychometricFit::threshold({}), 0.5);
    }
};

QTEST_GUILESS_MAIN(TestPsychometricFit)
#include "tst_psychometricfit.moc"
