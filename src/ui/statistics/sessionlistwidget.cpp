/*
 * Builds the session list view on a SessionListModel and turns mouse presses on an entry's title
 * line into a selection. The widget itself stays out of the layout: createWidget returns a
 * separate container holding the view. This object watches the view's viewport through an event
 * filter and remembers the row pressed. On release it selects that row in the model and emits
 * didSelectTestingSession with the session id.
 */
#include "ui/statistics/sessionlistwidget.h"

#include "ui/statistics/sessionentrydelegate.h"
#include "ui/statistics/sessionentrylayout.h"
#include "ui/statistics/sessionlistmodel.h"
#include "ui/statistics/statisticssummarywidget.h"

#include <QEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>

SessionListWidget::SessionListWidget(QWidget* parent)
    : QWidget(parent)
    , listModel(new SessionListModel(this))
{
}

QWidget* SessionListWidget::createWidget()
{
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);

    listView = new QListView;
    listView->setFixedWidth(250);
    listView->setFixedHeight(470);
    listView->setModel(listModel);
    listView->setItemDelegate(new SessionEntryDelegate(listView));
    // Selection is the model's: a click on a title, as on the entries'
    // title labels; nothing takes the keyboard focus.
    listView->setSelectionMode(QAbstractItemView::NoSelection);
    listView->setFocusPolicy(Qt::NoFocus);
    listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Scrolls by pixels, 20 to a step, as the scroll area of labels did.
    listView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    listView->verticalScrollBar()->setSingleStep(20);
    listView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listView->viewport()->setBackgroundRole(QPalette::Window);
    listView->viewport()->installEventFilter(this);

    auto* titleLabel = new QLabel("Testing Sessions");
    titleLabel->setStyleSheet("color: white; font-size: 12pt; font-weight: bold");
    auto* hintLabel = new QLabel("Select session from below to see the statistics.");
    hintLabel->setStyleSheet("color: white;");
    hintLabel->setWordWrap(true);

    layout->addWidget(titleLabel);
    layout->addWidget(hintLabel);
    layout->addSpacing(10);
    layout->addWidget(listView);
    return content;
}

void SessionListWidget::clearList()
{
    // Goes through populateList, so the selection becomes -1 and any pressed row is forgotten.
    populateList({});
}

void SessionListWidget::populateList(QList<TestingSession> sessions)
{
    // A press remembered from before the reset could point at a row that no longer holds the same
    // session.
    pressedRow = -1;
    listModel->setSessions(std::move(sessions));
    // Before createWidget there is no view to scroll, and the QPointer is also null once the view
    // is gone.
    if (listView)
        listView->scrollToTop();
}

int SessionListWidget::titleRowAt(const QPoint& position) const
{
    const QModelIndex index = listView->indexAt(position);
    if (!index.isValid())
        return -1;
    const SessionEntryLayout layout(listView, listView->fontMetrics());
    // Only the title line counts: a press on a row's duration line or separator gives -1.
    return layout.titleRect(listView->visualRect(index), index.row()).contains(position) ? index.row() : -1;
}

bool SessionListWidget::eventFilter(QObject* obj, QEvent* event)
{
    // Only mouse buttons matter; the viewport also reports events while the
    // view is being destroyed, when the view must not be touched.
    const bool press = event->type() == QEvent::MouseButtonPress;
    const bool release = event->type() == QEvent::MouseButtonRelease;
    if ((press || release) && listView && obj == listView->viewport()) {
        if (press) {
            pressedRow = titleRowAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        } else if (pressedRow >= 0) {
            const int row = pressedRow;
            pressedRow = -1;
            // A release on the row already selected emits nothing; the signal fires only when the
            // selection changes.
            if (row != listModel->selectedRow()) {
                listModel->selectRow(row);
                emit didSelectTestingSession(listModel->selectedSessionId());
            }
        }
    }
    // No event is swallowed here; each one goes on to the base filter after being looked at.
    return QWidget::eventFilter(obj, event);
}

int SessionListWidget::getSelectedSessionId() const
{
    return listModel->selectedSessionId();
}

QString SessionListWidget::formatDuration(int seconds) const
{
    // The list and the summary write durations the same way.
    return formatSeconds(seconds);
}
