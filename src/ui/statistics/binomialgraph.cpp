/*
 * Chart view showing Binomial(n, 0.5), the distribution for pure guessing. Only the trial count n
 * is used, not the answers, and each update builds a new chart.
 */
#include "ui/statistics/binomialgraph.h"

#include "ui/statistics/binomialbarchart.h"
#include "stats/binomialhelper.h"

#include <QPainter>

BinomialGraph::BinomialGraph(QWidget* parent)
    : QChartView(parent)
{
    setRenderHint(QPainter::Antialiasing);
}

void BinomialGraph::updateGraph(const QList<SessionTrial>& trials)
{
    // replaceChart deletes the chart shown before.
    BinomialBarChart::replaceChart(this, createBinomialChart(trials));
}

QChart* BinomialGraph::createBinomialChart(const QList<SessionTrial>& trials)
{
    const int n = trials.size();
    QList<double> probabilities;
    // This gives n + 1 bars. With no trials, it gives one bar of probability 1.
    for (int k = 0; k <= n; ++k)
        probabilities.append(BinomialHelper::binomialProbability(n, k, 0.5));
    return BinomialBarChart::create("Binomial Distribution of ABX Test Results", probabilities);
}
