#include "ui/statistics/sessionlistwidget.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {
const QString highlighted = "color: white; background-color: green; padding: 4px";
const QString plain = "color: white; padding: 4px";

TestingSession session(int id, int duration)
{
    TestingSession s;
    s.sessionId = id;
    s.sampleId = 1;
    s.maxTrials = 10;
    s.duration = duration;
    return s;
}
}

class TestSessionListWidget : public QObject {
    Q_OBJECT

    SessionListWidget* list = nullptr;
    std::unique_ptr<QWidget> content;

    QScrollArea* scrollArea() const { return content->findChild<QScrollArea*>(); }
    // The labels of the entries, top to bottom: title, duration, title, ...
    QList<QLabel*> entryLabels() const
    {
        return scrollArea()->widget()->findChildren<QLabel*>();
    }
    QLabel* title(int entry) const { return entryLabels().at(entry * 2); }
    QLabel* duration(int entry) const { return entryLabels().at(entry * 2 + 1); }

private slots:
    void init()
    {
        list = new SessionListWidget(nullptr);
        content.reset(list->createWidget());
        content->show();
        QVERIFY(QTest::qWaitForWindowExposed(content.get()));
    }
    void cleanup()
    {
        content.reset();
        delete list;
    }

    void formatsDurations_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "0 s";
        QTest::newRow("59") << 59 << "59 s";
        QTest::newRow("60") << 60 << "1 m 0 s";
        QTest::newRow("3599") << 3599 << "59 m 59 s";
        QTest::newRow("3600") << 3600 << "1 hr 0 s";
        QTest::newRow("3725") << 3725 << "1 hr 2 m 5 s";
        QTest::newRow("100000") << 100000 << "27 hr 46 m 40 s";
        QTest::newRow("negative after a clock change") << -3725 << "-5 s";
    }
    void formatsDurations()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(list->formatDuration(seconds), text);
    }

    void emptyListShowsTitleHintAndFixedScrollArea()
    {
        const QList<QLabel*> labels = content->findChildren<QLabel*>();
        QCOMPARE(labels.size(), 2);
        QCOMPARE(labels.at(0)->text(), QString("Testing Sessions"));
        QCOMPARE(labels.at(0)->styleSheet(), QString("color: white; font-size: 12pt; font-weight: bold"));
        QCOMPARE(labels.at(1)->text(), QString("Select session from below to see the statistics."));
        QCOMPARE(labels.at(1)->styleSheet(), QString("color: white;"));
        QVERIFY(labels.at(1)->wordWrap());
        QCOMPARE(scrollArea()->size(), QSize(250, 470));
        QCOMPARE(scrollArea()->minimumSize(), QSize(250, 470));
        QCOMPARE(scrollArea()->maximumSize(), QSize(250, 470));
        QVERIFY(scrollArea()->widgetResizable());
        QCOMPARE(list->getSelectedSessionId(), -1);

        list->populateList({});
        QVERIFY(entryLabels().isEmpty());
        QCOMPARE(list->getSelectedSessionId(), -1);
    }

    void entriesInOrderWithFirstHighlighted()
    {
        QSignalSpy selected(list, &SessionListWidget::didSelectTestingSession);
        list->populateList({session(4, 65), session(5, 0), session(9, 3600)});

        QCOMPARE(entryLabels().size(), 6);
        const QStringList titles = {"Session: #4", "Session: #5", "Session: #9"};
        const QStringList durations = {"Duration: 1 m 5 s", "Duration: 0 s", "Duration: 1 hr 0 s"};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(title(i)->text(), titles.at(i));
            QCOMPARE(title(i)->styleSheet(), i == 0 ? highlighted : plain);
            QCOMPARE(duration(i)->text(), durations.at(i));
            QCOMPARE(duration(i)->styleSheet(), QString("padding: 4px"));
            // Stacked from the top: each title under the previous entry.
            if (i > 0)
                QTRY_VERIFY(title(i)->y() > duration(i - 1)->y());
        }
        QCOMPARE(title(2)->property("sessionId").toInt(), 9);
        QCOMPARE(list->getSelectedSessionId(), 4);
        QCOMPARE(selected.count(), 0);

        const QList<QFrame*> separators = scrollArea()->widget()->findChildren<QFrame*>(
            QString(), Qt::FindDirectChildrenOnly);
        int lines = 0;
        for (QFrame* frame : separators) {
            if (!qobject_cast<QLabel*>(frame)) {
                QCOMPARE(frame->frameShape(), QFrame::HLine);
                QCOMPARE(frame->frameShadow(), QFrame::Sunken);
                ++lines;
            }
        }
        QCOMPARE(lines, 3);
    }

    void clickingATitleMovesTheHighlightOnce()
    {
        list->populateList({session(4, 1), session(5, 2), session(9, 3)});
        QSignalSpy selected(list, &SessionListWidget::didSelectTestingSession);

        QTest::mouseClick(title(2), Qt::LeftButton);
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.at(0).at(0).toInt(), 9);
        QCOMPARE(title(0)->styleSheet(), plain);
        QCOMPARE(title(1)->styleSheet(), plain);
        QCOMPARE(title(2)->styleSheet(), highlighted);
        QCOMPARE(list->getSelectedSessionId(), 9);

        QTest::mouseClick(title(2), Qt::LeftButton);
        QCOMPARE(selected.count(), 1);

        QTest::mouseClick(title(0), Qt::LeftButton);
        QCOMPARE(selected.count(), 2);
        QCOMPARE(selected.at(1).at(0).toInt(), 4);
        QCOMPARE(title(2)->styleSheet(), plain);
    }

    void pressAloneSelectsNothing()
    {
        list->populateList({session(4, 1), session(5, 2)});
        QSignalSpy selected(list, &SessionListWidget::didSelectTestingSession);
        QTest::mousePress(title(1), Qt::LeftButton);
        QCOMPARE(selected.count(), 0);
        QCOMPARE(list->getSelectedSessionId(), 4);
        QTest::mouseRelease(title(1), Qt::LeftButton);
        QCOMPARE(selected.count(), 1);
    }

    void clickingADurationSelectsNothing()
    {
        list->populateList({session(4, 1), session(5, 2)});
        QSignalSpy selected(list, &SessionListWidget::didSelectTestingSession);
        QTest::mouseClick(duration(1), Qt::LeftButton);
        QCOMPARE(selected.count(), 0);
        QCOMPARE(list->getSelectedSessionId(), 4);
        QCOMPARE(title(1)->styleSheet(), plain);
    }

    void repopulatingDiscardsOldEntriesAndHighlightsTheFirst()
    {
        list->populateList({session(4, 1), session(5, 2)});
        QTest::mouseClick(title(1), Qt::LeftButton);
        QPointer<QLabel> oldTitle = title(0);

        list->populateList({session(7, 1), session(8, 2), session(9, 3)});
        QVERIFY(oldTitle.isNull());
        QCOMPARE(entryLabels().size(), 6);
        QCOMPARE(title(0)->text(), QString("Session: #7"));
        QCOMPARE(title(0)->styleSheet(), highlighted);
        QCOMPARE(list->getSelectedSessionId(), 7);

        list->clearList();
        QVERIFY(entryLabels().isEmpty());
        QCOMPARE(list->getSelectedSessionId(), -1);
    }

    void manySessionsScrollInsideTheFixedArea()
    {
        QList<TestingSession> sessions;
        for (int id = 1; id <= 60; ++id)
            sessions.append(session(id, id));
        list->populateList(sessions);
        QTRY_VERIFY(scrollArea()->verticalScrollBar()->maximum() > 0);
        QCOMPARE(scrollArea()->size(), QSize(250, 470));
        QVERIFY(title(0)->mapTo(scrollArea()->widget(), QPoint(0, 0)).y() < 20);
    }
};

QTEST_MAIN(TestSessionListWidget)
#include "tst_sessionlistwidget.moc"
