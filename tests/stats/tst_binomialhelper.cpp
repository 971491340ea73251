/*
 * Tests BinomialHelper's log factorial, combinations, binomial probability, cumulative
 * distribution and its inverse. Hand-picked rows check known values and edge inputs such as
 * negative n or k, INT_MIN, INT_MAX and NaN. Sweeps over every n up to 100 compare against
 * ExactBinomials, which builds coefficients exactly in 128-bit integers by Pascal's rule and
 * multiplies out probabilities in long double. Probabilities and cumulative sums must match within
 * a relative tolerance of 1e-9. Combinations must match exactly, or be -1 when they exceed
 * INT_MAX.
 */
#include "stats/binomialhelper.h"

#include <QtTest>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// The exact tables hold rows for n = 0 to 100.
const int maxTrials = 100;
// The allowed error, as a fraction of the exact value, used by relativelyClose.
const double relativeTolerance = 1e-9;

// Exact binomial coefficients up to n = 100 (C(100, 50) < 2^97) by Pascal's rule.
class ExactBinomials {
public:
    // Each row starts as all ones, which gives C(n,0) = C(n,n) = 1. Each inner entry is the sum of
    // the two above it, e.g. C(4,2) = C(3,1) + C(3,2) = 3 + 3 = 6.
    ExactBinomials()
        : rows(maxTrials + 1)
    {
        for (int n = 0; n <= maxTrials; ++n) {
            rows[n].assign(n + 1, 1);
            for (int k = 1; k < n; ++k)
                rows[n][k] = rows[n - 1][k - 1] + rows[n - 1][k];
        }
    }
    // Valid only for 0 ≤ k ≤ n ≤ maxTrials, since the vectors are indexed without a check.
    unsigned __int128 coefficient(int n, int k) const { return rows[n][k]; }

    // P(X = k) with the exact coefficient and powers multiplied out in long double.
    long double probability(int n, int k, double p) const
    {
        // p is widened to long double first, so both factors and every repeated product below are
        // kept in the longer precision.
        const long double success = p;
        const long double failure = 1.0L - success;
        long double value = static_cast<long double>(rows[n][k]);
        for (int i = 0; i < k; ++i)
            value *= success;
        for (int i = 0; i < n - k; ++i)
            value *= failure;
        return value;
    }

    // Entry k is the running sum P(X ≤ k), added up in order from the exact probabilities, so the
    // tests can index it by k.
    std::vector<long double> cumulative(int n, double p) const
    {
        std::vector<long double> sums;
        long double sum = 0.0L;
        for (int k = 0; k <= n; ++k) {
            sum += probability(n, k, p);
            sums.push_back(sum);
        }
        return sums;
    }

private:
    std::vector<std::vector<unsigned __int128>> rows;
};

bool relativelyClose(double actual, long double expected)
{
    // This is a relative check: when the exact value is 0, only an exact 0 passes.
    return std::abs(static_cast<long double>(actual) - expected) <= relativeTolerance * std::abs(expected);
}

QString describe(int n, int k, double actual, long double expected)
{
    // Seventeen significant digits make any two different doubles print differently in the failure
    // message.
    return QString("n=%1 k=%2: %3, exact %4")
        .arg(n)
        .arg(k)
        .arg(actual, 0, 'g', 17)
        .arg(static_cast<double>(expected), 0, 'g', 17);
}

} // namespace

class TestBinomialHelper : public QObject {
    Q_OBJECT

private slots:
    void logFactorial_data();
    void logFactorial();
    void logCombination_data();
    void logCombination();
    void combination_data();
    void combination();
    void combinationMatchesExactUpTo100();
    void binomialProbability_data();
    void binomialProbability();
    void binomialCDF_data();
    void binomialCDF();
    void probabilityAndCdfMatchExactUpTo100_data();
    void probabilityAndCdfMatchExactUpTo100();
    void inverseBinomialCDF_data();
    void inverseBinomialCDF();
    void inverseMatchesExactCdfUpTo100_data();
    void inverseMatchesExactCdfUpTo100();
    void impossibleOutcomesHaveProbabilityZero_data();
    void impossibleOutcomesHaveProbabilityZero();
    void cdfBeyondLastOutcomeIsOne_data();
    void cdfBeyondLastOutcomeIsOne();
};

void TestBinomialHelper::logFactorial_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<double>("expected");
    QTest::newRow("5") << 5 << std::log(120.0);
    QTest::newRow("10") << 10 << std::log(3628800.0);
    QTest::newRow("1") << 1 << 0.0;
    QTest::newRow("0") << 0 << 0.0;
    // Negative n, including INT_MIN, is expected to give 0, the same as for 0! and 1!.
    QTest::newRow("-1") << -1 << 0.0;
    QTest::newRow("INT_MIN") << INT_MIN << 0.0;
}

