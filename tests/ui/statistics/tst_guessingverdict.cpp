/*
 * Checks GuessingVerdict in three parts. The first is the chance of at least the given number of
 * correct answers when each answer is a coin toss. The second is the fewest correct answers that
 * bring that chance below 0.05. The third is the sentence that reports both.
 */
#include "ui/statistics/guessingverdict.h"

#include <QtTest>

class TestGuessingVerdict : public QObject {
    Q_OBJECT
private slots:
    void pValues_data()
    {
        QTest::addColumn<int>("correct");
        QTest::addColumn<int>("answered");
        QTest::addColumn<double>("p");
        // Sums C(n,j)/2^n for j from correct to n: 7 of 8 is (8 + 1)/256, and 5 of 8 is (56 + 28 +
        // 8 + 1)/256.
        QTest::newRow("7 of 8") << 7 << 8 << 9.0 / 256;
        QTest::newRow("5 of 8") << 5 << 8 << 93.0 / 256;
        QTest::newRow("0 of 8") << 0 << 8 << 1.0;
        QTest::newRow("1 of 1") << 1 << 1 << 0.5;
        // A perfect 100 of 100 is 1/2^100.
        QTest::newRow("100 of 100") << 100 << 100 << 7.888609052210118e-31;
    }
    void pValues()
    {
        QFETCH(int, correct);
        QFETCH(int, answered);
        QFETCH(double, p);
        // Relative: the perfect score of 100 trials must not cancel to 0.
        QVERIFY2(qAbs(GuessingVerdict::pValue(correct, answered) - p) <= p * 1e-12,
                 qPrintable(QString::number(GuessingVerdict::pValue(correct, answered), 'g', 17)));
    }

    void correctNeeded_data()
    {
        QTest::addColumn<int>("answered");
        QTest::addColumn<int>("needed");
        // -1 marks a count that cannot reach p < 0.05: with 4 trials even 4 of 4 has p = 1/16 =
        // 0.0625, while 5 of 5 gives 1/32.
        QTest::newRow("none") << 0 << -1;
        QTest::newRow("4 trials cannot reach it") << 4 << -1;
        QTest::newRow("5") << 5 << 5;
        // 8 trials need 7, since 7 of 8 has p = 9/256 ≈ 0.035 but 6 of 8 has 37/256 ≈ 0.145.
        QTest::newRow("8") << 8 << 7;
        QTest::newRow("10") << 10 << 9;
        QTest::newRow("20") << 20 << 15;
        QTest::newRow("100") << 100 << 59;
    }
    void correctNeeded()
    {
        QFETCH(int, answered);
        QFETCH(int, needed);
        QCOMPARE(GuessingVerdict::correctNeeded(answered), needed);
    }

    void describes_data()
    {
        QTest::addColumn<int>("correct");
        QTest::addColumn<int>("answered");
        QTest::addColumn<int>("planned");
        QTest::addColumn<QString>("text");
        // p is printed to three significant digits, so 9/256 shows as 0.0352 and 2^-100 as
        // 7.89e-31.
        QTest::newRow("7 of 8")
            << 7 << 8 << 8 << "7 of 8 correct: p = 0.0352, unlikely to be guessing (p < 0.05 needs 7 of 8)";
        QTest::newRow("5 of 8")
            << 5 << 8 << 8 << "5 of 8 correct: p = 0.363, consistent with guessing (p < 0.05 needs 7 of 8)";
        QTest::newRow("0 of 0") << 0 << 0 << 10 << "";
        QTest::newRow("100 of 100")
            << 100 << 100 << 100
            << "100 of 100 correct: p = 7.89e-31, unlikely to be guessing (p < 0.05 needs 59 of 100)";
        QTest::newRow("just short of the threshold")
            << 58 << 100 << 100
            << "58 of 100 correct: p = 0.0666, consistent with guessing (p < 0.05 needs 59 of 100)";
        QTest::newRow("nothing right")
            << 0 << 8 << 8 << "0 of 8 correct: p = 1, consistent with guessing (p < 0.05 needs 7 of 8)";
        // Answering fewer than planned adds "(stopped early)", and the threshold uses the answered
        // count, 15 of 20, not the 30 planned.
        QTest::newRow("stopped early")
            << 15 << 20 << 30
            << "15 of 20 correct (stopped early): p = 0.0207, unlikely to be guessing (p < 0.05 needs 15 of 20)";
        // "Out of reach" appears when correctNeeded is -1 for the answered count; "trial" is
        // singular for 1.
        QTest::newRow("too few trials to tell")
            << 4 << 4 << 10
            << "4 of 4 correct (stopped early): p = 0.0625, consistent with guessing "
               "(p < 0.05 is out of reach with 4 trials)";
        QTest::newRow("one trial") << 1 << 1 << 5
                                   << "1 of 1 correct (stopped early): p = 0.5, consistent with guessing "
                                      "(p < 0.05 is out of reach with 1 trial)";
    }
    void describes()
    {
        QFETCH(int, correct);
        QFETCH(int, answered);
        QFETCH(int, planned);
        QFETCH(QString, text);
        QCOMPARE(GuessingVerdict::describe(correct, answered, planned), text);
    }
};

QTEST_MAIN(TestGuessingVerdict)
#include "tst_guessingverdict.moc"
