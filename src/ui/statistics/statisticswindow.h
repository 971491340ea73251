#pragma once

#include <QWidget>

class DatabaseManager;
class QVBoxLayout;

// Placeholder until the statistics screen lands: the members the main window
// uses, and a plain list of the stored sessions.
class StatisticsWindow : public QWidget {
    Q_OBJECT
public:
    explicit StatisticsWindow(QWidget* parent = nullptr);

    QWidget* createWidget();
    void setDatabaseManager(DatabaseManager* databaseManager);
    void populateSessions();

private:
    DatabaseManager* databaseManager = nullptr;
    QVBoxLayout* pageLayout = nullptr;
    QWidget* sessionList = nullptr;
};
