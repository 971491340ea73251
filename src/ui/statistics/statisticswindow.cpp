/*
 * Builds the statistics page and fills it from the database: the averages row, the session list,
 * the charts and confusion matrix of the selected session, and the CSV export buttons.
 * createWidget must run before populateSessions, and nothing is read until setDatabaseManager has
 * been called. populateSessions reads all sessions once, fills the averages and the list, and
 * shows the first session. Choosing a session calls updateBinomialGraphWithSession, which shows
 * either the binomial charts with a guessing verdict or, for a threshold session, the staircase
 * with its threshold verdict.
 */
#include "ui/statistics/statisticswindow.h"

#include "db/csvexporter.h"
#include "db/exportqueries.h"
#include "db/statisticsqueries.h"
#include "session/sessionsettingsline.h"
#include "session/staircase.h"
#include "session/thresholdverdict.h"
#include "ui/statistics/binomialgraph.h"
#include "ui/statistics/confusioncounts.h"
#include "ui/statistics/confusionmatrixwidget.h"
#include "ui/statistics/guessingverdict.h"
#include "ui/statistics/inversebinomialgraph.h"
#include "ui/statistics/sessionlistwidget.h"
#include "ui/statistics/staircasechart.h"
#include "ui/statistics/statisticssummarywidget.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

// The page itself is built in createWidget, not here.
StatisticsWindow::StatisticsWindow(QWidget* parent)
    : QWidget(parent)
{
}

QWidget* StatisticsWindow::createWidget()
{
    auto* content = new QWidget;
    // White text on the window colour also for the labels that set no colour
    // of their own (averages, durations, matrix headers).
    content->setStyleSheet("color: white;");
    auto* mainLayout = new QVBoxLayout(content);

    summaryWidget = new StatisticsSummaryWidget;
    auto* summaryColumn = new QVBoxLayout;
    summaryColumn->addWidget(summaryWidget);
    summaryColumn->addSpacing(20);
    summaryColumn->addSpacing(40);
    auto* topRow = new QHBoxLayout;
    topRow->addStretch();
    topRow->addLayout(summaryColumn);
    topRow->addStretch();

    // Not placed in a layout: it filters the entries' events and emits the
    // selection, so it lives as long as this window.
    sessionListWidget = new SessionListWidget(this);
    sessionListWidget->hide();
    // The layout gets the container that createWidget returns, and the list widget keeps filtering
    // that container's view.
    sessionListView = sessionListWidget->createWidget();

    auto* exportSelectedButton = new QPushButton("Export Selected Session Data");
    auto* exportAllButton = new QPushButton("Export All Session Data");
    for (QPushButton* button : {exportSelectedButton, exportAllButton}) {
        button->setStyleSheet("color: #FFFFFF; padding: 4px");
        button->setFixedWidth(250);
    }
    auto* exportColumn = new QVBoxLayout;
    exportColumn->addWidget(exportSelectedButton);
    exportColumn->addSpacing(10);
    exportColumn->addWidget(exportAllButton);

    auto* leftColumn = new QVBoxLayout;
    leftColumn->addSpacing(10);
    leftColumn->addWidget(sessionListView);
    leftColumn->addSpacing(40);
    leftColumn->addLayout(exportColumn);
    leftColumn->addStretch();

    binomialGraph = new BinomialGraph;
    inverseBinomialGraph = new InverseBinomialGraph;
    binomialGraph->setFixedSize(650, 300);
    inverseBinomialGraph->setFixedSize(650, 300);
    // Takes the place of both binomial charts for a threshold session.
    staircaseChart = new StaircaseChart;
    staircaseChart->setObjectName("staircaseChart");
    staircaseChart->setFixedSize(650, 620);
    // Hidden until a threshold session is shown; showChartsOfProcedure switches between it and the
    // binomial charts.
    staircaseChart->hide();
    auto* chartColumn = new QVBoxLayout;
    chartColumn->addWidget(binomialGraph);
    chartColumn->addSpacing(20);
    chartColumn->addWidget(inverseBinomialGraph);
    chartColumn->addWidget(staircaseChart);
    chartColumn->addStretch();

    auto* matrixTitle = new QLabel("Confusion Matrix of the Session");
    matrixTitle->setStyleSheet("color: white; font-size: 12pt");
    confusionMatrixWidget = new ConfusionMatrixWidget;
    confusionMatrixWidget->setFixedSize(600, 450);
    verdictLabel = new QLabel;
    verdictLabel->setObjectName("verdictLabel");
    verdictLabel->setStyleSheet("color: white; font-size: 10pt");
    verdictLabel->setWordWrap(true);
    verdictLabel->setFixedWidth(600);
    settingsLabel = new QLabel;
    settingsLabel->setObjectName("settingsLabel");
    settingsLabel->setStyleSheet("color: white; font-size: 10pt");
    settingsLabel->setWordWrap(true);
    settingsLabel->setFixedWidth(600);
    settingsLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* matrixColumn = new QVBoxLayout;
    matrixColumn->addWidget(matrixTitle);
    matrixColumn->addSpacing(20);
    matrixColumn->addWidget(confusionMatrixWidget);
    matrixColumn->addWidget(verdictLabel);
    matrixColumn->addWidget(settingsLabel);
    matrixColumn->addStretch();

    auto* middleRow = new QHBoxLayout;
    middleRow->addLayout(leftColumn);
    middleRow->addSpacing(40);
    middleRow->addLayout(chartColumn);
    middleRow->addSpacing(40);
    middleRow->addLayout(matrixColumn);
    middleRow->addStretch();

    mainLayout->addLayout(topRow);
    mainLayout->addLayout(middleRow);
    mainLayout->addSpacing(40);

    // The fixed-size charts, matrix and list need about 1630 x 930 pixels. In
    // a smaller window the page scrolls rather than forcing the whole window
    // (all pages share its size) beyond the screen.
    auto* page = new QScrollArea;
    page->setFrameShape(QFrame::NoFrame);
    page->setWidgetResizable(true);
    page->setWidget(content);

    connect(exportSelectedButton, &QPushButton::clicked, this,
            [this] { exportSelectedSession(selectedSessionId); });
    connect(exportAllButton, &QPushButton::clicked, this, &StatisticsWindow::exportAllSessions);
    // Keeps the id for the export button before redrawing the charts for that session.
    connect(sessionListWidget, &SessionListWidget::didSelectTestingSession, this, [this](int sessionId) {
        selectedSessionId = sessionId;
        updateBinomialGraphWithSession(sessionId);
    });
    // The caller places the scroll area, not content; content belongs to the scroll area once
    // setWidget has run.
    return page;
}

