/*
 * Tests StatisticsSummaryWidget and formatSeconds, whose format the time boxes share. The widget
 * holds four boxes, each a title label over a value label, and the helpers find the value label of
 * box n at index 2n+1 among the widget's QLabel children. Value labels start empty, and each
 * update call fills only its own box. Trials show as a plain number, times go through the seconds
 * format, and success shows as a whole percentage.
 */
#include "ui/statistics/statisticssummarywidget.h"

#include <QLabel>
#include <QtTest>

class TestStatisticsSummaryWidget : public QObject {
    Q_OBJECT

    // Children in creation order: each box's title label, then its value label.
    static QList<QLabel*> labels(const StatisticsSummaryWidget& widget)
    {
        return widget.findChildren<QLabel*>();
    }
    // For example, box 2's value label is child 5.
    static QLabel* valueLabel(const StatisticsSummaryWidget& widget, int box)
    {
        return labels(widget).at(box * 2 + 1);
    }

private slots:
    // Hours are not folded into days and a zero minute part is left out, while seconds always
    // appear. For example, 100000 s is 27 h (97200 s) plus 2800 s, which is 46 m 40 s.
    void formatsSeconds_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0 << "0 s";
        QTest::newRow("59") << 59 << "59 s";
        QTest::newRow("one minute") << 60 << "1 m 0 s";
        QTest::newRow("3599") << 3599 << "59 m 59 s";
        QTest::newRow("one hour has no minute part") << 3600 << "1 hr 0 s";
        QTest::newRow("3661") << 3661 << "1 hr 1 m 1 s";
        QTest::newRow("10000") << 10000 << "2 hr 46 m 40 s";
        QTest::newRow("100000") << 100000 << "27 hr 46 m 40 s";
        QTest::newRow("negative is not clamped") << -5 << "-5 s";
        QTest::newRow("negative minute") << -65 << "-5 s";
    }
    void formatsSeconds()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(formatSeconds(seconds), text);
    }

    void boxesHaveTitlesInOrderAndStartEmpty()
    {
        StatisticsSummaryWidget widget(nullptr);
        const QList<QLabel*> all = labels(widget);
        // Four boxes of two labels each.
        QCOMPARE(all.size(), 8);
        const QStringList titles = {"Average Trials/Session", "Average Response Time/Trial",
                                    "Average Duration/Session", "Average Success/Session"};
        for (int box = 0; box < 4; ++box) {
            QCOMPARE(all.at(box * 2)->text(), titles.at(box));
            QCOMPARE(valueLabel(widget, box)->text(), QString());
            QCOMPARE(valueLabel(widget, box)->alignment(), Qt::AlignCenter);
        }
    }

    void boxesAreLaidOutLeftToRightTwentyApart()
    {
        StatisticsSummaryWidget widget(nullptr);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        const QList<QLabel*> all = labels(widget);
        for (int box = 1; box < 4; ++box) {
            const QRect previous = all.at(box * 2 - 2)->geometry();
            const QRect title = all.at(box * 2)->geometry();
            // Compares each box's title with the previous box's title, so boxes run left to right
            // with at least 20 px between them.
            QVERIFY2(title.left() >= previous.right() + 20, qPrintable(QString::number(box)));
            // Title, 20 px, value, one under the other.
            QVERIFY(valueLabel(widget, box)->geometry().top() >= title.bottom() + 20);
        }
    }

    void updatesFormatValues_data()
    {
        QTest::addColumn<int>("box");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // Trials keep up to six significant digits and show whole values without decimals:
        // 6.666666 becomes 6.66667 and 5.0 becomes 5.
        QTest::newRow("trials whole") << 0 << 5.0 << "5";
        QTest::newRow("trials half") << 0 << 7.5 << "7.5";
        QTest::newRow("trials six digits") << 0 << 6.666666 << "6.66667";
        // Times and success are cut to whole units before formatting, never rounded. So 2.9 s
        // shows as 2 s, 3725.7 s as 3725 s (1 hr 2 m 5 s), and 99.99 as 99%.
        QTest::newRow("response time cut") << 1 << 2.9 << "2 s";
        QTest::newRow("response time minutes") << 1 << 61.0 << "1 m 1 s";
        QTest::newRow("duration hours") << 2 << 3725.7 << "1 hr 2 m 5 s";
        QTest::newRow("duration zero") << 2 << 0.0 << "0 s";
        QTest::newRow("success cut") << 3 << 99.99 << "99%";
        QTest::newRow("success fraction") << 3 << 66.7 << "66%";
        QTest::newRow("success zero") << 3 << 0.0 << "0%";
        QTest::newRow("success full") << 3 << 100.0 << "100%";
    }
    void updatesFormatValues()
    {
        QFETCH(int, box);
        QFETCH(double, value);
        QFETCH(QString, text);
        StatisticsSummaryWidget widget(nullptr);
        // Box 3 is the default case, so any index above 2 goes to the success box.
        switch (box) {
        case 0: widget.updateAverageTrials(value); break;
        case 1: widget.updateAverageResponseTime(value); break;
        case 2: widget.updateAverageDuration(value); break;
        default: widget.updateAverageSuccess(value); break;
        }
        // The other three labels must stay empty, proving that each update writes only its own
        // box.
        for (int other = 0; other < 4; ++other)
            QCOMPARE(valueLabel(widget, other)->text(), other == box ? text : QString());
    }
};

QTEST_MAIN(TestStatisticsSummaryWidget)
#include "tst_statisticssummarywidget.moc"
