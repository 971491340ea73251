// The EQ graph: one line, exactly one axis of each kind after any number of
// plots, a fixed gain span and a log frequency axis over the data.
#include "ui/training/eqgraph.h"

#include <QChart>
#include <QChartView>
#include <QLegend>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QValueAxis>
#include <QtTest>
#include <cmath>

namespace {
std::vector<double> logGrid(int count)
{
    std::vector<double> x(count);
    for (int i = 0; i < count; ++i)
        x[i] = 20.0 * std::pow(22050.0 / 20.0, double(i) / (count - 1));
    return x;
}

std::vector<double> ramp(int count, double from, double to)
{
    std::vector<double> y(count);
    // Linear from `from` to `to` inclusive, e.g. ramp(3, 0, 12) gives 0, 6, 12.
    for (int i = 0; i < count; ++i)
        y[i] = from + (to - from) * i / (count - 1);
    return y;
}
}

class TestEQGraph : public QObject {
    Q_OBJECT

    static QChart* chartOf(EQGraph& graph) { return graph.findChild<QChartView*>()->chart(); }
    static QLineSeries* seriesOf(EQGraph& graph)
    {
        return qobject_cast<QLineSeries*>(chartOf(graph)->series().value(0));
    }
    static QLogValueAxis* frequencyAxis(EQGraph& graph)
    {
        const auto axes = chartOf(graph)->axes(Qt::Horizontal);
        // Returns null unless there is exactly one horizontal axis and it is logarithmic, so each
        // lookup also checks the axis count.
        return axes.size() == 1 ? qobject_cast<QLogValueAxis*>(axes[0]) : nullptr;
    }
    static QValueAxis* gainAxis(EQGraph& graph)
    {
        const auto axes = chartOf(graph)->axes(Qt::Vertical);
        return axes.size() == 1 ? qobject_cast<QValueAxis*>(axes[0]) : nullptr;
    }

private slots:
    void startsWithOneEmptySeriesAndNoAxes()
    {
        EQGraph graph;
        QCOMPARE(chartOf(graph)->series().size(), 1);
        QCOMPARE(seriesOf(graph)->count(), 0);
        QVERIFY(chartOf(graph)->axes().isEmpty());
        // Animation lasts 5 ms.
        QCOMPARE(chartOf(graph)->animationDuration(), 5);
        QVERIFY(!chartOf(graph)->legend()->isVisible());
        QVERIFY(graph.findChild<QChartView*>()->renderHints() & QPainter::Antialiasing);
    }

    void replottingKeepsOneLineAndOneAxisOfEachKind()
    {
        EQGraph graph;
        const auto x = logGrid(1000);
        graph.plot(x, ramp(1000, 0, 12), 20, "EQ Graph", "Normalized Frequency(Hz)", "Gain(dB)");
        graph.plot(x, ramp(1000, -6, 0), 20, "EQ Graph", "Normalized Frequency(Hz)", "Gain(dB)");

        QCOMPARE(chartOf(graph)->series().size(), 1);
        QLineSeries* series = seriesOf(graph);
        QCOMPARE(series->count(), 1000);
        // The second plot replaces the first, so the ends come from ramp(1000, -6, 0).
        QCOMPARE(series->at(0), QPointF(x[0], -6.0));
        QCOMPARE(series->at(999), QPointF(x[999], 0.0));
        QCOMPARE(chartOf(graph)->axes().size(), 2);
        QVERIFY(frequencyAxis(graph));
        QVERIFY(gainAxis(graph));
        // The line is attached to both axes, and they are the chart's only two, so replotting does
        // not stack new axes on old ones.
        QCOMPARE(series->attachedAxes().size(), 2);
        QCOMPARE(chartOf(graph)->axes(Qt::Horizontal, series).value(0), frequencyAxis(graph));
        QCOMPARE(chartOf(graph)->axes(Qt::Vertical, series).value(0), gainAxis(graph));
    }