void TestBinomialHelper::logFactorial()
{
    QFETCH(int, n);
    QFETCH(double, expected);
    // The absolute tolerance is 1e-12; log(10!) is about 15.1.
    QVERIFY(std::abs(BinomialHelper::logFactorial(n) - expected) < 1e-12);
}

void TestBinomialHelper::logCombination_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("k");
    QTest::addColumn<double>("expected");
    QTest::newRow("(10, 5)") << 10 << 5 << std::log(252.0);
    QTest::newRow("(6, 3)") << 6 << 3 << std::log(20.0);
    QTest::newRow("(10, 10)") << 10 << 10 << 0.0;
    QTest::newRow("(10, 0)") << 10 << 0 << 0.0;
    QTest::newRow("(0, 0)") << 0 << 0 << 0.0;
}

void TestBinomialHelper::logCombination()
{
    QFETCH(int, n);
    QFETCH(int, k);
    QFETCH(double, expected);
    QVERIFY(std::abs(BinomialHelper::logCombination(n, k) - expected) < 1e-12);
}

void TestBinomialHelper::combination_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("k");
    QTest::addColumn<int>("expected");
    QTest::newRow("(10, 5)") << 10 << 5 << 252;
    QTest::newRow("(6, 3)") << 6 << 3 << 20;
    QTest::newRow("(10, 10)") << 10 << 10 << 1;
    // C(33,16) = 1166803110 fits in an int. C(34,17) = 2333606220 is above INT_MAX (2147483647)
    // and is expected as -1.
    QTest::newRow("(33, 16) largest of n = 33") << 33 << 16 << 1166803110;
    QTest::newRow("(34, 17) does not fit") << 34 << 17 << -1;
    QTest::newRow("(100, 50) does not fit") << 100 << 50 << -1;
}

void TestBinomialHelper::combination()
{
    QFETCH(int, n);
    QFETCH(int, k);
    QFETCH(int, expected);
    QCOMPARE(BinomialHelper::combination(n, k), expected);
}

void TestBinomialHelper::combinationMatchesExactUpTo100()
{
    const ExactBinomials exact;
    for (int n = 0; n <= maxTrials; ++n) {
        for (int k = 0; k <= n; ++k) {
            const unsigned __int128 c = exact.coefficient(n, k);
            // An exact coefficient above INT_MAX maps to -1. This checks every value that fits and
            // the exact point where the overflow marker starts.
            const int expected = c <= static_cast<unsigned __int128>(INT_MAX) ? static_cast<int>(c) : -1;
            QVERIFY2(BinomialHelper::combination(n, k) == expected, qPrintable(QString("C(%1, %2)").arg(n).arg(k)));
        }
    }
}

void TestBinomialHelper::binomialProbability_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("k");
    QTest::addColumn<double>("p");
    QTest::addColumn<double>("expected");
    QTest::addColumn<double>("tolerance");
    // A tolerance of 0 demands an exact result: C(5,3)/32 = 10/32 = 0.3125 is exactly
    // representable in binary.
    QTest::newRow("(5, 3, 0.5)") << 5 << 3 << 0.5 << 0.3125 << 0.0;
    QTest::newRow("(5, 2, 0.5)") << 5 << 2 << 0.5 << 0.3125 << 0.0;
    QTest::newRow("(5, 0, 0.5)") << 5 << 0 << 0.5 << 0.03125 << 0.0;
    // The coefficient exceeds int, yet the probability C(34,17)/2^34 ≈ 0.13583 must still be
    // returned within 5e-5.
    QTest::newRow("(34, 17, 0.5) beyond int coefficient") << 34 << 17 << 0.5 << 0.1358 << 5e-5;
    // The certain outcome at p = 0 and at p = 1 must come out exactly 1, with no rounding loss.
    QTest::newRow("certain failure") << 7 << 0 << 0.0 << 1.0 << 0.0;
    QTest::newRow("certain success") << 7 << 7 << 1.0 << 1.0 << 0.0;
}

void TestBinomialHelper::binomialProbability()
{
    QFETCH(int, n);
    QFETCH(int, k);
    QFETCH(double, p);
    QFETCH(double, expected);
    QFETCH(double, tolerance);
    const double actual = BinomialHelper::binomialProbability(n, k, p);
    QVERIFY2(std::abs(actual - expected) <= tolerance, qPrintable(QString::number(actual, 'g', 17)));
}

