/*
 * Checks two bar charts for n trials at odds of one half: one shows the chance of each number k of
 * correct answers, the other the chance of at least k. Helpers build n trials and read every bar
 * back as a label and a value. verifyChart checks the title, bars, axes and legend. The slots
 * check the values, antialiasing, that the answers given are ignored, that updating frees the old
 * chart, bar colours and legend font size.
 */
#include "ui/statistics/binomialgraph.h"
#include "ui/statistics/inversebinomialgraph.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QLegend>
#include <QPointer>
#include <QSet>
#include <QValueAxis>
#include <QtTest>

namespace {
// Every trial expects "A", so with the default answer all of them are correct; the charts are
// expected to depend only on how many trials there are.
QList<SessionTrial> trials(int count, const QString& answer = "A")
{
    QList<SessionTrial> list;
    for (int i = 0; i < count; ++i) {
        SessionTrial trial;
        trial.trialId = i + 1;
        trial.sessionId = 1;
        trial.responseTime = 500;
        trial.correctResponse = "A";
        trial.userResponse = answer;
        list.append(trial);
    }
    return list;
}

// The bars as (label, value) read back from the chart's one bar series.
QList<QPair<QString, double>> bars(QChart* chart)
{
    QList<QPair<QString, double>> result;
    const QList<QAbstractSeries*> series = chart->series();
    // An empty result, for a chart without exactly one bar series or with a set holding other than
    // one value, makes the callers' size checks fail.
    if (series.size() != 1)
        return result;
    auto* barSeries = qobject_cast<QBarSeries*>(series.first());
    if (!barSeries)
        return result;
    // Each k is a bar set of its own holding one value, so each k carries its own label and
    // colour.
    for (QBarSet* set : barSeries->barSets()) {
        if (set->count() != 1)
            return {};
        result.append({set->label(), set->at(0)});
    }
    return result;
}

void verifyChart(QChart* chart, const QString& title, const QList<double>& expected)
{
    QVERIFY(chart);
    QCOMPARE(chart->title(), title);
    QCOMPARE(chart->animationOptions(), QChart::SeriesAnimations);

    const QList<QPair<QString, double>> read = bars(chart);
    QCOMPARE(read.size(), expected.size());
    for (int k = 0; k < expected.size(); ++k) {
        // Bars must come in order of k, labelled 0, 1, 2 and so on; values must match to an
        // absolute 1e-12, and the failure message prints 17 digits.
        QCOMPARE(read.at(k).first, QString::number(k));
        QVERIFY2(qAbs(read.at(k).second - expected.at(k)) < 1e-12,
                 qPrintable(QString("k=%1: %2").arg(k).arg(read.at(k).second, 0, 'g', 17)));
    }

    const QList<QAbstractAxis*> bottom = chart->axes(Qt::Horizontal);
    QCOMPARE(bottom.size(), 1);
    auto* categoryAxis = qobject_cast<QBarCategoryAxis*>(bottom.first());
    QVERIFY(categoryAxis);
    QCOMPARE(categoryAxis->alignment(), Qt::AlignBottom);
    QCOMPARE(categoryAxis->titleText(), QString("Number of Correct Identifications (k)"));

    const QList<QAbstractAxis*> left = chart->axes(Qt::Vertical);
    QCOMPARE(left.size(), 1);
    auto* valueAxis = qobject_cast<QValueAxis*>(left.first());
    QVERIFY(valueAxis);
    QCOMPARE(valueAxis->alignment(), Qt::AlignLeft);
    QCOMPARE(valueAxis->titleText(), QString("Probability"));
    QCOMPARE(chart->series().first()->attachedAxes().size(), 2);

    QVERIFY(chart->legend()->isVisible());
    QCOMPARE(chart->legend()->alignment(), Qt::AlignBottom);
}

const QString binomialTitle = "Binomial Distribution of ABX Test Results";
const QString inverseTitle = "Complementary Cumulative Probability of Correct Identifications in ABX Test";
}

