/*
 * Drives ConfusionMatrixWidget through its child QTableWidget, a 2x2 grid whose rows hold the
 * actual answer and columns the predicted one, with A at index 0. Helpers build the expected cell
 * texts and check each cell's text, centring, solid background and white text. The slots cover the
 * fresh state, headers and table settings, exact texts and colours, partial updates, unknown
 * answer texts, and whether each cell's lines fit.
 */
#include "ui/statistics/confusionmatrixwidget.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QtTest>

namespace {
using Counts = QMap<QString, QMap<QString, int>>;

// Built from code points so that the expectation does not depend on how this
// file is encoded.
const QChar alpha(0x237A);
const QChar beta(0x03B2);

// Each expected text is the count, a newline and the label of that cell: correctA at row 0 column
// 0, typeTwo at 0/1, typeOne at 1/0 and correctB at 1/1.
QString correctA(int count) { return QString::number(count) + "\nCorrect \n 1- " + alpha; }
QString correctB(int count) { return QString::number(count) + "\nCorrect \n 1 - " + beta + " \n (power)"; }
QString typeTwo(int count) { return QString::number(count) + "\nType II Error " + beta; }
QString typeOne(int count) { return QString::number(count) + "\nType I Error " + alpha; }
}

class TestConfusionMatrixWidget : public QObject {
    Q_OBJECT

