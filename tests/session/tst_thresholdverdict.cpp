/*
 * Tests ThresholdVerdict::describe. Each row builds a ThresholdEstimate from its threshold,
 * deviation and reversal count. The sentence returned for the row's frequency, filter type and
 * trial count must match the expected text exactly.
 */
#include "session/thresholdverdict.h"

#include <QtTest>

class TestThresholdVerdict : public QObject {
    Q_OBJECT
private slots:
    void describes_data()
    {
        QTest::addColumn<double>("threshold");
        QTest::addColumn<double>("deviation");
        QTest::addColumn<int>("reversals");
        QTest::addColumn<double>("frequency");
        QTest::addColumn<FilterType>("filterType");
        QTest::addColumn<int>("trials");
        QTest::addColumn<QString>("text");
        QTest::newRow("high shelf") << 2.6 << 0.7 << 6 << 8000.0 << FilterType::HighShelf << 43
                                    << "Threshold 2.6 dB (± 0.7) at 8000 Hz, high shelf, after 43 trials";
        // Threshold and deviation are expected rounded to one decimal, so 11.04 shows as 11.0 and
        // 1.26 as 1.3.
        QTest::newRow("low shelf, rounded") << 11.04 << 1.26 << 6 << 125.0 << FilterType::LowShelf << 80
                                            << "Threshold 11.0 dB (± 1.3) at 125 Hz, low shelf, after 80 trials";
        // This row, with one reversal and a zero deviation, expects no ± part. The fractional
        // frequency keeps its decimal.
        QTest::newRow("one reversal, fractional frequency")
            << 0.5 << 0.0 << 1 << 12500.5 << FilterType::HighShelf << 9
            << "Threshold 0.5 dB at 12500.5 Hz, high shelf, after 9 trials";
        // With no reversal, the threshold is replaced by a sentence that gives the trial count.
        QTest::newRow("no reversal") << 0.0 << 0.0 << 0 << 8000.0 << FilterType::HighShelf << 12
                                     << "No threshold at 8000 Hz, high shelf: the gain never turned in 12 trials";
        // A count of one takes the singular "trial".
        QTest::newRow("one trial") << 0.0 << 0.0 << 0 << 100.0 << FilterType::LowShelf << 1
                                   << "No threshold at 100 Hz, low shelf: the gain never turned in 1 trial";
    }
    void describes()
    {
        QFETCH(double, threshold);
        QFETCH(double, deviation);
        QFETCH(int, reversals);
        QFETCH(double, frequency);
        QFETCH(FilterType, filterType);
        QFETCH(int, trials);
        QFETCH(QString, text);
        // Aggregate order: threshold, standard deviation, reversals used.
        const ThresholdEstimate estimate{threshold, deviation, reversals};
        QCOMPARE(ThresholdVerdict::describe(estimate, frequency, filterType, trials), text);
    }
};

QTEST_GUILESS_MAIN(TestThresholdVerdict)
#include "tst_thresholdverdict.moc"
