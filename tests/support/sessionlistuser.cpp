/*
 * Drives the statistics session list as a person would. Each call looks the list view up again
 * below the root widget, reads entries through the model's roles, and clicks at points worked out
 * by the session entry layout from the row's rectangle, after scrolling that row into sight.
 */
#include "sessionlistuser.h"

#include "ui/statistics/sessionentrylayout.h"
#include "ui/statistics/sessionlistmodel.h"

#include <QListView>
#include <QTest>

SessionListUser::SessionListUser(QWidget* root)
    : root(root)
{
}

// Picks the first list view whose model is a SessionListModel. The other methods dereference the
// result directly, so they need such a view to exist.
QListView* SessionListUser::view() const
{
    // Other screens have list views of their own.
    for (QListView* view : root->findChildren<QListView*>())
        if (qobject_cast<SessionListModel*>(view->model()))
            return view;
    return nullptr;
}

int SessionListUser::entryCount() const
{
    return view()->model()->rowCount();
}

QString SessionListUser::title(int entry) const
{
    return view()->model()->index(entry, 0).data(SessionListModel::TitleRole).toString();
}

QString SessionListUser::duration(int entry) const
{
    return view()->model()->index(entry, 0).data(SessionListModel::DurationTextRole).toString();
}

QStringList SessionListUser::titles() const
{
    QStringList texts;
    // The entry count is read again on each pass.
    for (int entry = 0; entry < entryCount(); ++entry)
        texts.append(title(entry));
    return texts;
}

QStringList SessionListUser::lines() const
{
    QStringList texts;
    // Two strings per entry: entry k's title sits at index 2k and its duration at 2k + 1.
    for (int entry = 0; entry < entryCount(); ++entry)
        texts << title(entry) << duration(entry);
    return texts;
}

bool SessionListUser::isHighlighted(int entry) const
{
    return view()->model()->index(entry, 0).data(SessionListModel::SelectedRole).toBool();
}

void SessionListUser::clickTitle(int entry) const
{
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, Qt::NoModifier, titleCentre(entry));
}

void SessionListUser::clickDuration(int entry) const
{
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, Qt::NoModifier, durationCentre(entry));
}

QPoint SessionListUser::titleCentre(int entry) const
{
    const QModelIndex index = view()->model()->index(entry, 0);
    // Scrolling has to come before visualRect, so that the rectangle lies inside the viewport
    // where the click lands.
    view()->scrollTo(index);
    // The layout is built from the view and its font metrics and splits the row's rectangle into
    // its title part; the entry index goes in too.
    return SessionEntryLayout(view(), view()->fontMetrics()).titleRect(view()->visualRect(index), entry).center();
}

QPoint SessionListUser::durationCentre(int entry) const
{
    const QModelIndex index = view()->model()->index(entry, 0);
    view()->scrollTo(index);
    return SessionEntryLayout(view(), view()->fontMetrics())
        .durationRect(view()->visualRect(index), entry)
        .center();
}
