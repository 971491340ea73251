#include "ui/statistics/binomialbarchart.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QLegend>
#include <QValueAxis>

QChart* BinomialBarChart::create(const QString& title, const QList<double>& valuePerK)
{
    auto* series = new QBarSeries;
    for (int k = 0; k < valuePerK.size(); ++k) {
        auto* set = new QBarSet(QString::number(k));
        set->append(valuePerK.at(k));
        series->append(set);
    }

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
    return chart;
}

void BinomialBarChart::replaceChart(QChartView* view, QChart* chart)
{
    QChart* previous = view->chart();
    view->setChart(chart);
    delete previous;
}
