/*
 * Draws one line on a chart whose two axes are rebuilt on every nonempty plot: a linear gain axis
 * symmetric around zero and a base-10 log frequency axis spanning the data.
 */
#include "ui/training/eqgraph.h"

#include "ui/uilog.h"

#include <QChart>
#include <QChartView>
#include <QLegend>
#include <QLineSeries>
#include <QList>
#include <QLogValueAxis>
#include <QPainter>
#include <QPointF>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>

EQGraph::EQGraph(QWidget* parent)
    : QWidget(parent)
{
    chart = new QChart;
    series = new QLineSeries;
    chart->addSeries(series);
    // A very short animation, so dragging a slider redraws the curve almost at once.
    chart->setAnimationDuration(5);
    // One unnamed line: a legend would show only an empty marker.
    chart->legend()->hide();

    chartView = new QChartView(chart);
    chartView->setRenderHint(QPainter::Antialiasing);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(chartView);
}

void EQGraph::plot(const std::vector<double>& x, const std::vector<double>& y, int gainRange,
                   const QString& title, const QString& xTitle, const QString& yTitle)
{
    if (x.size() != y.size()) {
        qCWarning(lcUi) << "Error: x and y must have the same size";
        return;
    }

    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(x.size()));
    for (size_t i = 0; i < x.size(); ++i)
        points.append(QPointF(x[i], y[i]));
    // All points are replaced in one call rather than appended one by one.
    series->replace(points);

    chart->setTitle(title);
    // Empty x keeps the old axes: minmax_element on an empty range returns end iterators, which
    // replaceAxes could not dereference.
    if (!x.empty())
        replaceAxes(x, gainRange, xTitle, yTitle);
}

void EQGraph::replaceAxes(const std::vector<double>& x, int gainRange, const QString& xTitle,
                          const QString& yTitle)
{
    // Old axes are detached and deleted first; otherwise every plot would add another pair to the
    // chart.
    if (xAxis) {
        chart->removeAxis(xAxis);
        delete xAxis;
        xAxis = nullptr;
    }
    if (yAxis) {
        chart->removeAxis(yAxis);
        delete yAxis;
        yAxis = nullptr;
    }

    yAxis = new QValueAxis;
    yAxis->setTitleText(yTitle);
    // With gainRange 20 the axis spans -20 to 20 dB, whatever values the curve reaches.
    yAxis->setRange(-gainRange, gainRange);
    chart->addAxis(yAxis, Qt::AlignLeft);
    series->attachAxis(yAxis);

    const auto [minX, maxX] = std::minmax_element(x.begin(), x.end());
    xAxis = new QLogValueAxis;
    xAxis->setTitleText(xTitle);
    xAxis->setLabelFormat("%g");
    xAxis->setBase(10.0);
    xAxis->setMinorTickCount(-1);
    xAxis->setRange(*minX, *maxX);
    chart->addAxis(xAxis, Qt::AlignBottom);
    series->attachAxis(xAxis);
}
