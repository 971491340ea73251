#pragma once

#include "app/sessiontype.h"
#include "audio/filtertype.h"

#include <QString>
#include <QWidget>

class DatabaseManager;

// Placeholder until the training screen lands: the members the main window
// uses, and an empty page.
class TrainingWindow : public QWidget {
    Q_OBJECT
public:
    explicit TrainingWindow(QWidget* parent = nullptr);

    QWidget* createWidget();
    void setDatabaseManager(DatabaseManager* databaseManager);
    void populateAudioFiles();

signals:
    void didChangeTrainingSessionState(SessionType sessionType);
    void didChangeSliderValue(int gain, int frequency);
    void didChangeAudioFile(QString filePath);
    void didChangeAudioFilter(FilterType filterType);

private:
    DatabaseManager* databaseManager = nullptr;
};
