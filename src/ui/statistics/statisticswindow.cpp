// Placeholder until the statistics screen lands.
#include "ui/statistics/statisticswindow.h"

#include "db/databasemanager.h"

#include <QLabel>
#include <QVBoxLayout>

StatisticsWindow::StatisticsWindow(QWidget* parent)
    : QWidget(parent)
{
}

QWidget* StatisticsWindow::createWidget()
{
    auto* page = new QWidget();
    pageLayout = new QVBoxLayout(page);
    sessionList = new QWidget(page);
    pageLayout->addWidget(sessionList);
    return page;
}

void StatisticsWindow::setDatabaseManager(DatabaseManager* databaseManager)
{
    this->databaseManager = databaseManager;
}

void StatisticsWindow::populateSessions()
{
    if (!databaseManager)
        return;
    // Entries of an earlier fill must not survive the reload.
    delete sessionList;
    sessionList = new QWidget();
    auto* listLayout = new QVBoxLayout(sessionList);
    listLayout->setAlignment(Qt::AlignTop);
    for (const TestingSession& session : databaseManager->getSessionsWithDuration()) {
        auto* title = new QLabel(QString("Session: #%1").arg(session.sessionId), sessionList);
        title->setStyleSheet("color: white; padding: 4px");
        listLayout->addWidget(title);
    }
    pageLayout->addWidget(sessionList);
}