void StatisticsWindow::setDatabaseManager(DatabaseManager* manager)
{
    databaseManager = manager;
}

void StatisticsWindow::populateSessions()
{
    // Without a database, or before createWidget has built the page, nothing is read.
    if (!databaseManager || !summaryWidget)
        return;

    // One read of the session list serves the averages and the list.
    StatisticsQueries queries(*databaseManager);
    const QList<TestingSession> sessions = queries.sessionsWithDuration();
    const SessionAverages averages = queries.averagesOver(sessions);
    summaryWidget->updateAverageDuration(averages.durationPerSession);
    summaryWidget->updateAverageResponseTime(averages.responseTimePerTrial);
    summaryWidget->updateAverageSuccess(averages.successPerSession);
    summaryWidget->updateAverageTrials(averages.trialsPerSession);

    // Rebuilt on each call, so a session that is no longer listed leaves no planned count behind;
    // the guessing verdict looks it up to mark sessions stopped early.
    plannedTrials.clear();
    for (const TestingSession& session : sessions)
        plannedTrials.insert(session.sessionId, session.maxTrials);
    sessionListWidget->populateList(sessions);

    if (!sessions.isEmpty()) {
        // The list model also marks its first row selected when filled, so the charts and the
        // highlight show the same session.
        selectedSessionId = sessions.first().sessionId;
        updateBinomialGraphWithSession(selectedSessionId);
    }
}

void StatisticsWindow::updateBinomialGraphWithSession(int sessionId)
{
    // Reachable by name before any database or page exists.
    if (!databaseManager || !binomialGraph)
        return;

    StatisticsQueries queries(*databaseManager);
    // The trials are read once, and the same list feeds both charts, the confusion matrix, the
    // correct count and the threshold replay.
    const QList<SessionTrial> trials = queries.trialsOfSession(sessionId);
    binomialGraph->updateGraph(trials);
    inverseBinomialGraph->updateGraph(trials);

    QMap<QString, QMap<QString, int>> counts = ConfusionCounts::ofTrials(trials);
    confusionMatrixWidget->populateMatrix(counts);

    // A trial counts as correct when the answer equals the right one; 15 matches in 20 trials make
    // the verdict start with "15 of 20 correct".
    const auto correct = std::count_if(trials.cbegin(), trials.cend(), [](const SessionTrial& trial) {
        return trial.correctResponse == trial.userResponse;
    });
    const int answered = static_cast<int>(trials.size());
    const std::optional<SessionSettings> settings = queries.settingsOfSession(sessionId);
    // A session without stored settings counts as not a threshold session.
    const bool threshold = settings && settings->procedure == QLatin1String("threshold");
    showChartsOfProcedure(threshold);
    if (threshold) {
        showThresholdSession(sessionId, trials, *settings);
    } else {
        // A session missing from plannedTrials gives 0 planned, so it is never marked as stopped
        // early.
        verdictLabel->setText(
            GuessingVerdict::describe(static_cast<int>(correct), answered, plannedTrials.value(sessionId, 0)));
    }
    // Runs for both kinds of session, and also when no settings were found.
    settingsLabel->setText(SessionSettingsLine::describe(settings));
}

