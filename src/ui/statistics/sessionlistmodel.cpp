/*
 * Holds the session list as a flat model. data derives each role's value from the stored session
 * only when asked. The selected row is kept in the model rather than in a selection model, so
 * views learn of it through SelectedRole.
 */
#include "ui/statistics/sessionlistmodel.h"

#include "ui/statistics/statisticssummarywidget.h"

SessionListModel::SessionListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

int SessionListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invalid root index has children.
    return parent.isValid() ? 0 : static_cast<int>(sessions.size());
}

QVariant SessionListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= sessions.size())
        return {};
    const TestingSession& session = sessions.at(index.row());
    switch (role) {
    case TitleRole:
        return titleText(session.sessionId);
    case DurationTextRole:
        return durationText(session.duration);
    case SessionIdRole:
        return session.sessionId;
    case SelectedRole:
        return index.row() == selected;
    default:
        return {};
    }
}

void SessionListModel::setSessions(QList<TestingSession> newSessions)
{
    beginResetModel();
    sessions = std::move(newSessions);
    // Set inside the reset, so views see the new selection together with the new rows.
    selected = sessions.isEmpty() ? -1 : 0;
    endResetModel();
}

int SessionListModel::selectedRow() const
{
    return selected;
}

void SessionListModel::selectRow(int row)
{
    if (row < 0 || row >= sessions.size() || row == selected)
        return;
    const int previous = selected;
    selected = row;
    // Both the old and the new row are announced with SelectedRole alone, so only those two
    // entries repaint; on the first selection there is no old row.
    if (previous >= 0)
        emit dataChanged(index(previous), index(previous), {SelectedRole});
    emit dataChanged(index(row), index(row), {SelectedRole});
}

int SessionListModel::selectedSessionId() const
{
    return selected >= 0 ? sessions.at(selected).sessionId : -1;
}

QString SessionListModel::titleText(int sessionId)
{
    return QString("Session: #%1").arg(sessionId);
}

QString SessionListModel::durationText(int seconds)
{
    // The list and the summary write durations the same way.
    return QString("Duration: %1").arg(formatSeconds(seconds));
}
