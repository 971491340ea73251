// Placeholder until the test screen lands.
#include "ui/testing/testingwindow.h"

#include "db/databasemanager.h"

#include <QComboBox>
#include <QVBoxLayout>

TestingWindow::TestingWindow(QWidget* parent)
    : QWidget(parent)
{
}

QWidget* TestingWindow::createWidget()
{
    auto* page = new QWidget();
    auto* layout = new QVBoxLayout(page);
    audioFileComboBox = new QComboBox(page);
    audioFileComboBox->setFixedSize(250, 30);
    audioFileComboBox->setStyleSheet("color: #FFFFFF; padding: 4px");
    layout->addWidget(audioFileComboBox, 0, Qt::AlignCenter);
    return page;
}

void TestingWindow::setDatabaseManager(DatabaseManager* databaseManager)
{
    this->databaseManager = databaseManager;
}

void TestingWindow::populateAudioFiles()
{
    if (!databaseManager)
        return;
    audioFileComboBox->clear();
    audioSamples = databaseManager->getAudioFiles();
    for (int i = 0; i < audioSamples.size(); ++i) {
        audioFileComboBox->addItem(audioSamples[i].fileName);
        if (audioSamples[i].path == selectedAudioFilePath) {
            audioFileComboBox->setCurrentIndex(i);
            selectedAudioFileId = audioSamples[i].sampleId;
        }
    }
    if (selectedAudioFilePath.isEmpty() && !audioSamples.isEmpty()) {
        selectedAudioFilePath = audioSamples.first().path;
        selectedAudioFileId = audioSamples.first().sampleId;
    }
}

int TestingWindow::getGain() const
{
    return gain;
}

int TestingWindow::getFrequency() const
{
    return frequency;
}

FilterType TestingWindow::getSelectedFilterType() const
{
    return selectedFilterType;
}

QString TestingWindow::getSelectedAudioFilePath() const
{
    return selectedAudioFilePath;
}

void TestingWindow::updateSelectedAudioFile(QString filePath)
{
    selectedAudioFilePath = filePath;
    for (const AudioSample& sample : audioSamples) {
        if (sample.path == filePath) {
            selectedAudioFileId = sample.sampleId;
            break;
        }
    }
}

void TestingWindow::updateSelectedFilterType(FilterType filterType)
{
    selectedFilterType = filterType;
}

void TestingWindow::updateFilterParameters(int gain, int frequency)
{
    this->gain = gain;
    this->frequency = frequency;
}
