#pragma once

#include "db/testingsession.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QEvent;
class QListView;
class SessionListModel;

// The scrolling list of recorded test sessions, one entry per session, with
// exactly one highlighted entry: the session the statistics screen shows.
// The entries are rows of a model drawn by a view, so only the visible ones
// cost anything, however many sessions there are.
class SessionListWidget : public QWidget {
    Q_OBJECT
public:
    explicit SessionListWidget(QWidget* parent = nullptr);

    QWidget* createWidget();
    int getSelectedSessionId() const;
    QString formatDuration(int seconds) const;

public slots:
    void populateList(QList<TestingSession> sessions);
    void clearList();
    bool eventFilter(QObject* obj, QEvent* event) override;

signals:
    void didSelectTestingSession(int sessionId);

private:
    // The row whose title line lies under a viewport position, or -1.
    int titleRowAt(const QPoint& position) const;

    SessionListModel* listModel = nullptr;
    QPointer<QListView> listView;
    // The row whose title took the last mouse press: like a label, the title
    // gets the release that follows it wherever the pointer is let go.
    int pressedRow = -1;
};