class TestBinomialGraphs : public QObject {
    Q_OBJECT
private slots:
    void barsPerTrialCount_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QList<double>>("probabilities");
        QTest::addColumn<QList<double>>("atLeast");
        // Each bar is C(n,k)/2^n, and each inverse bar is the sum of those from k up to n. With 4
        // trials, k = 2 gives 6/16 = 0.375, and at least one correct gives 1 - 1/16 = 0.9375. No
        // trials still give one bar, at k = 0, of 1.
        QTest::newRow("no trials") << 0 << QList<double>{1.0} << QList<double>{1.0};
        QTest::newRow("one trial") << 1 << QList<double>{0.5, 0.5} << QList<double>{1.0, 0.5};
        QTest::newRow("four trials") << 4 << QList<double>{0.0625, 0.25, 0.375, 0.25, 0.0625}
                                     << QList<double>{1.0, 0.9375, 0.6875, 0.3125, 0.0625};
    }
    void barsPerTrialCount()
    {
        QFETCH(int, n);
        QFETCH(QList<double>, probabilities);
        QFETCH(QList<double>, atLeast);

        BinomialGraph binomial(nullptr);
        binomial.updateGraph(trials(n));
        verifyChart(binomial.chart(), binomialTitle, probabilities);

        InverseBinomialGraph inverse(nullptr);
        inverse.updateGraph(trials(n));
        verifyChart(inverse.chart(), inverseTitle, atLeast);
    }

    void viewsRenderAntialiased()
    {
        BinomialGraph binomial(nullptr);
        InverseBinomialGraph inverse(nullptr);
        QVERIFY(binomial.renderHints().testFlag(QPainter::Antialiasing));
        QVERIFY(inverse.renderHints().testFlag(QPainter::Antialiasing));
    }

    void answersDoNotChangeTheChart()
    {
        BinomialGraph right(nullptr);
        BinomialGraph wrong(nullptr);
        right.updateGraph(trials(6, "A"));
        wrong.updateGraph(trials(6, "B"));
        QCOMPARE(bars(right.chart()), bars(wrong.chart()));

        InverseBinomialGraph inverseRight(nullptr);
        InverseBinomialGraph inverseWrong(nullptr);
        inverseRight.updateGraph(trials(6, "A"));
        inverseWrong.updateGraph(trials(6, "B"));
        QCOMPARE(bars(inverseRight.chart()), bars(inverseWrong.chart()));
    }

    void updateReplacesAndFreesThePreviousChart()
    {
        BinomialGraph binomial(nullptr);
        binomial.updateGraph(trials(3));
        QPointer<QChart> first = binomial.chart();
        binomial.updateGraph(trials(5));
        // A QPointer turns null once its QChart is deleted, so updateGraph must free the first
        // chart; the new chart has n + 1 bars.
        QVERIFY(first.isNull());
        QCOMPARE(bars(binomial.chart()).size(), 6);

        InverseBinomialGraph inverse(nullptr);
        inverse.updateGraph(trials(3));
        QPointer<QChart> firstInverse = inverse.chart();
        inverse.updateGraph(trials(2));
        QVERIFY(firstInverse.isNull());
        QCOMPARE(bars(inverse.chart()).size(), 3);
    }

    void everyBarKeepsAVisibleColourOfItsOwn_data()
    {
        QTest::addColumn<int>("n");
        QTest::newRow("4") << 4;
        QTest::newRow("20") << 20;
        QTest::newRow("100") << 100;
    }
    void everyBarKeepsAVisibleColourOfItsOwn()
    {
        QFETCH(int, n);
        BinomialGraph binomial(nullptr);
        binomial.updateGraph(trials(n));
        auto* series = qobject_cast<QBarSeries*>(binomial.chart()->series().first());
        QSet<QRgb> colours;
        for (QBarSet* set : series->barSets()) {
            // Not faded towards the white plot background.
            QVERIFY2(set->color().hsvSaturationF() >= 0.5, qPrintable(set->label()));
            QVERIFY2(set->color().valueF() <= 0.9, qPrintable(set->label()));
            colours.insert(set->color().rgb());
        }
        // n + 1 distinct colours means no two of the bars k = 0..n share a colour, even at 100
        // trials.
        QCOMPARE(colours.size(), n + 1);
    }

    void legendShrinksToKeepTwentyTrialsLabelled()
    {
        BinomialGraph few(nullptr);
        few.updateGraph(trials(4));
        InverseBinomialGraph twenty(nullptr);
        twenty.updateGraph(trials(20));
        // Twenty trials must draw the legend smaller than four trials do, and at no more than 6
        // points; the comparison spans the two chart kinds.
        QVERIFY(twenty.chart()->legend()->font().pointSizeF() < few.chart()->legend()->font().pointSizeF());
        QVERIFY(twenty.chart()->legend()->font().pointSizeF() <= 6);
    }

    void hundredTrialsSumToOne()
    {
        BinomialGraph binomial(nullptr);
        binomial.updateGraph(trials(100));
        const auto read = bars(binomial.chart());
        QCOMPARE(read.size(), 101);
        double sum = 0.0;
        for (const auto& bar : read)
            sum += bar.second;
        QVERIFY(qAbs(sum - 1.0) < 1e-9);
        // The bar at k = 50 for 100 fair trials is C(100,50)/2^100, about 0.0796.
        QVERIFY(qAbs(read.at(50).second - 0.0795892373871788) < 1e-12);
    }
};

QTEST_MAIN(TestBinomialGraphs)
#include "tst_binomialgraphs.moc"
