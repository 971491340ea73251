#include "ui/statistics/binomialbarchart.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QColor>
#include <QFont>
#include <QLegend>
#include <QValueAxis>

QChart* BinomialBarChart::create(const QString& title, const QList<double>& valuePerK)
{
    auto* series = new QBarSeries;
    const int bars = valuePerK.size();
    for (int k = 0; k < bars; ++k) {
        auto* set = new QBarSet(QString::number(k));
        set->append(valuePerK.at(k));
        // The theme runs out of colours after a few sets and fades the rest
        // to near white; a hue sweep keeps every bar visible and in order.
        set->setColor(QColor::fromHsvF(0.66 * k / qMax(1, bars - 1), 0.7, 0.85));
        set->setBorderColor(set->color());
        series->append(set);
    }
    // All bars share the one category: let them use its whole width.
    series->setBarWidth(0.95);

    auto* chart = new QChart;
    chart->addSeries(series);
    chart->setTitle(title);
    chart->setAnimationOptions(QChart::SeriesAnimations);

    auto* axisX = new QBarCategoryAxis;
    axisX->setTitleText("Number of Correct Identifications (k)");
    chart->addAxis(axisX, Qt::AlignBottom);
    series->attachAxis(axisX);

    auto* axisY = new QValueAxis;
    axisY->setTitleText("Probability");
    chart->addAxis(axisY, Qt::AlignLeft);
    series->attachAxis(axisY);

    chart->legend()->setVisible(true);
    chart->legend()->setAlignment(Qt::AlignBottom);
    // One legend entry per bar: in a 650 pixel wide chart the default font
    // fits 17 entries; a smaller one keeps the labels of 20 trials readable.
    if (bars > 17) {
        QFont legendFont = chart->legend()->font();
        legendFont.setPointSize(bars > 19 ? 6 : 7);
        chart->legend()->setFont(legendFont);
    }
    return chart;
}

void BinomialBarChart::replaceChart(QChartView* view, QChart* chart)
{
    QChart* previous = view->chart();
    view->setChart(chart);
    delete previous;
}
