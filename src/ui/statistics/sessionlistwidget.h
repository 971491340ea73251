#pragma once

#include "db/testingsession.h"

#include <QList>
#include <QString>
#include <QWidget>

class QEvent;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// The scrolling list of recorded test sessions, one entry per session, with
// exactly one highlighted entry: the session the statistics screen shows.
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
    void addEntry(const TestingSession& session, bool highlighted);

    QScrollArea* scrollArea = nullptr;
    QVBoxLayout* listLayout = nullptr;
    QWidget* listContainer = nullptr;
    QLabel* selectedLabel = nullptr;
};
