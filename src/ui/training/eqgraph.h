#pragma once

#include <QString>
#include <QWidget>
#include <vector>

class QChart;
class QChartView;
class QLineSeries;
class QLogValueAxis;
class QValueAxis;

// A filter's gain in dB over frequency, on a logarithmic frequency axis.
class EQGraph : public QWidget {
    Q_OBJECT
public:
    explicit EQGraph(QWidget* parent = nullptr);

    // Replaces the line, the title and both axes. The gain axis spans
    // -gainRange..+gainRange, the frequency axis the smallest to the largest
    // x. Mismatched lengths leave the graph as it was; empty data clears the
    // line and keeps the axes.
    void plot(const std::vector<double>& x, const std::vector<double>& y, int gainRange,
              const QString& title, const QString& xTitle, const QString& yTitle);

private:
    void replaceAxes(const std::vector<double>& x, int gainRange, const QString& xTitle,
                     const QString& yTitle);

    QChart* chart = nullptr;
    QChartView* chartView = nullptr;
    QLineSeries* series = nullptr;
    QLogValueAxis* xAxis = nullptr;
    QValueAxis* yAxis = nullptr;
};
