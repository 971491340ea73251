// The statistics a reviewer asks for, against values computed independently
// (Python: statistics.NormalDist, exact binomial sums with bisection).
#include "stats/normaldistribution.h"
#include "stats/proportioninterval.h"
#include "stats/sensitivityindex.h"

#include <QtTest>

#include <cmath>

// Declaring both enums as metatypes lets them serve as QTest columns and be read back with QFETCH
// in sensitivity().
Q_DECLARE_METATYPE(SensitivityIndex::Model)
Q_DECLARE_METATYPE(SensitivityIndex::Bound)

class TestReviewerStatistics : public QObject {
    Q_OBJECT
private slots:
    void normalQuantile_data();
    void normalQuantile();
    void clopperPearson_data();
    void clopperPearson();
    void sensitivity_data();
    void sensitivity();
    void sensitivityNeedsBothKindsOfTrial();
};

void TestReviewerStatistics::normalQuantile_data()
{
    QTest::addColumn<double>("p");
    QTest::addColumn<double>("z");
    // Rows span both tails down to 1e-10 and up to 0.999999, plus the centre 0.5, where the
    // quantile must come out as 0.0.
    QTest::newRow("1e-10") << 1e-10 << -6.361340902404056;
    QTest::newRow("0.001") << 0.001 << -3.090232306167813;
    QTest::newRow("0.025") << 0.025 << -1.9599639845400538;
    QTest::newRow("0.3") << 0.3 << -0.5244005127080407;
    QTest::newRow("0.5") << 0.5 << 0.0;
    QTest::newRow("0.75") << 0.75 << 0.6744897501960817;
    QTest::newRow("0.975") << 0.975 << 1.9599639845400536;
    QTest::newRow("0.999999") << 0.999999 << 4.753424308817089;
}

void TestReviewerStatistics::normalQuantile()
{
    QFETCH(double, p);
    QFETCH(double, z);
    QVERIFY2(std::fabs(NormalDistribution::quantile(p) - z) < 1e-9, qPrintable(QString::number(p)));
    // For p in (0, 1], 1/p is never below 1, so the tolerance is 1e-12/p: about 2e-12 at p = 0.5
    // and 1e-9 at p = 0.001.
    QVERIFY(std::fabs(NormalDistribution::cdf(z) - p) < 1e-12 * std::max(1.0, 1.0 / p));
}

void TestReviewerStatistics::clopperPearson_data()
{
    QTest::addColumn<int>("k");
    QTest::addColumn<int>("n");
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    // With k = 0 the lower end must be exactly 0, and with k = n (the 10 of 10 row) the upper end
    // must be exactly 1; the two rows mirror each other.
    QTest::newRow("0 of 10") << 0 << 10 << 0.000000000000 << 0.308497107819;
    QTest::newRow("1 of 10") << 1 << 10 << 0.002528578544 << 0.445016117028;
    // At k = n/2 the interval is symmetric about 0.5, so lower and upper add to 1 in this row and
    // in 50 of 100.
    QTest::newRow("5 of 10") << 5 << 10 << 0.187086028447 << 0.812913971553;
    QTest::newRow("10 of 10") << 10 << 10 << 0.691502892181 << 1.000000000000;
    QTest::newRow("7 of 20") << 7 << 20 << 0.153909204785 << 0.592188534533;
    QTest::newRow("15 of 20") << 15 << 20 << 0.508954128292 << 0.913428530899;
    QTest::newRow("50 of 100") << 50 << 100 << 0.398321129503 << 0.601678870497;
    QTest::newRow("3 of 5") << 3 << 5 << 0.146632799635 << 0.947255049474;
    QTest::newRow("60 of 80") << 60 << 80 << 0.640636524093 << 0.840120355493;
}

void TestReviewerStatistics::clopperPearson()
{
    QFETCH(int, k);
    QFETCH(int, n);
    QFETCH(double, lower);
    QFETCH(double, upper);
    const ProportionInterval interval = ProportionInterval::clopperPearson(k, n);
    // An exact comparison: the proportion must be the same double as k divided by n, e.g. 7/20
    // gives 0.35.
    QCOMPARE(interval.proportion, double(k) / n);
    QVERIFY2(std::fabs(interval.lower - lower) < 1e-9, qPrintable(QString::number(interval.lower, 'g', 12)));
    QVERIFY2(std::fabs(interval.upper - upper) < 1e-9, qPrintable(QString::number(interval.upper, 'g', 12)));
}

