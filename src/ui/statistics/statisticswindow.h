#pragma once

#include "db/sessiontrial.h"
#include "db/testsessiondata.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class BinomialGraph;
class ConfusionMatrixWidget;
class DatabaseManager;
class InverseBinomialGraph;
class QLabel;
class QMessageBox;
class SessionListWidget;
class StaircaseChart;
class StatisticsSummaryWidget;

// The statistics screen: averages over all sessions, the session list, the
// selected session's charts, confusion matrix and verdict, and CSV export.
class StatisticsWindow : public QWidget {
    Q_OBJECT
public:
    // Runs a fully built message box; the default runs it modally, tests
    // install one that answers by itself.
    using MessageBoxRunner = std::function<void(QMessageBox&)>;

    explicit StatisticsWindow(QWidget* parent = nullptr);

    QWidget* createWidget();
    void setDatabaseManager(DatabaseManager* manager);
    void populateSessions();
    void setMessageBoxRunner(MessageBoxRunner runner);

public slots:
    void updateBinomialGraphWithSession(int sessionId);
    void exportAllSessions();
    void exportSelectedSession(int sessionId);

protected:
    // The two questions an export asks the user; an empty answer cancels.
    virtual QString askForExportDirectory();
    virtual QString askForExportFile(const QString& proposedFilePath);

private:
    // Asks for the target, then writes the rows that `readRows` returns; a
    // failed read or write leaves any earlier file as it was and says so.
    void exportRows(const std::function<QList<TestSessionData>(QString*)>& readRows, const QString& fileName);
    void showErrorDialog(const QString& message);
    // The gain track and threshold of a threshold session, in place of the
    // binomial charts and the guessing verdict.
    void showThresholdSession(int sessionId, const QList<SessionTrial>& trials, const SessionSettings& settings);
    void showChartsOfProcedure(bool threshold);

    DatabaseManager* databaseManager = nullptr;
    StatisticsSummaryWidget* summaryWidget = nullptr;
    SessionListWidget* sessionListWidget = nullptr;
    QWidget* sessionListView = nullptr;
    BinomialGraph* binomialGraph = nullptr;
    InverseBinomialGraph* inverseBinomialGraph = nullptr;
    StaircaseChart* staircaseChart = nullptr;
    ConfusionMatrixWidget* confusionMatrixWidget = nullptr;
    int selectedSessionId = 0;
    QLabel* verdictLabel = nullptr;
    // What the selected session played, or that it was not recorded.
    QLabel* settingsLabel = nullptr;
    MessageBoxRunner messageBoxRunner;
    // Trials planned per session id, from the last populateSessions.
    QHash<int, int> plannedTrials;
};
