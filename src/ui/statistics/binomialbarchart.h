#pragma once

#include <QList>
#include <QString>

class QChart;
class QChartView;

// The bar chart that both binomial graphs draw: one bar set per number of
// correct identifications k = 0 ... n, labelled with k.
class BinomialBarChart {
public:
    static QChart* create(const QString& title, const QList<double>& valuePerK);
    // Shows chart in view and deletes the chart it replaces, which the view
    // hands back rather than deleting.
    static void replaceChart(QChartView* view, QChart* chart);
};
