/*
 * Builds a fresh staircase chart from a threshold session's trials and estimate on each setTrials
 * call, and hands it to BinomialBarChart::replaceChart for this view. Each trial is one point at x
 * = trial number and y = gain. The point goes on the gain line and on either the correct or the
 * wrong markers, and reversals also get a larger hollow ring. The axes are sized from the trials.
 */
#include "ui/statistics/staircasechart.h"

#include "ui/statistics/binomialbarchart.h"

#include <QChart>
#include <QColor>
#include <QLegend>
#include <QLineSeries>
#include <QPainter>
#include <QPen>
#include <QScatterSeries>
#include <QValueAxis>

#include <cmath>

namespace {
QScatterSeries* markers(const QString& name, QScatterSeries::MarkerShape shape, double size, const QColor& colour)
{
    // Fill and border share the colour, so each marker reads as one solid shape.
    auto* series = new QScatterSeries;
    series->setName(name);
    series->setMarkerShape(shape);
    series->setMarkerSize(size);
    series->setColor(colour);
    series->setBorderColor(colour);
    return series;
}
}

StaircaseChart::StaircaseChart(QWidget* parent)
    : QChartView(parent)
{
    setRenderHint(QPainter::Antialiasing);
    // An empty first chart, with its title and legend, so the view shows something before any
    // session is chosen.
    setTrials({}, {});
}

void StaircaseChart::setTrials(const QList<StaircaseTrial>& trials, const ThresholdEstimate& estimate)
{
    BinomialBarChart::replaceChart(this, createChart(trials, estimate));
}

QChart* StaircaseChart::createChart(const QList<StaircaseTrial>& trials, const ThresholdEstimate& estimate)
{
    auto* chart = new QChart;
    chart->setTitle("Shelf Gain per Trial");
    chart->legend()->setVisible(true);
    chart->legend()->setAlignment(Qt::AlignBottom);
    if (trials.isEmpty())
        return chart;

    auto* gain = new QLineSeries;
    gain->setName("Gain");
    gain->setColor(QColor::fromHsvF(0.6, 0.5, 0.6));
    auto* correct = markers("Correct", QScatterSeries::MarkerShapeCircle, 9, QColor::fromHsvF(0.33, 0.7, 0.7));
    auto* wrong = markers("Wrong", QScatterSeries::MarkerShapeRectangle, 9, QColor::fromHsvF(0.0, 0.7, 0.85));
    // A hollow ring around the answer's own marker.
    auto* reversals = markers("Reversal", QScatterSeries::MarkerShapeCircle, 17, QColor::fromHsvF(0.75, 0.7, 0.6));
    reversals->setBrush(Qt::NoBrush);

    double highest = 0.0;
    for (int i = 0; i < trials.size(); ++i) {
        const StaircaseTrial& trial = trials.at(i);
        const QPointF point(i + 1, trial.gainSize);
        gain->append(point);
        (trial.correct ? correct : wrong)->append(point);
        if (trial.reversal)
            reversals->append(point);
        highest = qMax(highest, trial.gainSize);
    }
    QList<QAbstractSeries*> series{gain, correct, wrong, reversals};
    if (estimate.isValid()) {
        auto* threshold = new QLineSeries;
        threshold->setName(QString("Threshold %1 dB").arg(estimate.threshold, 0, 'f', 1));
        threshold->setPen(QPen(QColor::fromHsvF(0.08, 0.8, 0.9), 2, Qt::DashLine));
        threshold->append(1, estimate.threshold);
        // The threshold line spans from the first trial to the last at the estimate's level.
        threshold->append(trials.size(), estimate.threshold);
        series.append(threshold);
    }

    auto* axisX = new QValueAxis;
    axisX->setTitleText("Trial");
    axisX->setLabelFormat("%d");
    axisX->setRange(0, trials.size() + 1);
    axisX->setTickType(QValueAxis::TicksDynamic);
    axisX->setTickAnchor(0);
    // With 25 trials the axis runs from 0 to 26 with ticks every 5; with 60 trials it runs from 0
    // to 61 with ticks every 10.
    axisX->setTickInterval(trials.size() > 40 ? 10 : 5);
    chart->addAxis(axisX, Qt::AlignBottom);

    auto* axisY = new QValueAxis;
    axisY->setTitleText("Gain (dB)");
    // A highest gain of 6.5 dB and a threshold of 4.2 dB give a range of 0 to 8 with a tick per
    // dB; a highest gain of 12.3 dB gives 0 to 14 with a tick every 2 dB.
    const double top = std::ceil(qMax(highest, estimate.threshold)) + 1;
    axisY->setRange(0, top);
    axisY->setLabelFormat("%g");
    axisY->setTickType(QValueAxis::TicksDynamic);
    axisY->setTickAnchor(0);
    axisY->setTickInterval(top > 10 ? 2 : 1);
    chart->addAxis(axisY, Qt::AlignLeft);

    for (QAbstractSeries* each : series) {
        // A series must be on the chart before it can be attached to the chart's axes.
        chart->addSeries(each);
        each->attachAxis(axisX);
        each->attachAxis(axisY);
    }
    return chart;
}
