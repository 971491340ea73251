/*
 * Builds the file column and keeps one label per file, each carrying its path in a dynamic
 * property. Clicks reach the widget through an event filter installed on each label, and highlight
 * keeps at most one label green and remembers it as the selection. Rebuilding the list swaps the
 * scroll area's whole content widget, so labels and separators go together. populateList and
 * clearList only have an effect after createWidget has made the scroll area.
 */
#include "ui/training/filelistwidget.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// Name of the dynamic property that stores each label's path; it is written when the list is
// filled and read to report and find selections.
const char* const filePathProperty = "filePath";
const QString plainEntryStyle = QStringLiteral("color: white; padding: 4px");
const QString highlightedEntryStyle = QStringLiteral("color: white; background-color: green; padding: 4px");
const QString buttonStyle = QStringLiteral("color: #FFFFFF; padding: 4px");
constexpr int columnWidth = 250;
constexpr int listHeight = 470;
}

FileListWidget::FileListWidget(QWidget* parent)
    : QWidget(parent)
{
}

QWidget* FileListWidget::createWidget()
{
    // The column has no parent here; the caller places it and owns it.
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);

    auto* title = new QLabel("Imported audio files");
    title->setStyleSheet("color: white; font-size: 12pt; font-weight: bold");
    layout->addWidget(title);

    auto* hint = new QLabel("Select audio file from below to start training");
    hint->setStyleSheet("color: white;");
    hint->setWordWrap(true);
    layout->addWidget(hint);
    layout->addSpacing(10);

    scrollArea = new QScrollArea;
    scrollArea->setWidgetResizable(true);
    scrollArea->setFixedSize(columnWidth, listHeight);
    // scrollArea is set just above, so the first empty container is created here.
    replaceListContainer();
    layout->addWidget(scrollArea);
    layout->addSpacing(20);

    auto* importButton = new QPushButton("Import file");
    importButton->setStyleSheet(buttonStyle);
    importButton->setFixedWidth(columnWidth);
    connect(importButton, &QPushButton::clicked, this, &FileListWidget::didPushImportFileButton);
    layout->addWidget(importButton);
    layout->addSpacing(10);

    auto* clearButton = new QPushButton("Clear files");
    clearButton->setStyleSheet(buttonStyle);
    clearButton->setFixedWidth(columnWidth);
    connect(clearButton, &QPushButton::clicked, this, &FileListWidget::didPushClearFileButton);
    layout->addWidget(clearButton);

    return column;
}

void FileListWidget::populateList(QList<AudioSample> files)
{
    // The previous labels are forgotten and their container replaced before the new entries are
    // added.
    clearList();
    // Before createWidget there is no list to fill: the files are dropped.
    if (!listLayout)
        return;
    for (const AudioSample& file : files) {
        auto* label = new QLabel(file.fileName);
        label->setProperty(filePathProperty, file.path);
        // The widget watches each label, since a plain label sends no click signal.
        label->installEventFilter(this);
        label->setStyleSheet(plainEntryStyle);
        fileLabels.append(label);

        auto* entryLayout = new QVBoxLayout;
        entryLayout->addWidget(label);
        auto* separator = new QFrame;
        separator->setFrameShape(QFrame::HLine);
        separator->setFrameShadow(QFrame::Sunken);
        entryLayout->addWidget(separator);
        listLayout->addLayout(entryLayout);
    }
    // The first entry is highlighted without didSelectAudioFile; the caller decides what the
    // initial selection means.
    if (!fileLabels.isEmpty())
        highlight(fileLabels.first());
}

void FileListWidget::clearList()
{
    fileLabels.clear();
    selectedLabel = nullptr;
    replaceListContainer();
}

QString FileListWidget::getSelectedFilePath()
{
    // An empty string when nothing is highlighted, such as after clearList or an unmatched
    // setSelectedFilePath.
    return selectedLabel ? selectedLabel->property(filePathProperty).toString() : QString();
}

void FileListWidget::setSelectedFilePath(const QString& filePath)
{
    QLabel* match = nullptr;
    // The first label with the path wins; with no match highlight(nullptr) leaves no entry
    // highlighted.
    for (QLabel* label : std::as_const(fileLabels)) {
        if (label->property(filePathProperty).toString() == filePath) {
            match = label;
            break;
        }
    }
    highlight(match);
}

bool FileListWidget::eventFilter(QObject* obj, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* label = qobject_cast<QLabel*>(obj);
        // Clicking the highlighted entry again announces nothing. Labels no longer in fileLabels,
        // such as those of a container awaiting deletion, are ignored.
        if (label && label != selectedLabel && fileLabels.contains(label)) {
            highlight(label);
            emit didSelectAudioFile(label->property(filePathProperty).toString());
        }
    }
    // The event is never consumed; the label still receives it.
    return QWidget::eventFilter(obj, event);
}

void FileListWidget::highlight(QLabel* label)
{
    // The previous label returns to the plain style before the new one is marked, so one label at
    // most is green.
    if (selectedLabel)
        selectedLabel->setStyleSheet(plainEntryStyle);
    selectedLabel = label;
    if (selectedLabel)
        selectedLabel->setStyleSheet(highlightedEntryStyle);
}

// The old entries may be in the middle of delivering the click that led
// here, so they are deleted once control is back in the event loop.
void FileListWidget::replaceListContainer()
{
    // Before createWidget there is no scroll area to fill.
    if (!scrollArea)
        return;
    if (QWidget* old = scrollArea->takeWidget())
        old->deleteLater();
    listContainer = new QWidget;
    listLayout = new QVBoxLayout(listContainer);
    // Entries stack from the top instead of spreading over the list's height.
    listLayout->setAlignment(Qt::AlignTop);
    scrollArea->setWidget(listContainer);
}
