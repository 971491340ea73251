/*
 * Exercises SessionListWidget through the widget it creates and the SessionListUser helper, which
 * reads entry texts and positions and clicks entries. Before every test, init builds a fresh list,
 * shows its widget and waits for it to be exposed; cleanup tears it down in reverse order. The
 * tests cover duration formatting, entry texts, the empty state and the fixed-size view, and
 * highlighting. They also cover selection by a title click on release, ignored duration clicks and
 * keys, repopulating, scrolling, and ten thousand entries drawn without a widget each.
 */
#include "ui/statistics/sessionlistwidget.h"

#include "sessionlistuser.h"
#include "ui/statistics/sessionentrylayout.h"
#include "ui/statistics/sessionlistmodel.h"

#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {
// Colour of the highlighted entry's title line, checked by reading painted pixels.
const QColor highlightGreen(0, 128, 0);

TestingSession session(int id, int duration)
{
    TestingSession s;
    s.sessionId = id;
    s.sampleId = 1;
    s.maxTrials = 10;
    s.duration = duration;
    return s;
}

QList<TestingSession> sessionsNumbered(int count)
{
    QList<TestingSession> sessions;
    // Ids run from 1 to count, each with a duration equal to its id.
    for (int id = 1; id <= count; ++id)
        sessions.append(session(id, id));
    return sessions;
}
}

class TestSessionListWidget : public QObject {
    Q_OBJECT

    SessionListWidget* list = nullptr;
    std::unique_ptr<QWidget> content;
    std::unique_ptr<SessionListUser> user;

    QListView* view() const { return user->view(); }
    // The colour painted in the title line of an entry, left of its text.
    QColor titleBackground(int entry) const
    {
        const QPoint centre = user->titleCentre(entry);
        // SessionEntryLayout gives the title rectangle inside the entry's visual rect; the pixel
        // is sampled one in from its left edge, at the title's centre height.
        const QRect title = SessionEntryLayout(view(), view()->fontMetrics())
                                .titleRect(view()->visualRect(view()->model()->index(entry, 0)), entry);
        // grab() renders the viewport as it stands, so the colour read is what was actually
        // painted.
        return view()->viewport()->grab().toImage().pixelColor(title.left() + 1, centre.y());
    }

private slots:
    void init()
    {
        // QtTest runs init before each test slot, so every test starts from a new widget with no
        // entries.
        list = new SessionListWidget(nullptr);
        content.reset(list->createWidget());
        user = std::make_unique<SessionListUser>(content.get());
        content->show();
        QVERIFY(QTest::qWaitForWindowExposed(content.get()));
    }
    void cleanup()
    {
        // The helper was built over content, and content came from list, so they are released in
        // reverse order of creation.
        user.reset();
        content.reset();
        delete list;
    }