void TestBinomialHelper::binomialCDF_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("k");
    QTest::addColumn<double>("p");
    QTest::addColumn<double>("expected");
    QTest::addColumn<double>("tolerance");
    // (1 + 5 + 10 + 10)/32 = 26/32 = 0.8125, exact in binary.
    QTest::newRow("(5, 3, 0.5)") << 5 << 3 << 0.5 << 0.8125 << 0.0;
    // 0.9^10 + 10·0.1·0.9^9 + 45·0.01·0.9^8 ≈ 0.3487 + 0.3874 + 0.1937.
    QTest::newRow("(10, 2, 0.1)") << 10 << 2 << 0.1 << 0.9298091736 << 1e-10;
    // At k = 0, the cumulative value must equal the single probability bit for bit.
    QTest::newRow("(5, 0, 0.5)") << 5 << 0 << 0.5 << BinomialHelper::binomialProbability(5, 0, 0.5) << 0.0;
    // Any k below 0, down to INT_MIN, gives 0.
    QTest::newRow("k = -1") << 5 << -1 << 0.5 << 0.0 << 0.0;
    QTest::newRow("k = INT_MIN") << 5 << INT_MIN << 0.5 << 0.0 << 0.0;
    // (1 + 4)/16 = 0.3125.
    QTest::newRow("four trials, at most 1") << 4 << 1 << 0.5 << 0.3125 << 0.0;
}

void TestBinomialHelper::binomialCDF()
{
    QFETCH(int, n);
    QFETCH(int, k);
    QFETCH(double, p);
    QFETCH(double, expected);
    QFETCH(double, tolerance);
    const double actual = BinomialHelper::binomialCDF(n, k, p);
    QVERIFY2(std::abs(actual - expected) <= tolerance, qPrintable(QString::number(actual, 'g', 17)));
}

void TestBinomialHelper::probabilityAndCdfMatchExactUpTo100_data()
{
    QTest::addColumn<double>("p");
    // 0.5 and 0.25 are exact in binary; the others test the rounding of p itself.
    for (const double p : {0.5, 0.25, 0.1, 0.9, 0.03})
        QTest::newRow(qPrintable(QString("p = %1").arg(p))) << p;
}

void TestBinomialHelper::probabilityAndCdfMatchExactUpTo100()
{
    QFETCH(double, p);
    // The exact tables are built once per p and the cumulative sums once per n. Every k from 0 to
    // n is then compared.
    const ExactBinomials exact;
    for (int n = 0; n <= maxTrials; ++n) {
        const std::vector<long double> cdf = exact.cumulative(n, p);
        for (int k = 0; k <= n; ++k) {
            const double probability = BinomialHelper::binomialProbability(n, k, p);
            QVERIFY2(relativelyClose(probability, exact.probability(n, k, p)),
                     qPrintable(describe(n, k, probability, exact.probability(n, k, p))));
            const double cumulative = BinomialHelper::binomialCDF(n, k, p);
            QVERIFY2(relativelyClose(cumulative, cdf[k]), qPrintable(describe(n, k, cumulative, cdf[k])));
        }
    }
}

void TestBinomialHelper::inverseBinomialCDF_data()
{
    QTest::addColumn<double>("target");
    QTest::addColumn<int>("n");
    QTest::addColumn<double>("p");
    QTest::addColumn<int>("expected");
    // The CDF is 16/32 = 0.5 at k = 2 and 26/32 = 0.8125 at k = 3, so 3 is the smallest k that
    // reaches 0.6875.
    QTest::newRow("(0.6875, 5, 0.5)") << 0.6875 << 5 << 0.5 << 3;
    // The CDF at 7 is 968/1024 ≈ 0.945, below 0.95, and at 8 it is 1013/1024 ≈ 0.989, so the
    // answer is 8.
    QTest::newRow("(0.95, 10, 0.5)") << 0.95 << 10 << 0.5 << 8;
    // Already at k = 0 the CDF is 0.9^10 ≈ 0.349, which is above 0.1.
    QTest::newRow("(0.1, 10, 0.1)") << 0.1 << 10 << 0.1 << 0;
    // Targets at or below 0, a NaN target and a negative n are all expected to give 0.
    QTest::newRow("target 0") << 0.0 << 10 << 0.5 << 0;
    QTest::newRow("negative target") << -0.5 << 10 << 0.5 << 0;
    QTest::newRow("NaN target") << std::numeric_limits<double>::quiet_NaN() << 10 << 0.5 << 0;
    QTest::newRow("negative n") << 0.5 << -4 << 0.5 << 0;
    // A target of exactly 1 gives n. A target above 1 is reached by no k and gives n + 1.
    QTest::newRow("(1.0, 5, 0.5)") << 1.0 << 5 << 0.5 << 5;
    QTest::newRow("(1.5, 5, 0.5) is n + 1") << 1.5 << 5 << 0.5 << 6;
    // With n = 0, the only outcome is 0.
    QTest::newRow("no trials") << 0.5 << 0 << 0.5 << 0;
}