void StatisticsWindow::showChartsOfProcedure(bool threshold)
{
    binomialGraph->setVisible(!threshold);
    inverseBinomialGraph->setVisible(!threshold);
    staircaseChart->setVisible(threshold);
}

void StatisticsWindow::showThresholdSession(int sessionId, const QList<SessionTrial>& trials,
                                            const SessionSettings& settings)
{
    // The staircase replays from the stored gains and answers; a trial
    // without a stored gain could not have been placed on it.
    const QMap<int, double> gains = StatisticsQueries(*databaseManager).trialGainsOfSession(sessionId);
    QList<SessionTrial> inOrder = trials;
    // Sorted by trial id, so the replay gets the trials in ascending id order whatever order the
    // query returned.
    std::sort(inOrder.begin(), inOrder.end(),
              [](const SessionTrial& a, const SessionTrial& b) { return a.trialId < b.trialId; });
    QList<Staircase::PlayedTrial> played;
    for (const SessionTrial& trial : std::as_const(inOrder)) {
        // Trials with no stored gain are left out, so a session of 30 trials where 2 lack a gain
        // replays and reports 28.
        if (gains.contains(trial.trialId))
            played.append({gains.value(trial.trialId), trial.correctResponse == trial.userResponse});
    }
    const Staircase staircase = Staircase::replay(played);
    ThresholdEstimate estimate = staircase.estimate();
    // The estimate stored at the session's end stands, whatever a later
    // version of the estimation would make of the trials.
    if (settings.thresholdDb) {
        // A stored threshold replaces the replayed one. Its stored deviation does too when
        // present; otherwise the replayed deviation stays.
        estimate.threshold = *settings.thresholdDb;
        estimate.standardDeviation = settings.thresholdSd.value_or(estimate.standardDeviation);
        // The reversal count is raised to at least 1 whenever a stored threshold is used.
        estimate.reversalsUsed = std::max(estimate.reversalsUsed, 1);
    }
    staircaseChart->setTrials(staircase.trials(), estimate);
    verdictLabel->setText(ThresholdVerdict::describe(estimate, settings.frequencyHz, settings.filterType,
                                                     static_cast<int>(played.size())));
}

void StatisticsWindow::exportAllSessions()
{
    if (!databaseManager)
        return;
    // The rows are read by a callback, which exportRows runs only after both dialogs have been
    // accepted.
    exportRows([this](QString* error) { return ExportQueries(*databaseManager).rowsOfAllSessions(error); },
               "TestingSessions.csv");
}

void StatisticsWindow::exportSelectedSession(int sessionId)
{
    // An id of 0 is taken as no session to export.
    if (sessionId == 0 || !databaseManager)
        return;
    const auto readRows = [this, sessionId](QString* error) {
        return ExportQueries(*databaseManager).rowsOfSession(sessionId, error);
    };
    exportRows(readRows, QString("TestingSessions_%1.csv").arg(sessionId));
}

void StatisticsWindow::exportRows(const std::function<QList<TestSessionData>(QString*)>& readRows,
                                  const QString& fileName)
{
    const QString directory = askForExportDirectory();
    // An empty answer from either dialog means it was cancelled, and nothing is then read or
    // written.
    if (directory.isEmpty())
        return;
    // The save dialog starts in the directory just chosen.
    const QString filePath = askForExportFile(QDir(directory).filePath(fileName));
    if (filePath.isEmpty())
        return;
    // Read after the dialogs, so the file holds what is stored at that moment.
    QString error;
    const QList<TestSessionData> rows = readRows(&error);
    // Any error text from the read stops the export before a file is written; an empty list with
    // no error still goes to the exporter.
    if (!error.isEmpty()) {
        showErrorDialog(QString("Could not export to %1: the session data could not be read (%2).")
                            .arg(QDir::toNativeSeparators(filePath), error));
        return;
    }
    if (!CSVExporter().exportToCSV(rows, filePath, &error))
        showErrorDialog(QString("Could not export to %1: %2").arg(QDir::toNativeSeparators(filePath), error));
}

void StatisticsWindow::setMessageBoxRunner(MessageBoxRunner runner)
{
    messageBoxRunner = std::move(runner);
}

void StatisticsWindow::showErrorDialog(const QString& message)
{
    QMessageBox box(QMessageBox::Critical, "Error", message, QMessageBox::Ok);
    // With a runner set, the box is handed to it instead of being shown modally with exec.
    if (messageBoxRunner)
        messageBoxRunner(box);
    else
        box.exec();
}

QString StatisticsWindow::askForExportDirectory()
{
    // The directory dialog opens at /home and lists directories only, without resolving symbolic
    // links.
    return QFileDialog::getExistingDirectory(this, tr("Open Directory"), "/home",
                                             QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
}

QString StatisticsWindow::askForExportFile(const QString& proposedFilePath)
{
    return QFileDialog::getSaveFileName(this, tr("Save CSV"), proposedFilePath, tr("CSV Files (*.csv)"));
}