    static QTableWidget* table(const ConfusionMatrixWidget& widget)
    {
        // Takes the first QTableWidget among the widget's descendants; the widget is expected to
        // hold just one.
        return widget.findChild<QTableWidget*>();
    }
    static void verifyCell(const ConfusionMatrixWidget& widget, int row, int column, const QString& text,
                           Qt::GlobalColor background)
    {
        QTableWidgetItem* item = table(widget)->item(row, column);
        QVERIFY(item);
        QCOMPARE(item->text(), text);
        QCOMPARE(item->textAlignment(), int(Qt::AlignCenter));
        QCOMPARE(item->background().style(), Qt::SolidPattern);
        QCOMPARE(item->background().color(), QColor(background));
        QCOMPARE(item->foreground().style(), Qt::SolidPattern);
        QCOMPARE(item->foreground().color(), QColor(Qt::white));
    }

private slots:
    void freshTableShowsZerosWithoutColours()
    {
        ConfusionMatrixWidget widget(nullptr);
        QTableWidget* t = table(widget);
        QVERIFY(t);
        QCOMPARE(t->parentWidget(), &widget);
        QCOMPARE(t->rowCount(), 2);
        QCOMPARE(t->columnCount(), 2);
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < 2; ++column) {
                QTableWidgetItem* item = t->item(row, column);
                QCOMPARE(item->text(), QString("0"));
                QCOMPARE(item->textAlignment(), int(Qt::AlignCenter));
                // Before any counts are set, cells carry no brush at all rather than a colour.
                QCOMPARE(item->background().style(), Qt::NoBrush);
                QCOMPARE(item->foreground().style(), Qt::NoBrush);
            }
        }
    }

    void headersAndTableSettings()
    {
        ConfusionMatrixWidget widget(nullptr);
        QTableWidget* t = table(widget);
        QCOMPARE(t->horizontalHeaderItem(0)->text(), QString("H0 is True (inaudible)\nPredicted X=A"));
        QCOMPARE(t->horizontalHeaderItem(1)->text(), QString("H0 is False (audible)\nPredicted X=B"));
        QCOMPARE(t->verticalHeaderItem(0)->text(), QString("Do no Reject H0 (inaudible)\nActual X=A"));
        QCOMPARE(t->verticalHeaderItem(1)->text(), QString("Reject H0 (audible)\nActual X=B"));
        QVERIFY(t->wordWrap());
        QCOMPARE(t->selectionMode(), QAbstractItemView::NoSelection);
        QCOMPARE(t->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(t->horizontalHeader()->defaultSectionSize(), 150);
        QCOMPARE(t->verticalHeader()->defaultSectionSize(), 150);
        QCOMPARE(t->sizeAdjustPolicy(), QAbstractScrollArea::AdjustToContents);
        // No layout is installed on the widget, so no layout manages the table.
        QCOMPARE(widget.layout(), nullptr);
    }

    void examplesCountsGiveExactTextsAndColours()
    {
        ConfusionMatrixWidget widget(nullptr);
        Counts counts{{"A", {{"A", 3}, {"B", 1}}}, {"B", {{"A", 2}, {"B", 4}}}};
        widget.populateMatrix(counts);

        // counts[actual][predicted] lands at row actual, column predicted, so A/B = 1 goes to row
        // 0, column 1; diagonal cells are dark green and the others dark red.
        verifyCell(widget, 0, 0, correctA(3), Qt::darkGreen);
        verifyCell(widget, 0, 1, typeTwo(1), Qt::darkRed);
        verifyCell(widget, 1, 0, typeOne(2), Qt::darkRed);
        verifyCell(widget, 1, 1, correctB(4), Qt::darkGreen);

        // Character by character: no blank between 1 and the minus in the
        // first label, blanks on both sides in the second.
        const QString cell00 = table(widget)->item(0, 0)->text();
        // 16 characters for count 3: "3", a newline, "Correct", a blank, a newline, then " 1- " at
        // indices 11 to 14 and alpha last at 15.
        QCOMPARE(cell00.size(), 16);
        QCOMPARE(cell00.back().unicode(), ushort(0x237A));
        QCOMPARE(cell00.mid(11, 4), QString(" 1- "));
        const QString cell11 = table(widget)->item(1, 1)->text();
        // For count 4, the second label has " 1 - " at indices 11 to 15, beta at 16 and " \n
        // (power)" as the last ten characters.
        QCOMPARE(cell11.mid(11, 5), QString(" 1 - "));
        QCOMPARE(cell11.at(16).unicode(), ushort(0x03B2));
        QCOMPARE(cell11.right(10), QString(" \n (power)"));
    }

    void zeroCountsStillGetTheirLabelAndColour()
    {
        ConfusionMatrixWidget widget(nullptr);
        Counts counts{{"A", {{"A", 0}, {"B", 0}}}, {"B", {{"A", 0}, {"B", 0}}}};
        widget.populateMatrix(counts);
        // A zero count still gets the full label and colour, unlike the bare "0" of an untouched
        // cell.
        verifyCell(widget, 0, 0, correctA(0), Qt::darkGreen);
        verifyCell(widget, 0, 1, typeTwo(0), Qt::darkRed);
        verifyCell(widget, 1, 0, typeOne(0), Qt::darkRed);
        verifyCell(widget, 1, 1, correctB(0), Qt::darkGreen);
    }

    void missingPairKeepsWhatTheCellHad()
    {
        ConfusionMatrixWidget widget(nullptr);
        Counts first{{"A", {{"A", 3}, {"B", 1}}}, {"B", {{"A", 2}, {"B", 4}}}};
        widget.populateMatrix(first);
        Counts partial{{"A", {{"A", 7}}}, {"B", {{"B", 8}}}};
        // A pair missing from the map leaves its cell as it was, so A/B keeps 1 and B/A keeps 2
        // from the first fill.
        widget.populateMatrix(partial);
        verifyCell(widget, 0, 0, correctA(7), Qt::darkGreen);
        verifyCell(widget, 0, 1, typeTwo(1), Qt::darkRed);
        verifyCell(widget, 1, 0, typeOne(2), Qt::darkRed);
        verifyCell(widget, 1, 1, correctB(8), Qt::darkGreen);

        ConfusionMatrixWidget fresh(nullptr);
        Counts onlyOne{{"B", {{"A", 5}}}};
        fresh.populateMatrix(onlyOne);
        verifyCell(fresh, 1, 0, typeOne(5), Qt::darkRed);
        // On a fresh widget only the given cell changes; the others stay "0" with no brush.
        QCOMPARE(table(fresh)->item(0, 0)->text(), QString("0"));
        QCOMPARE(table(fresh)->item(0, 0)->background().style(), Qt::NoBrush);
    }

    void otherAnswerTextsLandInRowOrColumnOne_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("predicted");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("green");
        // Only the exact text "A" maps to index 0; any other text maps to 1. Equal texts get the
        // green correct label of their cell. Unequal texts that are not the A/B pair get a red
        // cell whose text is just the count and a newline.
        QTest::newRow("lower-case a is not A") << "a" << "A" << 1 << 0 << "6\n" << false;
        QTest::newRow("equal unknown texts") << "C" << "C" << 1 << 1 << correctB(6) << true;
        QTest::newRow("A against unknown") << "A" << "x" << 0 << 1 << "6\n" << false;
        QTest::newRow("empty texts") << "" << "" << 1 << 1 << correctB(6) << true;
    }
    void otherAnswerTextsLandInRowOrColumnOne()
    {
        QFETCH(QString, actual);
        QFETCH(QString, predicted);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(bool, green);
        ConfusionMatrixWidget widget(nullptr);
        widget.updateMatrixValue(actual, predicted, 6);
        verifyCell(widget, row, column, text, green ? Qt::darkGreen : Qt::darkRed);
    }

    void cellsShowTheirLinesUncut()
    {
        ConfusionMatrixWidget widget(nullptr);
        // A fixed 600x450 size and three-digit counts give the longest lines this test checks.
        widget.setFixedSize(600, 450);
        Counts counts{{"A", {{"A", 100}, {"B", 100}}}, {"B", {{"A", 100}, {"B", 100}}}};
        widget.populateMatrix(counts);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QTableWidget* t = table(widget);
        // QTRY_VERIFY spins the event loop until the layout has widened the table.
        QTRY_VERIFY(t->width() > 300);
        // The whole table fits in the widget, and every cell is tall and wide
        // enough for its lines.
        QVERIFY(t->geometry().right() < widget.width());
        QVERIFY(t->geometry().bottom() < widget.height());
        const QFontMetrics metrics(t->font());
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < 2; ++column) {
                const QString text = t->item(row, column)->text();
                // Measured inside a box 150 pixels wide, the default section size, using the
                // table's font; a height of 1000 leaves room for every line.
                const QRect needed = metrics.boundingRect(QRect(0, 0, 150, 1000), Qt::AlignCenter, text);
                QVERIFY(needed.height() <= t->rowHeight(row));
                QVERIFY(needed.width() <= t->columnWidth(column));
            }
        }
    }
};

QTEST_MAIN(TestConfusionMatrixWidget)
#include "tst_confusionmatrixwidget.moc"