void TestReviewerStatistics::sensitivity_data()
{
    QTest::addColumn<SensitivityIndex::Model>("model");
    QTest::addColumn<int>("hits");
    QTest::addColumn<int>("xIsB");
    QTest::addColumn<int>("falseAlarms");
    QTest::addColumn<int>("xIsA");
    QTest::addColumn<double>("dPrime");
    QTest::addColumn<double>("bias");
    QTest::addColumn<SensitivityIndex::Bound>("bound");
    // Each row holds hits out of trials where X was B, and false alarms out of trials where X was
    // A. The 2AFC values match d' = (z(H) − z(F))/√2: for H = 0.75 and F = 0.25 that is
    // 1.349/1.414 = 0.9539. The bias in every row matches −(z(H) + z(F))/2.
    const auto twoAfc = SensitivityIndex::Model::TwoAlternative;
    const auto abx = SensitivityIndex::Model::AbxIndependentObservation;
    using B = SensitivityIndex::Bound;
    // Proportion correct 0.75 without bias: the textbook 0.95 and 1.79.
    QTest::newRow("2AFC Pc 0.75") << twoAfc << 15 << 20 << 5 << 20 << 0.953872552409 << 0.0 << B::Exact;
    // These are the same counts as the 2AFC row, and the ABX model must give a larger d' for them.
    QTest::newRow("ABX Pc 0.75") << abx << 15 << 20 << 5 << 20 << 1.790434288894 << 0.0 << B::Exact;
    // The perfect rows match a rate of 1 or 0 moved by half a trial: 10/10 gives 0.95 and 0/10
    // gives 0.05, so (1.645 + 1.645)/√2 = 2.326. These values are reported as AtLeast.
    QTest::newRow("2AFC perfect") << twoAfc << 10 << 10 << 0 << 10 << 2.326174307353 << 0.0 << B::AtLeast;
    QTest::newRow("ABX perfect") << abx << 10 << 10 << 0 << 10 << 3.432704580088 << 0.0 << B::AtLeast;
    QTest::newRow("2AFC below chance") << twoAfc << 4 << 12 << 6 << 8 << -0.781506470378 << -0.121881225450
                                       << B::Exact;
    // Equal hit and false-alarm rates (0.9 and 0.9) give d' = 0, with all of the difference going
    // into the bias: −z(0.9) = −1.2816.
    QTest::newRow("ABX always X = B") << abx << 9 << 10 << 9 << 10 << 0.0 << -1.281551565545 << B::Exact;
    // No hits means a lower value can only be an upper limit, hence AtMost. 0/6 is taken as 0.5/6,
    // so the bias is 1.383/2 = 0.6915.
    QTest::newRow("ABX never hits") << abx << 0 << 6 << 3 << 6 << -1.819471108301 << 0.691497063550 << B::AtMost;
    // Here H = 12/16 gives z = 0.6745 and F = 2/4 gives z = 0. This yields d' = 0.6745/√2 = 0.4769
    // and bias = −0.6745/2 = −0.3372.
    QTest::newRow("2AFC biased") << twoAfc << 12 << 16 << 2 << 4 << 0.476936276204 << -0.337244875098 << B::Exact;
}

void TestReviewerStatistics::sensitivity()
{
    QFETCH(SensitivityIndex::Model, model);
    QFETCH(int, hits);
    QFETCH(int, xIsB);
    QFETCH(int, falseAlarms);
    QFETCH(int, xIsA);
    QFETCH(double, dPrime);
    QFETCH(double, bias);
    QFETCH(SensitivityIndex::Bound, bound);
    // The braces pass the counts in the order hits, X-is-B trials, false alarms, X-is-A trials.
    const std::optional<SensitivityIndex> index =
        SensitivityIndex::compute(model, {hits, xIsB, falseAlarms, xIsA});
    QVERIFY(index);
    QVERIFY2(std::fabs(index->dPrime - dPrime) < 1e-8, qPrintable(QString::number(index->dPrime, 'g', 12)));
    QVERIFY2(std::fabs(index->bias - bias) < 1e-9, qPrintable(QString::number(index->bias, 'g', 12)));
    QCOMPARE(index->bound, bound);
}

void TestReviewerStatistics::sensitivityNeedsBothKindsOfTrial()
{
    // With no X-is-A trials (or, on the next line, no X-is-B trials), one of the two rates is
    // undefined, and compute must return an empty optional.
    QVERIFY(!SensitivityIndex::compute(SensitivityIndex::Model::TwoAlternative, {3, 5, 0, 0}));
    QVERIFY(!SensitivityIndex::compute(SensitivityIndex::Model::AbxIndependentObservation, {0, 0, 2, 5}));
}

QTEST_GUILESS_MAIN(TestReviewerStatistics)
#include "tst_reviewerstatistics.moc"
