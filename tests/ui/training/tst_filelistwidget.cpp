// The imported-file column: entries in order, one green highlight that moves
// on a mouse release, and nothing announced except the user's own choice.
#include "ui/training/filelistwidget.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

namespace {
// The exact stylesheets of a highlighted entry and a plain entry, compared as text.
const QString highlighted = QStringLiteral("color: white; background-color: green; padding: 4px");
const QString plain = QStringLiteral("color: white; padding: 4px");

// Ids start at 1 and paths are "/music/<name>", e.g. {"a.wav"} gives id 1 and "/music/a.wav".
QList<AudioSample> samples(const QStringList& names)
{
    QList<AudioSample> files;
    for (int i = 0; i < names.size(); ++i)
        files.append(AudioSample{i + 1, names[i], "/music/" + names[i]});
    return files;
}
}

class TestFileListWidget : public QObject {
    Q_OBJECT

    std::unique_ptr<FileListWidget> list;
    // Holds the widget made by createWidget; cleanup releases it before the list that created it.
    std::unique_ptr<QWidget> column;

    // The entry labels as shown, top to bottom.
    QList<QLabel*> entries() const
    {
        // Labels without a filePath property are skipped, so only file entries count. They are
        // sorted by y because findChildren order need not match the layout.
        QList<QLabel*> result;
        auto* area = column->findChild<QScrollArea*>();
        for (QLabel* label : area->widget()->findChildren<QLabel*>())
            if (label->property("filePath").isValid())
                result.append(label);
        std::sort(result.begin(), result.end(), [](QLabel* a, QLabel* b) { return a->y() < b->y(); });
        return result;
    }

    QStringList entryTexts() const
    {
        QStringList texts;
        for (QLabel* label : entries())
            texts << label->text();
        return texts;
    }

private slots:
    // Runs before each test, giving every test a new list and a shown column.
    void init()
    {
        list = std::make_unique<FileListWidget>();
        column.reset(list->createWidget());
        column->show();
        QVERIFY(QTest::qWaitForWindowExposed(column.get()));
    }

    void cleanup()
    {
        column.reset();
        list.reset();
    }

    void columnHasTitlesListAndButtons()
    {
        QStringList labels;
        // Only direct children are read, so the entry labels inside the scroll area are left out.
        for (QLabel* label : column->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            labels << label->text();
        QCOMPARE(labels, (QStringList{"Imported audio files", "Select audio file from below to start training"}));

        auto* area = column->findChild<QScrollArea*>();
        QVERIFY(area->widgetResizable());
        // Equal minimum and maximum fix the scroll area at 250 by 470.
        QCOMPARE(area->minimumSize(), QSize(250, 470));
        QCOMPARE(area->maximumSize(), QSize(250, 470));

        const auto buttons = column->findChildren<QPushButton*>();
        QCOMPARE(buttons.size(), 2);
        QCOMPARE(buttons[0]->text(), "Import file");
        QCOMPARE(buttons[1]->text(), "Clear files");
        for (QPushButton* button : buttons) {
            QCOMPARE(button->styleSheet(), "color: #FFFFFF; padding: 4px");
            QCOMPARE(button->width(), 250);
        }
    }

    void buttonsAnnounceTheirPush()
    {
        QSignalSpy imports(list.get(), &FileListWidget::didPushImportFileButton);
        QSignalSpy clears(list.get(), &FileListWidget::didPushClearFileButton);
        const auto buttons = column->findChildren<QPushButton*>();
        // The first button is Import and the second Clear; each click must emit only its own
        // signal.
        QTest::mouseClick(buttons[0], Qt::LeftButton);
        QCOMPARE(imports.count(), 1);
        QCOMPARE(clears.count(), 0);
        QTest::mouseClick(buttons[1], Qt::LeftButton);
        QCOMPARE(imports.count(), 1);
        QCOMPARE(clears.count(), 1);
    }

    void populateShowsEntriesInOrderWithFirstHighlighted()
    {
        QSignalSpy selected(list.get(), &FileListWidget::didSelectAudioFile);
        list->populateList(samples({"c.wav", "a.wav", "b.wav"}));
        // Lets pending events run before the entries are looked up.
        QTest::qWait(0);

        // Entries keep the given order rather than being sorted by name.
        QCOMPARE(entryTexts(), (QStringList{"c.wav", "a.wav", "b.wav"}));
        const auto labels = entries();
        QCOMPARE(labels[0]->styleSheet(), highlighted);
        QCOMPARE(labels[1]->styleSheet(), plain);
        QCOMPARE(labels[2]->styleSheet(), plain);
        QCOMPARE(labels[1]->property("filePath").toString(), "/music/a.wav");
        QCOMPARE(list->getSelectedFilePath(), "/music/c.wav");
        // Highlighting the first entry on populate emits no selection signal.
        QCOMPARE(selected.count(), 0);
    }

    void releaseMovesHighlightAndAnnouncesOnce()
    {
        QSignalSpy selected(list.get(), &FileListWidget::didSelectAudioFile);
        list->populateList(samples({"one.wav", "two.wav", "three.wav"}));
        QTest::qWait(0);
        const auto labels = entries();

        // A click is a press plus a release. The release moves the highlight and emits the entry's
        // path once.
        QTest::mouseClick(labels[1], Qt::LeftButton);
        QCOMPARE(labels[0]->styleSheet(), plain);
        QCOMPARE(labels[1]->styleSheet(), highlighted);
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.takeFirst().at(0).toString(), "/music/two.wav");
        QCOMPARE(list->getSelectedFilePath(), "/music/two.wav");

        // Clicking the already highlighted entry emits nothing and keeps it highlighted.
        QTest::mouseClick(labels[1], Qt::LeftButton);
        QCOMPARE(selected.count(), 0);
        QCOMPARE(labels[1]->styleSheet(), highlighted);
    }