void TestBinomialHelper::inverseBinomialCDF()
{
    QFETCH(double, target);
    QFETCH(int, n);
    QFETCH(double, p);
    QFETCH(int, expected);
    QCOMPARE(BinomialHelper::inverseBinomialCDF(target, n, p), expected);
}

void TestBinomialHelper::inverseMatchesExactCdfUpTo100_data()
{
    QTest::addColumn<double>("p");
    for (const double p : {0.5, 0.25, 0.1, 0.9})
        QTest::newRow(qPrintable(QString("p = %1").arg(p))) << p;
}

void TestBinomialHelper::inverseMatchesExactCdfUpTo100()
{
    QFETCH(double, p);
    const ExactBinomials exact;
    for (int n = 0; n <= maxTrials; ++n) {
        const std::vector<long double> cdf = exact.cumulative(n, p);
        for (const double target : {0.01, 0.05, 0.3, 0.5, 0.95, 0.99}) {
            // The search starts at n + 1, the answer when no k reaches the target, and walks k
            // downward. `expected` therefore ends at the smallest k with cdf[k] ≥ target.
            int expected = n + 1;
            bool ambiguous = false;
            for (int k = n; k >= 0; --k) {
                // A target within 1e-12 of any cumulative value is skipped, because rounding in
                // either computation could put the answer on either side of it.
                ambiguous = ambiguous || std::abs(cdf[k] - target) < 1e-12L;
                if (cdf[k] >= target)
                    expected = k;
            }
            if (ambiguous)
                continue;
            QVERIFY2(BinomialHelper::inverseBinomialCDF(target, n, p) == expected,
                     qPrintable(QString("n=%1 target=%2 expected %3").arg(n).arg(target).arg(expected)));
        }
    }
}

// Fewer than none or more than n successes cannot happen; the formula alone
// would give them a share of the probability for n = 0 and n = 1.
void TestBinomialHelper::impossibleOutcomesHaveProbabilityZero_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("k");
    QTest::newRow("(0, 1)") << 0 << 1;
    QTest::newRow("(0, -1)") << 0 << -1;
    QTest::newRow("(1, 2)") << 1 << 2;
    QTest::newRow("(1, -1)") << 1 << -1;
    QTest::newRow("(5, 6)") << 5 << 6;
    QTest::newRow("(5, -1)") << 5 << -1;
    QTest::newRow("(-3, 0)") << -3 << 0;
    QTest::newRow("(5, INT_MIN)") << 5 << INT_MIN;
    // Extreme n and k must still be treated as impossible and give zero results.
    QTest::newRow("(INT_MIN, 0)") << INT_MIN << 0;
    QTest::newRow("(INT_MIN, INT_MAX)") << INT_MIN << INT_MAX;
}

void TestBinomialHelper::impossibleOutcomesHaveProbabilityZero()
{
    QFETCH(int, n);
    QFETCH(int, k);
    // Each impossible pair must give probability 0 at every p, including the end points 0 and 1.
    for (const double p : {0.0, 0.25, 0.5, 1.0})
        QCOMPARE(BinomialHelper::binomialProbability(n, k, p), 0.0);
    QCOMPARE(BinomialHelper::combination(n, k), 0);
    // The log of a zero count is expected as negative infinity.
    QCOMPARE(BinomialHelper::logCombination(n, k), -std::numeric_limits<double>::infinity());
}

void TestBinomialHelper::cdfBeyondLastOutcomeIsOne_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("k");
    QTest::newRow("(0, 3)") << 0 << 3;
    QTest::newRow("(1, 2)") << 1 << 2;
    QTest::newRow("(4, 9)") << 4 << 9;
    // k = INT_MAX must give the same result as k = n.
    QTest::newRow("(4, INT_MAX)") << 4 << INT_MAX;
}

void TestBinomialHelper::cdfBeyondLastOutcomeIsOne()
{
    QFETCH(int, n);
    QFETCH(int, k);
    // The exact 1.0, compared also with the value at k = n, means neither call may be left just
    // below 1 by rounding in the summation.
    QCOMPARE(BinomialHelper::binomialCDF(n, k, 0.5), 1.0);
    QCOMPARE(BinomialHelper::binomialCDF(n, k, 0.5), BinomialHelper::binomialCDF(n, n, 0.5));
}

QTEST_GUILESS_MAIN(TestBinomialHelper)
#include "tst_binomialhelper.moc"
