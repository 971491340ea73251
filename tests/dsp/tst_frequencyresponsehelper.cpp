/*
 * Checks two helpers. logspace spaces count points geometrically from start towards stop, and
 * calculate_frequency_response turns numerator b and denominator a coefficients into a dB
 * magnitude at each requested frequency for a given sample rate. Data-driven slots pass
 * coefficient and point lists through the Values column type. Several checks feed logspace grids
 * straight into the response function, as a graph would. Comparisons are exact where the output
 * must match to the bit, and use small tolerances where rounding in pow and log10 enters.
 */
#include "dsp/frequencyresponsehelper.h"

#include <QtTest>

#include <cmath>
#include <vector>

using Values = std::vector<double>;
// Registers std::vector<double> with Qt's meta-type system so that addColumn and QFETCH can carry
// whole coefficient and frequency lists in one cell.
Q_DECLARE_METATYPE(Values)

class TestFrequencyResponseHelper : public QObject {
    Q_OBJECT

private slots:
    void logspaceExactPoints_data();
    void logspaceExactPoints();
    void logspaceGraphGrid();
    void logspaceSinglePointIsFirstPointOfGrid();
    void logspaceDropsValueRoundedBelowStart();
    void responseValues_data();
    void responseValues();
    void equalCoefficientsGiveZeroDb();
    void responseRisesForHighpassLikeFilter();
    void responseHasOneValuePerFrequency_data();
    void responseHasOneValuePerFrequency();
    void degenerateCoefficientsGiveInfinities();
};

void TestFrequencyResponseHelper::logspaceExactPoints_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("stop");
    QTest::addColumn<int>("count");
    QTest::addColumn<Values>("expected");

    // With 4 points over three decades the step is one decade, so every value is a power of ten
    // and must come out exact.
    QTest::newRow("decades") << 1.0 << 1000.0 << 4 << Values{1.0, 10.0, 100.0, 1000.0};
    // Going from 100 down to 1, every point after the first lies below start and is dropped, so
    // only 100 remains rather than a descending grid.
    QTest::newRow("descending keeps values not below start") << 100.0 << 1.0 << 10 << Values{100.0};
    // A count of zero or less yields an empty vector rather than an error, as does the negative
    // row below.
    QTest::newRow("zero count") << 20.0 << 22050.0 << 0 << Values{};
    QTest::newRow("negative count") << 20.0 << 22050.0 << -3 << Values{};
}

void TestFrequencyResponseHelper::logspaceExactPoints()
{
    QFETCH(double, start);
    QFETCH(double, stop);
    QFETCH(int, count);
    QFETCH(Values, expected);

    QCOMPARE(FrequencyResponseHelper::logspace(start, stop, count), expected);
}

void TestFrequencyResponseHelper::logspaceGraphGrid()
{
    // Ten points from 1 to 100 must hit both ends exactly and rise strictly, which the loop checks
    // pair by pair.
    const Values ten = FrequencyResponseHelper::logspace(1.0, 100.0, 10);
    QCOMPARE(ten.size(), std::size_t(10));
    QCOMPARE(ten.front(), 1.0);
    QCOMPARE(ten.back(), 100.0);
    for (std::size_t i = 1; i < ten.size(); ++i)
        QVERIFY(ten[i] > ten[i - 1]);

    // The 20 Hz to 22050 Hz grid of 1000 points is the one a graph plots at 44.1 kHz.
    const Values grid = FrequencyResponseHelper::logspace(20.0, 22050.0, 1000);
    QCOMPARE(grid.size(), std::size_t(1000));
    // The end points are not clamped: rounding leaves them a hair above.
    QVERIFY(grid.front() >= 20.0 && grid.front() < 20.0 + 1e-12);
    // Second point is 20 times the common ratio: (22050 / 20)^(1/999) is about 1.0070370, and
    // times 20 gives about 20.1407398.
    QVERIFY(std::abs(grid[1] - 20.1407398) < 1e-7);
    QVERIFY(std::abs(grid.back() - 22050.0) < 1e-9);
    // Every neighbouring pair must share this ratio to 1e-12, which proves the spacing is
    // geometric over the whole grid and not only at its ends.
    const double ratio = std::pow(22050.0 / 20.0, 1.0 / 999.0);
    for (std::size_t i = 1; i < grid.size(); ++i)
        QVERIFY(std::abs(grid[i] / grid[i - 1] - ratio) < 1e-12);
}