    void formatsDurations_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "0 s";
        QTest::newRow("59") << 59 << "59 s";
        // Minutes appear from 60 s and hours from 3600 s; seconds always show, while a zero minute
        // part after hours is left out, as in 1 hr 0 s.
        QTest::newRow("60") << 60 << "1 m 0 s";
        QTest::newRow("3599") << 3599 << "59 m 59 s";
        QTest::newRow("3600") << 3600 << "1 hr 0 s";
        // 3725 = 3600 + 2·60 + 5; 100000 is 27 hours (97200 s), 46 minutes (2760 s) and 40 s.
        QTest::newRow("3725") << 3725 << "1 hr 2 m 5 s";
        QTest::newRow("100000") << 100000 << "27 hr 46 m 40 s";
        // The expected text matches C++ truncating division: -3725 % 60 is -5, and the negative
        // hour and minute parts are left out.
        QTest::newRow("negative after a clock change") << -3725 << "-5 s";
    }
    void formatsDurations()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(list->formatDuration(seconds), text);
    }

    void entryTexts_data()
    {
        QTest::addColumn<int>("sessionId");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("duration");
        QTest::newRow("minutes") << 4 << 65 << "Session: #4" << "Duration: 1 m 5 s";
        QTest::newRow("never stopped") << 5 << 0 << "Session: #5" << "Duration: 0 s";
        QTest::newRow("an hour") << 9 << 3600 << "Session: #9" << "Duration: 1 hr 0 s";
        QTest::newRow("long") << 12345 << 100000 << "Session: #12345" << "Duration: 27 hr 46 m 40 s";
        QTest::newRow("clock change") << 6 << -3725 << "Session: #6" << "Duration: -5 s";
    }
    void entryTexts()
    {
        QFETCH(int, sessionId);
        QFETCH(int, seconds);
        QFETCH(QString, title);
        QFETCH(QString, duration);
        // A first entry is put ahead so that the entry under test sits at row 1 and is not the
        // highlighted first one.
        list->populateList({session(1, 1), session(sessionId, seconds)});
        QCOMPARE(user->title(1), title);
        QCOMPARE(user->duration(1), duration);
        QCOMPARE(view()->model()->index(1, 0).data(SessionListModel::SessionIdRole).toInt(), sessionId);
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
        // A minimum and maximum equal to the size pin the view at 250x470, whatever the number of
        // entries.
        QCOMPARE(view()->size(), QSize(250, 470));
        QCOMPARE(view()->minimumSize(), QSize(250, 470));
        QCOMPARE(view()->maximumSize(), QSize(250, 470));
        QCOMPARE(user->entryCount(), 0);
        // -1 stands for no selected session, both before and after filling with an empty list.
        QCOMPARE(list->getSelectedSessionId(), -1);

        list->populateList({});
        QCOMPARE(user->entryCount(), 0);
        QCOMPARE(list->getSelectedSessionId(), -1);
    }

    void entriesInOrderWithFirstHighlighted()
    {
        // The spy exists before the fill so that it would catch any signal from populateList;
        // highlighting the first entry must emit nothing.
        QSignalSpy selected(list, &SessionListWidget::didSelectTestingSession);
        list->populateList({session(4, 65), session(5, 0), session(9, 3600)});

        QCOMPARE(user->lines(), (QStringList{"Session: #4", "Duration: 1 m 5 s", "Session: #5", "Duration: 0 s",
                                             "Session: #9", "Duration: 1 hr 0 s"}));
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(user->isHighlighted(i), i == 0);
            QCOMPARE(titleBackground(i) == highlightGreen, i == 0);
            // Stacked from the top: each title under the previous duration.
            QVERIFY(user->durationCentre(i).y() > user->titleCentre(i).y());
            if (i > 0)
                QVERIFY(user->titleCentre(i).y() > user->durationCentre(i - 1).y());
        }
        QCOMPARE(list->getSelectedSessionId(), 4);
        QCOMPARE(selected.count(), 0);
    }

    void clickingATitleMovesTheHighlightOnce()
    {
        list->populateList({session(4, 1), session(5, 2), session(9, 3)});
        QSignalSpy selected(list, &SessionListWidget::didSelectTestingSession);

        user->clickTitle(2);
        QCOMPARE(selected.count(), 1);
        // The signal carries the session id of the clicked entry, not its row.
        QCOMPARE(selected.at(0).at(0).toInt(), 9);
        QCOMPARE(user->isHighlighted(0), false);
        QCOMPARE(user->isHighlighted(1), false);
        QCOMPARE(user->isHighlighted(2), true);
        QCOMPARE(titleBackground(0) == highlightGreen, false);
        QCOMPARE(titleBackground(2), highlightGreen);
        QCOMPARE(list->getSelectedSessionId(), 9);

        // Clicking the entry that is already selected emits nothing more.
        user->clickTitle(2);
        QCOMPARE(selected.count(), 1);

        user->clickTitle(0);
        QCOMPARE(selected.count(), 2);
        QCOMPARE(selected.at(1).at(0).toInt(), 4);
        QCOMPARE(user->isHighlighted(2), false);
    }

    void pressAloneSelectsNothing()
    {
        list->populateList({session(4, 1), session(5, 2)});
        QSignalSpy selected(list, &SessionListWidget::didSelectTestingSession);
        QTest::mousePress(view()->viewport(), Qt::LeftButton, Qt::NoModifier, user->titleCentre(1));
        QCOMPARE(selected.count(), 0);
        QCOMPARE(list->getSelectedSessionId(), 4);
        // Selection happens on release, not on press.
        QTest::mouseRelease(view()->viewport(), Qt::LeftButton, Qt::NoModifier, user->titleCentre(1));
        QCOMPARE(selected.count(), 1);
    }

    void clickingADurationSelectsNothing()
    {
        list->populateList({session(4, 1), session(5, 2)});
        QSignalSpy selected(list, &SessionListWidget::didSelectTestingSession);
        user->clickDuration(1);
        QCOMPARE(selected.count(), 0);
        QCOMPARE(list->getSelectedSessionId(), 4);
        // Only the title line selects; a click on the duration line moves neither the selection
        // nor the highlight.
        QCOMPARE(user->isHighlighted(1), false);
    }

    void keysSelectNothing()
    {
        // The entries take no keyboard focus, as the title labels took none.
        list->populateList({session(4, 1), session(5, 2)});
        QSignalSpy selected(list, &SessionListWidget::didSelectTestingSession);
        QCOMPARE(view()->focusPolicy(), Qt::NoFocus);
        QTest::keyClick(view(), Qt::Key_Down);
        QCOMPARE(selected.count(), 0);
        QCOMPARE(list->getSelectedSessionId(), 4);
    }

    void repopulatingDiscardsOldEntriesAndHighlightsTheFirst()
    {
        list->populateList({session(4, 1), session(5, 2)});
        user->clickTitle(1);

        list->populateList({session(7, 1), session(8, 2), session(9, 3)});
        QCOMPARE(user->titles(), (QStringList{"Session: #7", "Session: #8", "Session: #9"}));
        QCOMPARE(user->isHighlighted(0), true);
        QCOMPARE(user->isHighlighted(1), false);
        QCOMPARE(list->getSelectedSessionId(), 7);

        list->clearList();
        QCOMPARE(user->entryCount(), 0);
        QCOMPARE(list->getSelectedSessionId(), -1);
    }

    void manySessionsScrollInsideTheFixedArea()
    {
        list->populateList(sessionsNumbered(60));
        QTRY_VERIFY(view()->verticalScrollBar()->maximum() > 0);
        QCOMPARE(view()->size(), QSize(250, 470));
        QCOMPARE(view()->verticalScrollBar()->singleStep(), 20);
        // The first title sits near the top, so the view starts unscrolled.
        QVERIFY(user->titleCentre(0).y() < 30);

        // Scrolled down, the click lands on the entry that is drawn there.
        QSignalSpy selected(list, &SessionListWidget::didSelectTestingSession);
        user->clickTitle(59);
        // A scroll value above 0 shows the view was scrolled to reach entry 59 for the click.
        QVERIFY(view()->verticalScrollBar()->value() > 0);
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.at(0).at(0).toInt(), 60);
        QCOMPARE(titleBackground(59), highlightGreen);

        // A new fill starts at the top again.
        list->populateList(sessionsNumbered(60));
        QCOMPARE(view()->verticalScrollBar()->value(), 0);
    }

    void tenThousandSessionsNeedNoWidgetPerEntry()
    {
        const int widgetsBefore = content->findChildren<QWidget*>().size();
        list->populateList(sessionsNumbered(10000));
        QCOMPARE(user->entryCount(), 10000);
        // No widget is added per entry and the object count stays small, so the entries are drawn
        // by the view rather than built as child widgets.
        QCOMPARE(content->findChildren<QWidget*>().size(), widgetsBefore);
        QVERIFY(content->findChildren<QObject*>().size() < 100);

        QSignalSpy selected(list, &SessionListWidget::didSelectTestingSession);
        user->clickTitle(9999);
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.at(0).at(0).toInt(), 10000);
        QCOMPARE(user->title(9999), QString("Session: #10000"));
    }
};

QTEST_MAIN(TestSessionListWidget)
#include "tst_sessionlistwidget.moc"
