/*
 * Checks what StaircaseChart draws from a list of staircase trials and a threshold estimate. It
 * draws a gain line over trial numbers, separate scatter series for right and wrong answers, a
 * reversal series, and a threshold line only when an estimate is given. Series are found by name
 * prefix and axes by orientation, and every series must be attached to both value axes. The last
 * test shows that each setTrials call replaces the QChart object, so a pointer to an earlier chart
 * must not be kept.
 */
#include "ui/statistics/staircasechart.h"

#include <QChart>
#include <QLegend>
#include <QLineSeries>
#include <QPointer>
#include <QScatterSeries>
#include <QValueAxis>
#include <QtTest>

namespace {
// Returns the first series whose name starts with the prefix, so the threshold series is found
// although its name ends in the value. It returns null when nothing matches or when the match is
// not an XY series.
QXYSeries* seriesNamed(QChart* chart, const QString& prefix)
{
    for (QAbstractSeries* series : chart->series()) {
        if (series->name().startsWith(prefix))
            return qobject_cast<QXYSeries*>(series);
    }
    return nullptr;
}

// Null unless the chart holds exactly one axis of that orientation, so a duplicated axis fails the
// test as surely as a missing one.
QValueAxis* axis(QChart* chart, Qt::Orientation orientation)
{
    const QList<QAbstractAxis*> axes = chart->axes(orientation);
    return axes.size() == 1 ? qobject_cast<QValueAxis*>(axes.first()) : nullptr;
}

// Wrong at 8 dB (a reversal), then three right at 12 dB, the third a reversal.
const QList<StaircaseTrial> fourTrials{
    {8.0, false, true},
    {12.0, true, false},
    {12.0, true, false},
    {12.0, true, true},
};
}

class TestStaircaseChart : public QObject {
    Q_OBJECT
private slots:
    void showsTheTrackAnswersReversalsAndThreshold()
    {
        StaircaseChart chart(nullptr);
        // Points are (trial number counted from 1, gain). The four trials give x from 1 to 4,
        // which is why the threshold line runs from 1 to 4 at 9.6.
        chart.setTrials(fourTrials, ThresholdEstimate{9.6, 2.8, 2});
        QChart* shown = chart.chart();
        QCOMPARE(shown->series().size(), 5);

        QXYSeries* gain = seriesNamed(shown, "Gain");
        QVERIFY(qobject_cast<QLineSeries*>(gain));
        QCOMPARE(gain->points(), (QList<QPointF>{{1, 8}, {2, 12}, {3, 12}, {4, 12}}));

        auto* correct = qobject_cast<QScatterSeries*>(seriesNamed(shown, "Correct"));
        auto* wrong = qobject_cast<QScatterSeries*>(seriesNamed(shown, "Wrong"));
        QVERIFY(correct && wrong);
        QCOMPARE(correct->points(), (QList<QPointF>{{2, 12}, {3, 12}, {4, 12}}));
        QCOMPARE(wrong->points(), (QList<QPointF>{{1, 8}}));
        QVERIFY(correct->markerShape() != wrong->markerShape());
        QVERIFY(correct->color() != wrong->color());

        QXYSeries* reversals = seriesNamed(shown, "Reversal");
        QVERIFY(reversals);
        QCOMPARE(reversals->points(), (QList<QPointF>{{1, 8}, {4, 12}}));

        QXYSeries* threshold = seriesNamed(shown, "Threshold");
        QVERIFY(qobject_cast<QLineSeries*>(threshold));
        QCOMPARE(threshold->name(), QString("Threshold 9.6 dB"));
        QCOMPARE(threshold->points(), (QList<QPointF>{{1, 9.6}, {4, 9.6}}));

        QValueAxis* trialAxis = axis(shown, Qt::Horizontal);
        QValueAxis* gainAxis = axis(shown, Qt::Vertical);
        QVERIFY(trialAxis && gainAxis);
        QCOMPARE(trialAxis->titleText(), QString("Trial"));
        QCOMPARE(gainAxis->titleText(), QString("Gain (dB)"));
        // The trial axis is padded past the first and last trial, and the gain axis reaches down
        // to 0 and above the highest gain of 12.
        QVERIFY(trialAxis->min() < 1 && trialAxis->max() > 4);
        QVERIFY(gainAxis->min() <= 0 && gainAxis->max() > 12);
        for (QAbstractSeries* series : shown->series())
            QCOMPARE(series->attachedAxes().size(), 2);
    }

    void withoutAnEstimateThereIsNoThresholdLine()
    {
        StaircaseChart chart(nullptr);
        // Trials two and three are both right at 12 dB and neither is a reversal. Four series
        // remain, and the reversal series stays present but empty.
        chart.setTrials(fourTrials.mid(1, 2), ThresholdEstimate{});
        QCOMPARE(chart.chart()->series().size(), 4);
        QVERIFY(!seriesNamed(chart.chart(), "Threshold"));
        QCOMPARE(seriesNamed(chart.chart(), "Reversal")->count(), 0);
    }

    void anEmptyStaircaseShowsNothing()
    {
        StaircaseChart chart(nullptr);
        QVERIFY(chart.chart()->series().isEmpty());
        chart.setTrials(fourTrials, ThresholdEstimate{9.6, 2.8, 2});
        // QPointer turns null when the old chart is deleted, which proves that setting new trials
        // discards the previous QChart.
        QPointer<QChart> previous = chart.chart();
        chart.setTrials({}, ThresholdEstimate{});
        QVERIFY(previous.isNull());
        QVERIFY(chart.chart()->series().isEmpty());
        QVERIFY(chart.chart()->axes().isEmpty());
        // Resizing and grabbing render the empty chart, which must work without any axes.
        chart.resize(400, 300);
        chart.grab();
    }
};

QTEST_MAIN(TestStaircaseChart)
#include "tst_staircasechart.moc"
