// Placeholder until the training screen lands.
#include "ui/training/trainingwindow.h"

#include <QLabel>
#include <QVBoxLayout>

TrainingWindow::TrainingWindow(QWidget* parent)
    : QWidget(parent)
{
}

QWidget* TrainingWindow::createWidget()
{
    auto* page = new QWidget();
    auto* layout = new QVBoxLayout(page);
    auto* title = new QLabel("Training", page);
    title->setStyleSheet("color: white;");
    layout->addWidget(title, 0, Qt::AlignCenter);
    return page;
}

void TrainingWindow::setDatabaseManager(DatabaseManager* databaseManager)
{
    this->databaseManager = databaseManager;
}

void TrainingWindow::populateAudioFiles()
{
}