    void pressAloneChangesNothing()
    {
        QSignalSpy selected(list.get(), &FileListWidget::didSelectAudioFile);
        list->populateList(samples({"one.wav", "two.wav"}));
        QTest::qWait(0);
        const auto labels = entries();

        // A press without a release leaves both the highlight and the selected path unchanged.
        QTest::mousePress(labels[1], Qt::LeftButton);
        QCOMPARE(selected.count(), 0);
        QCOMPARE(labels[0]->styleSheet(), highlighted);
        QCOMPARE(labels[1]->styleSheet(), plain);
        QCOMPARE(list->getSelectedFilePath(), "/music/one.wav");
    }

    void clearListEmptiesAndDropsSelection()
    {
        list->populateList(samples({"one.wav", "two.wav"}));
        list->clearList();
        QTest::qWait(0);
        QVERIFY(entries().isEmpty());
        // After clearing, the selected path is the empty string.
        QCOMPARE(list->getSelectedFilePath(), QString());
    }

    void populateWithNothingLeavesNoSelection()
    {
        // An empty input shows no entries and selects nothing.
        list->populateList({});
        QVERIFY(entries().isEmpty());
        QCOMPARE(list->getSelectedFilePath(), QString());
    }

    void populateTwiceReplacesTheList()
    {
        list->populateList(samples({"one.wav", "two.wav", "three.wav"}));
        list->populateList(samples({"four.wav", "five.wav"}));
        QTest::qWait(0);
        QCOMPARE(entryTexts(), (QStringList{"four.wav", "five.wav"}));
        // The second list fully replaces the first, and its first entry becomes the selection.
        QCOMPARE(list->getSelectedFilePath(), "/music/four.wav");
    }

    // Entries of a replaced list may still receive events until they are
    // gone; they must not move the selection of the new list.
    void releaseOnReplacedEntryIsIgnored()
    {
        list->populateList(samples({"old.wav", "older.wav"}));
        QTest::qWait(0);
        // The QPointer becomes null if the old label is deleted, so the release below is sent only
        // while it still exists.
        QPointer<QLabel> stale = entries()[1];
        list->populateList(samples({"new.wav"}));
        // The spy is created after repopulating, so only the stale release could be counted.
        QSignalSpy selected(list.get(), &FileListWidget::didSelectAudioFile);
        if (stale) {
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(stale, &release);
        }
        QCOMPARE(selected.count(), 0);
        QCOMPARE(list->getSelectedFilePath(), "/music/new.wav");
    }

    void setSelectedFilePathHighlightsSilently()
    {
        QSignalSpy selected(list.get(), &FileListWidget::didSelectAudioFile);
        list->populateList(samples({"one.wav", "two.wav"}));
        QTest::qWait(0);
        const auto labels = entries();

        list->setSelectedFilePath("/music/two.wav");
        QCOMPARE(labels[0]->styleSheet(), plain);
        QCOMPARE(labels[1]->styleSheet(), highlighted);
        QCOMPARE(list->getSelectedFilePath(), "/music/two.wav");

        // A path matching no entry clears the highlight and the selected path, and still emits
        // nothing.
        list->setSelectedFilePath("/elsewhere/none.wav");
        QCOMPARE(labels[1]->styleSheet(), plain);
        QCOMPARE(list->getSelectedFilePath(), QString());
        QCOMPARE(selected.count(), 0);

        // With nothing highlighted, a release selects again.
        QTest::mouseClick(labels[0], Qt::LeftButton);
        // The release emits once and selects the first entry.
        QCOMPARE(selected.count(), 1);
        QCOMPARE(list->getSelectedFilePath(), "/music/one.wav");
    }
};

QTEST_MAIN(TestFileListWidget)
#include "tst_filelistwidget.moc"