void TestFrequencyResponseHelper::logspaceSinglePointIsFirstPointOfGrid()
{
    const Values single = FrequencyResponseHelper::logspace(20.0, 22050.0, 1);
    QCOMPARE(single.size(), std::size_t(1));
    // A single point must be the same value as the first of a 1000-point grid, so the step size
    // never enters the first point.
    QCOMPARE(single.front(), FrequencyResponseHelper::logspace(20.0, 22050.0, 1000).front());
}

// 10^log10(8) rounds just below 8; such a value is left out, not clamped.
void TestFrequencyResponseHelper::logspaceDropsValueRoundedBelowStart()
{
    // The check depends on the platform's pow and log10 rounding 10^log10(8) below 8, so it is
    // skipped where they round up.
    if (!(std::pow(10.0, std::log10(8.0)) < 8.0))
        QSKIP("this math library rounds 10^log10(8) up");
    // Three points from 8 to 800 would be 8, 80 and 800; the first lands a hair below 8 and is
    // dropped, leaving two values.
    const Values values = FrequencyResponseHelper::logspace(8.0, 800.0, 3);
    QCOMPARE(values.size(), std::size_t(2));
    QVERIFY(std::abs(values[0] - 80.0) < 1e-12);
    QVERIFY(std::abs(values[1] - 800.0) < 1e-12);
}

void TestFrequencyResponseHelper::responseValues_data()
{
    QTest::addColumn<Values>("b");
    QTest::addColumn<Values>("a");
    QTest::addColumn<double>("hz");
    QTest::addColumn<double>("expectedDb");

    QTest::newRow("unit constant") << Values{1.0} << Values{1.0} << 1000.0 << 0.0;
    QTest::newRow("constant gain") << Values{10.0} << Values{1.0} << 5000.0 << 20.0;
    // With b = {2, 1} and a = {1, 1}, at 0.5 Hz z^-1 is nearly 1, so H is nearly 3 / 2 and the
    // level is nearly 20 log10 1.5, about 3.52 dB.
    QTest::newRow("first order near DC") << Values{2.0, 1.0} << Values{1.0, 1.0} << 0.5 << 20 * std::log10(1.5);
    // At 11025 Hz, a quarter of 44100, z^-1 = -j: |2 - j|^2 = 5 and |1 - j|^2 = 2, so the power
    // ratio is 2.5 and the level 10 log10 2.5.
    QTest::newRow("first order quarter rate") << Values{2.0, 1.0} << Values{1.0, 1.0} << 11025.0
                                              << 10 * std::log10(2.5);
    // The fourth taps, 7 and -3, would change the level if used; with only the first three counted
    // H is 1, and the expected value is 0 dB.
    QTest::newRow("coefficients beyond three unused")
        << Values{1.0, 0.0, 0.0, 7.0} << Values{1.0, 0.0, 0.0, -3.0} << 3000.0 << 0.0;
    // H = 1 + z^-2 at an eighth of the rate: |1 - j| = sqrt 2.
    QTest::newRow("second tap at 5512.5 Hz") << Values{1.0, 0.0, 1.0} << Values{1.0} << 5512.5
                                               << 20 * std::log10(std::sqrt(2.0));
}

void TestFrequencyResponseHelper::responseValues()
{
    QFETCH(Values, b);
    QFETCH(Values, a);
    QFETCH(double, hz);
    QFETCH(double, expectedDb);

    // Every row uses 44.1 kHz and one frequency, so exactly one dB value must come back.
    const Values db = FrequencyResponseHelper::calculate_frequency_response(b, a, 44100.0, {hz});
    QCOMPARE(db.size(), std::size_t(1));
    // The failure message prints the measured value to 17 digits so that a near miss can be read
    // off the log.
    QVERIFY2(std::abs(db[0] - expectedDb) < 1e-9, qPrintable(QString::number(db[0], 'g', 17)));
}

