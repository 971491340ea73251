/*
 * For a session of n trials, charts as bars the chance of at least k correct answers under pure
 * guessing, for each k from 0 to n.
 */
#include "ui/statistics/inversebinomialgraph.h"

#include "ui/statistics/binomialbarchart.h"
#include "stats/binomialhelper.h"

#include <QPainter>

InverseBinomialGraph::InverseBinomialGraph(QWidget* parent)
    : QChartView(parent)
{
    setRenderHint(QPainter::Antialiasing);
}

void InverseBinomialGraph::updateGraph(const QList<SessionTrial>& trials)
{
    BinomialBarChart::replaceChart(this, createInverseBinomialChart(trials));
}

QChart* InverseBinomialGraph::createInverseBinomialChart(const QList<SessionTrial>& trials)
{
    const int n = trials.size();
    QList<double> probabilities;
    // P(X >= k) is taken as 1 - P(X <= k - 1), so a session of 10 trials gives 11 bars.
    for (int k = 0; k <= n; ++k)
        probabilities.append(1.0 - BinomialHelper::binomialCDF(n, k - 1, 0.5));
    return BinomialBarChart::create(
        "Complementary Cumulative Probability of Correct Identifications in ABX Test", probabilities);
}
