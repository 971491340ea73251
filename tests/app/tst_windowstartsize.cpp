/*
 * Tests the main window's start size. WindowStartSize::fit takes the size the pages need and the
 * screen's available area, and its results are checked case by case. A real Window is then built
 * on the large offscreen screen to confirm that it starts within that screen, that no growable
 * scroll area on any page scrolls at the start size, and that the EQ graph is drawn whole. Each
 * test runs in a new temporary directory made in init and released in cleanup.
 */
#include "app/window.h"
#include "app/windowstartsize.h"

#include "temporaryworkingdirectory.h"
#include "ui/training/eqgraph.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QtTest>

#include <memory>

// The main window's start size. Runs on a large offscreen screen (see
// largescreen.json); tst_window checks the default small one.
class TestWindowStartSize : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fit_data();
    void fit();
    void startsWithinTheScreen();
    void noPageScrollsAtTheStartSize();
    void eqGraphIsWhole();

private:
    std::unique_ptr<TemporaryWorkingDirectory> workingDirectory;
};

void TestWindowStartSize::init()
{
    workingDirectory = std::make_unique<TemporaryWorkingDirectory>();
    QVERIFY(workingDirectory->isValid());
}

void TestWindowStartSize::cleanup()
{
    workingDirectory.reset();
}

void TestWindowStartSize::fit_data()
{
    QTest::addColumn<QSize>("needed");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("expected");

    // The rows show the rule: at least 1400 x 500, at most the available area, otherwise the
    // needed size.
    const QRect large(0, 0, 2560, 1400);
    QTest::newRow("room for all") << QSize(1700, 1000) << large << QSize(1700, 1000);
    // Both sides are raised to the minimum: 900 becomes 1400 and 300 becomes 500.
    QTest::newRow("needs less than the smallest") << QSize(900, 300) << large << QSize(1400, 500);
    QTest::newRow("wider than the screen") << QSize(3000, 1000) << large << QSize(2560, 1000);
    // Only the available height caps the result; the rectangle's offset of 30 plays no part.
    QTest::newRow("higher than the screen") << QSize(1700, 2000) << QRect(0, 30, 1920, 1050) << QSize(1700, 1050);
    // The minimum width of 1400 holds even on an 800-wide screen, while the height is capped at
    // the screen's 600.
    QTest::newRow("screen below the smallest") << QSize(1700, 1000) << QRect(0, 0, 800, 600) << QSize(1400, 600);
    // An empty rectangle sets no limit, so the needed size comes back unchanged.
    QTest::newRow("no screen") << QSize(1700, 1000) << QRect() << QSize(1700, 1000);
}

void TestWindowStartSize::fit()
{
    QFETCH(QSize, needed);
    QFETCH(QRect, available);
    QFETCH(QSize, expected);
    QCOMPARE(WindowStartSize::fit(needed, available), expected);
}

void TestWindowStartSize::startsWithinTheScreen()
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The large screen configuration must be in effect; otherwise the bounds below would test the
    // wrong screen.
    QCOMPARE(available.size(), QSize(2560, 1440));

    Window window;
    QVERIFY(window.width() >= 1400 && window.height() >= 500);
    QVERIFY(window.width() <= available.width() && window.height() <= available.height());
    // Larger than the old fixed start: the statistics page alone needs more.
    QVERIFY(window.width() > 1400 && window.height() > 500);
}

void TestWindowStartSize::noPageScrollsAtTheStartSize()
{
    Window window;
    const QSize start = window.size();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.size(), start);

    auto* pages = window.findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(pages);
    for (int index = 0; index < pages->count(); ++index) {
        pages->setCurrentIndex(index);
        window.layout()->activate();
        QApplication::processEvents();
        QList<QScrollArea*> areas = pages->widget(index)->findChildren<QScrollArea*>();
        // findChildren does not include the widget itself, so a page that is itself a scroll area
        // is added here.
        if (auto* self = qobject_cast<QScrollArea*>(pages->widget(index)))
            areas.append(self);
        int growable = 0;
        for (QScrollArea* area : areas) {
            // Fixed-size or hidden areas are skipped, since they cannot grow with the window; only
            // the growable ones are counted and checked.
            if (area->minimumSize() == area->maximumSize() || !area->isVisible())
                continue;
            ++growable;
            // A scroll bar whose maximum is 0 has nothing to scroll, so the content fits the
            // viewport.
            QVERIFY2(area->horizontalScrollBar()->maximum() == 0 && area->verticalScrollBar()->maximum() == 0,
                     qPrintable(QString("page %1 scrolls: content %2 x %3 in %4 x %5")
                                    .arg(index)
                                    .arg(area->widget()->width())
                                    .arg(area->widget()->height())
                                    .arg(area->viewport()->width())
                                    .arg(area->viewport()->height())));
        }
        // Every page scrolls in small windows.
        QVERIFY(growable > 0);
    }
}

void TestWindowStartSize::eqGraphIsWhole()
{
    Window window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* graph = window.findChild<EQGraph*>();
    QVERIFY(graph);
    QTRY_VERIFY(graph->isVisible());
    // The visible region equals the whole rectangle only if no part of the graph is clipped or
    // covered.
    QCOMPARE(graph->visibleRegion(), QRegion(graph->rect()));
}

QTEST_MAIN(TestWindowStartSize)
#include "tst_windowstartsize.moc"
