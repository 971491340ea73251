#pragma once

#include "db/testsessiondata.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

class BinomialGraph;
class ConfusionMatrixWidget;
class DatabaseManager;
class InverseBinomialGraph;
class QLabel;
class SessionListWidget;
class StatisticsSummaryWidget;

// The statistics screen: averages over all sessions, the session list, the
// selected session's charts, confusion matrix and verdict, and CSV export.
class StatisticsWindow : public QWidget {
    Q_OBJECT
public:
    explicit StatisticsWindow(QWidget* parent = nullptr);

    QWidget* createWidget();
    void setDatabaseManager(DatabaseManager* manager);
    void populateSessions();

public slots:
    void updateBinomialGraphWithSession(int sessionId);
    void exportAllSessions();
    void exportSelectedSession(int sessionId);

protected:
    // The two questions an export asks the user; an empty answer cancels.
    virtual QString askForExportDirectory();
    virtual QString askForExportFile(const QString& proposedFilePath);

private:
    void exportRows(const QList<TestSessionData>& rows, const QString& fileName);

    DatabaseManager* databaseManager = nullptr;
    StatisticsSummaryWidget* summaryWidget = nullptr;
    SessionListWidget* sessionListWidget = nullptr;
    QWidget* sessionListView = nullptr;
    BinomialGraph* binomialGraph = nullptr;
    InverseBinomialGraph* inverseBinomialGraph = nullptr;
    ConfusionMatrixWidget* confusionMatrixWidget = nullptr;
    int selectedSessionId = 0;
    QLabel* verdictLabel = nullptr;
    // Trials planned per session id, from the last populateSessions.
    QHash<int, int> plannedTrials;
};