    void axesCarryTitlesFormatAndPlacement()
    {
        EQGraph graph;
        graph.plot(logGrid(1000), ramp(1000, 0, 12), 20, "EQ Graph", "Normalized Frequency(Hz)", "Gain(dB)");
        QCOMPARE(chartOf(graph)->title(), "EQ Graph");

        QLogValueAxis* x = frequencyAxis(graph);
        QCOMPARE(x->titleText(), "Normalized Frequency(Hz)");
        QCOMPARE(x->labelFormat(), "%g");
        QCOMPARE(x->base(), 10.0);
        QCOMPARE(x->minorTickCount(), -1);
        QCOMPARE(x->alignment(), Qt::AlignBottom);

        QValueAxis* y = gainAxis(graph);
        QCOMPARE(y->titleText(), "Gain(dB)");
        QCOMPARE(y->alignment(), Qt::AlignLeft);
    }

    void gainAxisSpansTheRangeWhateverTheData_data()
    {
        QTest::addColumn<int>("gainRange");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        // The gain axis is always -gainRange..gainRange, whether the data lies inside, beyond or
        // well below that span; e.g. the third row gives -6..6.
        QTest::newRow("data inside") << 20 << -3.0 << 12.0;
        QTest::newRow("data beyond") << 20 << -80.0 << 60.0;
        QTest::newRow("other span") << 6 << 0.0 << 1.0;
    }

    void gainAxisSpansTheRangeWhateverTheData()
    {
        QFETCH(int, gainRange);
        QFETCH(double, low);
        QFETCH(double, high);
        EQGraph graph;
        graph.plot(logGrid(100), ramp(100, low, high), gainRange, "t", "x", "y");
        QCOMPARE(gainAxis(graph)->min(), double(-gainRange));
        QCOMPARE(gainAxis(graph)->max(), double(gainRange));
    }

    void frequencyAxisSpansUnsortedDataMinToMax()
    {
        EQGraph graph;
        // The x values are unsorted. The axis takes their min and max, while the series keeps the
        // points in the given order.
        graph.plot({1000.0, 50.0, 15000.0, 200.0}, {0, 1, 2, 3}, 20, "t", "x", "y");
        QCOMPARE(frequencyAxis(graph)->min(), 50.0);
        QCOMPARE(frequencyAxis(graph)->max(), 15000.0);
        QCOMPARE(seriesOf(graph)->at(0), QPointF(1000.0, 0.0));
    }

    void mismatchedLengthsKeepThePreviousGraph()
    {
        EQGraph graph;
        const auto x = logGrid(1000);
        graph.plot(x, ramp(1000, 0, 12), 20, "EQ Graph", "x", "y");
        QAbstractAxis* oldX = frequencyAxis(graph);

        // Sizes 1000 and 999 differ, so plot must log this exact warning. The points, title, axis
        // object and gain span all stay as set by the earlier plot.
        QTest::ignoreMessage(QtWarningMsg, "Error: x and y must have the same size");
        graph.plot(x, ramp(999, 5, 5), 10, "Other", "a", "b");

        QCOMPARE(seriesOf(graph)->count(), 1000);
        // The expected value is 12 * 500 / 999, about 6.006, from the first ramp.
        QCOMPARE(seriesOf(graph)->at(500).y(), ramp(1000, 0, 12)[500]);
        QCOMPARE(chartOf(graph)->title(), "EQ Graph");
        QCOMPARE(frequencyAxis(graph), oldX);
        QCOMPARE(gainAxis(graph)->max(), 20.0);
    }

    void emptyDataClearsTheLineAndKeepsTheAxes()
    {
        EQGraph graph;
        graph.plot(logGrid(1000), ramp(1000, 0, 12), 20, "EQ Graph", "x", "y");
        graph.plot({}, {}, 20, "EQ Graph", "x", "y");
        QCOMPARE(seriesOf(graph)->count(), 0);
        QVERIFY(frequencyAxis(graph));
        // Empty data keeps the axes of the earlier plot; 20 is logGrid's first frequency.
        QCOMPARE(frequencyAxis(graph)->min(), 20.0);
        QVERIFY(gainAxis(graph));
    }
};

QTEST_MAIN(TestEQGraph)
#include "tst_eqgraph.moc"
