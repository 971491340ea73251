#pragma once

#include "db/testingsession.h"

#include <QAbstractListModel>
#include <QList>

// The recorded sessions as rows of the session list, with the one selected
// row. Texts are made when a row is drawn, so filling the list costs no more
// than copying the sessions.
class SessionListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        TitleRole = Qt::DisplayRole,
        DurationTextRole = Qt::UserRole,
        SessionIdRole,
        SelectedRole,
    };

    explicit SessionListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Replaces all rows; the first one, if any, becomes the selected row.
    void setSessions(QList<TestingSession> sessions);
    int selectedRow() const;
    void selectRow(int row);
    // -1 when no row is selected.
    int selectedSessionId() const;

    static QString titleText(int sessionId);
    static QString durationText(int seconds);

private:
    QList<TestingSession> sessions;
    int selected = -1;
};
