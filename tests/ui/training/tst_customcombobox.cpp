// Closing the combo box's list, by a choice or by escape, leaves it without
// keyboard focus, so later key presses cannot change the choice unnoticed.
#include "ui/training/customcombobox.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

class TestCustomComboBox : public QObject {
    Q_OBJECT
private slots:
    void closingTheListDropsFocus_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("expectedIndex");
        QTest::newRow("choice") << int(Qt::Key_Return) << 1;
        QTest::newRow("escape") << int(Qt::Key_Escape) << 0;
    }

    void closingTheListDropsFocus()
    {
        QFETCH(int, key);
        QFETCH(int, expectedIndex);

        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* combo = new CustomComboBox;
        combo->addItems({"High Shelf Filter", "Low Shelf Filter"});
        layout->addWidget(combo);
        layout->addWidget(new QLineEdit);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        combo->setFocus();
        QTRY_VERIFY(combo->hasFocus());
        combo->showPopup();
        QAbstractItemView* view = combo->view();
        QTRY_VERIFY(view->isVisible());
        view->setCurrentIndex(view->model()->index(1, 0));
        QTest::keyClick(view, Qt::Key(key));

        QTRY_VERIFY(!view->isVisible());
        QCOMPARE(combo->currentIndex(), expectedIndex);
        QVERIFY(!combo->hasFocus());
    }
};

QTEST_MAIN(TestCustomComboBox)
#include "tst_customcombobox.moc"
