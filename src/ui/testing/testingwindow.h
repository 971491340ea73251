#pragma once

#include "audio/filtertype.h"
#include "db/audiosample.h"

#include <QList>
#include <QString>
#include <QWidget>

class DatabaseManager;
class QComboBox;

// Placeholder until the test screen lands: the members the main window uses,
// the filter settings relayed from training, and the file choice.
class TestingWindow : public QWidget {
    Q_OBJECT
public:
    explicit TestingWindow(QWidget* parent = nullptr);

    QWidget* createWidget();
    void setDatabaseManager(DatabaseManager* databaseManager);
    void populateAudioFiles();

    int getGain() const;
    int getFrequency() const;
    FilterType getSelectedFilterType() const;
    QString getSelectedAudioFilePath() const;

public slots:
    void updateSelectedAudioFile(QString filePath);
    void updateSelectedFilterType(FilterType filterType);
    void updateFilterParameters(int gain, int frequency);

private:
    QComboBox* audioFileComboBox = nullptr;
    DatabaseManager* databaseManager = nullptr;
    QList<AudioSample> audioSamples;
    QString selectedAudioFilePath;
    int selectedAudioFileId = 0;
    FilterType selectedFilterType = FilterType::HighShelf;
    int gain = 6;
    int frequency = 8000;
};
