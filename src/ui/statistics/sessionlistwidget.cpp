#include "ui/statistics/sessionlistwidget.h"

#include "ui/statistics/statisticssummarywidget.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
const char* const highlightedTitleStyle = "color: white; background-color: green; padding: 4px";
const char* const plainTitleStyle = "color: white; padding: 4px";
const char* const sessionIdProperty = "sessionId";
}

SessionListWidget::SessionListWidget(QWidget* parent)
    : QWidget(parent)
{
}

QWidget* SessionListWidget::createWidget()
{
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);

    scrollArea = new QScrollArea;
    scrollArea->setWidgetResizable(true);
    scrollArea->setFixedWidth(250);
    scrollArea->setFixedHeight(470);

    auto* titleLabel = new QLabel("Testing Sessions");
    titleLabel->setStyleSheet("color: white; font-size: 12pt; font-weight: bold");
    auto* hintLabel = new QLabel("Select session from below to see the statistics.");
    hintLabel->setStyleSheet("color: white;");
    hintLabel->setWordWrap(true);

    listContainer = new QWidget;
    listLayout = new QVBoxLayout(listContainer);
    listLayout->setAlignment(Qt::AlignTop);
    scrollArea->setWidget(listContainer);

    layout->addWidget(titleLabel);
    layout->addWidget(hintLabel);
    layout->addSpacing(10);
    layout->addWidget(scrollArea);
    return content;
}

void SessionListWidget::clearList()
{
    populateList({});
}

void SessionListWidget::populateList(QList<TestingSession> sessions)
{
    if (!scrollArea)
        return;
    // Deleting the scroll area's widget takes every old entry with it
    // (taking it out first would restyle each entry on the way).
    delete scrollArea->widget();
    selectedLabel = nullptr;
    // The entries are built in a container that is already in place but not
    // shown yet: widgets added to a visible parent each queue a show of their
    // own, and moving a filled container restyles every entry, which makes a
    // long list crawl.
    listContainer = new QWidget(scrollArea->viewport());
    listLayout = new QVBoxLayout(listContainer);
    listLayout->setAlignment(Qt::AlignTop);
    for (int i = 0; i < sessions.size(); ++i)
        addEntry(sessions.at(i), i == 0);
    scrollArea->setWidget(listContainer);
}

void SessionListWidget::addEntry(const TestingSession& session, bool highlighted)
{
    // Created straight into the container: reparenting thousands of labels
    // when the entry layout is adopted costs more than building them.
    auto* entry = new QVBoxLayout;
    entry->setSpacing(1);
    listLayout->addLayout(entry);

    auto* titleLabel = new QLabel(QString("Session: #%1").arg(session.sessionId), listContainer);
    titleLabel->setProperty(sessionIdProperty, session.sessionId);
    titleLabel->setStyleSheet(highlighted ? highlightedTitleStyle : plainTitleStyle);
    titleLabel->installEventFilter(this);
    if (highlighted)
        selectedLabel = titleLabel;

    auto* durationLabel =
        new QLabel(QString("Duration: %1").arg(formatDuration(session.duration)), listContainer);
    durationLabel->setStyleSheet("padding: 4px");

    auto* separator = new QFrame(listContainer);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);

    entry->addWidget(titleLabel);
    entry->addWidget(durationLabel);
    entry->addWidget(separator);
}

bool SessionListWidget::eventFilter(QObject* obj, QEvent* event)
{
    auto* label = qobject_cast<QLabel*>(obj);
    if (event->type() == QEvent::MouseButtonRelease && label && label != selectedLabel) {
        if (selectedLabel)
            selectedLabel->setStyleSheet(plainTitleStyle);
        label->setStyleSheet(highlightedTitleStyle);
        selectedLabel = label;
        emit didSelectTestingSession(label->property(sessionIdProperty).toInt());
    }
    return QWidget::eventFilter(obj, event);
}

int SessionListWidget::getSelectedSessionId() const
{
    return selectedLabel ? selectedLabel->property(sessionIdProperty).toInt() : -1;
}

QString SessionListWidget::formatDuration(int seconds) const
{
    // The list and the summary write durations the same way.
    return formatSeconds(seconds);
}