void TestFrequencyResponseHelper::equalCoefficientsGiveZeroDb()
{
    const Values coefficients{0.8, -1.3, 0.45};
    const Values frequencies = FrequencyResponseHelper::logspace(20.0, 22050.0, 200);
    // Identical numerator and denominator cancel to H = 1 at every frequency, so all 200 points
    // must read 0 dB within 1e-12.
    for (const double db : FrequencyResponseHelper::calculate_frequency_response(coefficients, coefficients, 44100.0,
                                                                                 frequencies))
        QVERIFY(std::abs(db) < 1e-12);
}

void TestFrequencyResponseHelper::responseRisesForHighpassLikeFilter()
{
    // At 0.5, 1 and 2 Hz this filter sits within 1e-4 of its DC level of about 3.5218 dB, yet must
    // still rise strictly with frequency.
    const Values db =
        FrequencyResponseHelper::calculate_frequency_response({2.0, 1.0}, {1.0, 1.0}, 44100.0, {0.5, 1.0, 2.0});
    QCOMPARE(db.size(), std::size_t(3));
    for (const double value : db)
        QVERIFY(std::abs(value - 3.5218) < 1e-4);
    QVERIFY(db[0] < db[1]);
    QVERIFY(db[1] < db[2]);
}

void TestFrequencyResponseHelper::responseHasOneValuePerFrequency_data()
{
    QTest::addColumn<Values>("frequencies");
    QTest::newRow("none") << Values{};
    QTest::newRow("one") << Values{440.0};
    QTest::newRow("graph grid") << FrequencyResponseHelper::logspace(20.0, 22050.0, 1000);
    // Points are evaluated one by one: unsorted input keeps its order, repeated frequencies give
    // repeated values, and 0 Hz is allowed.
    QTest::newRow("unsorted with duplicates") << Values{1000.0, 20.0, 1000.0, 0.0};
}

void TestFrequencyResponseHelper::responseHasOneValuePerFrequency()
{
    QFETCH(Values, frequencies);
    const Values db =
        FrequencyResponseHelper::calculate_frequency_response({1.2, -0.3, 0.1}, {1.0, -0.5, 0.2}, 44100.0, frequencies);
    // Output length always equals input length, including zero for the empty row.
    QCOMPARE(db.size(), frequencies.size());
    for (std::size_t i = 0; i < frequencies.size(); ++i) {
        const Values single =
            FrequencyResponseHelper::calculate_frequency_response({1.2, -0.3, 0.1}, {1.0, -0.5, 0.2}, 44100.0,
                                                                  {frequencies[i]});
        // Each value must equal, bit for bit, the result of asking for that frequency alone, so no
        // point depends on its neighbours.
        QCOMPARE(db[i], single[0]);
    }
}

// A zero magnitude and a zero denominator are passed on, not hidden.
void TestFrequencyResponseHelper::degenerateCoefficientsGiveInfinities()
{
    // A zero numerator gives magnitude 0, whose logarithm comes back as minus infinity.
    const Values zero = FrequencyResponseHelper::calculate_frequency_response({0.0}, {1.0}, 44100.0, {100.0});
    QVERIFY(std::isinf(zero[0]) && zero[0] < 0);

    // An empty denominator list gives plus infinity, the sign showing that the denominator counts
    // as zero.
    const Values noDenominator = FrequencyResponseHelper::calculate_frequency_response({1.0}, {}, 44100.0, {100.0});
    QVERIFY(std::isinf(noDenominator[0]) && noDenominator[0] > 0);
}

QTEST_GUILESS_MAIN(TestFrequencyResponseHelper)
#include "tst_frequencyresponsehelper.moc"
