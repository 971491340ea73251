// Closing the combo box's list, by a choice or by escape, leaves it without
// keyboard focus, so later key presses cannot change the choice unnoticed.
#include "ui/training/customcombobox.h"

#include "ui/disabledlook.h"

#include <QAbstractItemView>
#include <QImage>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Alpha is masked off with 0xffffff, so any pixel whose RGB matches counts, whatever its
// transparency.
bool showsColour(const QImage& image, QRgb colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xffffff) == (colour & 0xffffff))
                return true;
    return false;
}

} // namespace

class TestCustomComboBox : public QObject {
    Q_OBJECT
private slots:
    // The screens' combo box style: white text while usable, muted when locked.
    void textColourFollowsTheEnabledState_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::newRow("enabled") << true;
        QTest::newRow("disabled") << false;
    }

    void textColourFollowsTheEnabledState()
    {
        QFETCH(bool, enabled);

        QWidget window;
        // The background is neither white nor the muted colour, so any pixel of either colour must
        // come from the text.
        window.setStyleSheet("background-color: #383961;");
        auto* layout = new QVBoxLayout(&window);
        auto* combo = new CustomComboBox;
        // With this style, enabled text is white and disabled text uses DisabledLook's colour,
        // which is what the two checks below expect.
        combo->setStyleSheet(DisabledLook::appliedTo("color: #FFFFFF; padding: 4px"));
        combo->addItems({"High Shelf Filter", "Low Shelf Filter"});
        combo->setFixedSize(250, 30);
        combo->setEnabled(enabled);
        layout->addWidget(combo);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const QImage image = combo->grab().toImage();
        const QRgb white = qRgb(255, 255, 255);
        const QRgb muted = QColor(DisabledLook::textColour).rgb();
        // Exactly one of the two colours may appear: white only when enabled, muted only when
        // disabled.
        QCOMPARE(showsColour(image, white), enabled);
        QCOMPARE(showsColour(image, muted), !enabled);
    }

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
        // The line edit gives focus somewhere else to go when the combo drops it.
        layout->addWidget(new QLineEdit);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        combo->setFocus();
        QTRY_VERIFY(combo->hasFocus());
        combo->showPopup();
        QAbstractItemView* view = combo->view();
        QTRY_VERIFY(view->isVisible());
        // Row 1 becomes current, so Return chooses it (index 1) while Escape discards it and
        // leaves index 0.
        view->setCurrentIndex(view->model()->index(1, 0));
        QTest::keyClick(view, Qt::Key(key));

        QTRY_VERIFY(!view->isVisible());
        QCOMPARE(combo->currentIndex(), expectedIndex);
        QVERIFY(!combo->hasFocus());
    }
};

QTEST_MAIN(TestCustomComboBox)
#include "tst_customcombobox.moc"
