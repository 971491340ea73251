#pragma once

#include "session/sessiontype.h"
#include "dsp/filtertype.h"
#include "audio/engine/playableaudio.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class AudioLoader;
class AudioSelection;
class CustomComboBox;
class DatabaseManager;
class EQGraph;
class FileListWidget;
class JackWorker;
class LoadingIndicator;
class LoudnessAnalyser;
class LoudnessComparison;
class PlaybackOptions;
class QLabel;
class QPushButton;
class QSlider;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

// The training screen: pick a source, a shelf filter with its gain and
// frequency, and the volume; start a session and switch between the
// unfiltered reference and the filtered signal while the EQ graph shows the
// filter's response. Owns its audio worker.
class TrainingWindow : public QWidget {
    Q_OBJECT
public:
    // Asks the user for files to import: (parent, caption, directory, filter)
    // -> chosen paths.
    using FileDialog = std::function<QStringList(QWidget*, const QString&, const QString&, const QString&)>;
    // Tells the user about a failure.
    using ErrorDialog = std::function<void(const QString&)>;

    explicit TrainingWindow(QWidget* parent = nullptr);
    ~TrainingWindow() override;

    // Files load through this loader, shared with the other screens so that
    // a file is decoded once; call before createWidget(). Without one the
    // screen makes its own.
    void setAudioLoader(AudioLoader* loader);
    QWidget* createWidget();
    void setDatabaseManager(DatabaseManager* databaseManager);
    void populateAudioFiles();
    void showLandingWidget();
    void showTrainingWidget();

    // The settings the screen shows, for whoever starts listening to it late.
    int currentGain() const;
    int currentFrequency() const;
    FilterType currentFilterType() const;
    // The file loaded last; empty before any.
    QString currentAudioFilePath() const;

    // The screen's audio worker, for reading what it plays.
    const JackWorker& audioWorker() const { return *worker(); }

    // The real Qt dialogs unless replaced, e.g. by tests that run unattended.
    void setFileDialog(FileDialog dialog);
    void setErrorDialog(ErrorDialog dialog);

signals:
    void didChangeTrainingSessionState(SessionType sessionType);
    void didChangeSliderValue(int gain, int cutOffFrequency);
    void didChangeAudioFile(QString filePath);
    void didChangeAudioFilter(FilterType filter);
    // The imported files changed (import or clear); the test screen's file
    // choice follows the list.
    void didChangeAudioFileList();

public slots:
    void sliderValueDidChange(int gain, int cutOffFrequency);
    void didSelectAudioFile(QString filePath);
    void didSelectAudioFilter(FilterType filter);
    void showErrorDialog(const QString& message);

private:
    QWidget* createLandingWidget();
    QWidget* createTrainingWidget();
    QVBoxLayout* createStatusBlock();
    QVBoxLayout* createFileListColumn();
    QVBoxLayout* createPlayButtons();
    QVBoxLayout* createComboBlock(const QString& title, CustomComboBox* comboBox);
    QVBoxLayout* createSliderBlock(const QString& name, QSlider* slider);
    QVBoxLayout* createControlColumn(QVBoxLayout* statusBlock, QVBoxLayout* playButtons);
    void createWorker();
    void plotResponse(int gain, int cutOffFrequency);
    void setGraphSampleRate(double sampleRate);
    // Measures the selected file under the current filter; call wherever the
    // file or the filter changes.
    void updateLoudness();
    // Hands the worker the chosen loop range of the selected file.
    void applyLoopRange();
    // The loudness match gain when "Match loudness" is on and the measurement
    // is known; 0 dB otherwise.
    void applyMatchGain(const std::optional<LoudnessComparison>& comparison);

    void toggleTrainingSession();
    void startTrainingSession();
    // The engine runs: the session starts, and a press made meanwhile plays.
    void finishTrainingStart();
    void stopTrainingSession();
    void enterStoppedState();
    void onWorkerStatus(const QString& status);
    void play(bool modified);
    void onAudioReady(const QString& path, const SharedAudio& readyAudio);
    void onAudioFailed(const QString& path, const QString& message);
    // The rate files must play at: the server's while an engine runs, else
    // the file's own.
    int playbackRate() const;
    bool importChosenFiles(QWidget* dialogParent);
    void clearAudioFiles();
    void selectSource(int index);
    bool isSessionRunning() const;

    QStackedWidget* stackedWidget = nullptr;
    QWidget* landingWidget = nullptr;
    QWidget* trainingWidget = nullptr;
    QPushButton* startButton = nullptr;
    QTimer* cpuLoadTimer = nullptr;
    QLabel* statusLabel = nullptr;
    QLabel* cpuLoadLabel = nullptr;
    QSlider* volumeSlider = nullptr;
    QSlider* gainSlider = nullptr;
    QSlider* frequencySlider = nullptr;
    EQGraph* eqGraph = nullptr;
    QLabel* loudnessLabel = nullptr;
    LoudnessAnalyser* loudnessAnalyser = nullptr;
    FileListWidget* fileListWidget = nullptr;
    PlaybackOptions* playbackOptions = nullptr;
    QWidget* fileListContainer = nullptr;
    CustomComboBox* sourceComboBox = nullptr;
    CustomComboBox* filterComboBox = nullptr;
    std::unique_ptr<JackWorker> engineWorker;
    JackWorker* worker() const { return engineWorker.get(); }
    DatabaseManager* databaseManager = nullptr;
    AudioLoader* audioLoader = nullptr;
    AudioSelection* selection = nullptr;
    LoadingIndicator* loadingIndicator = nullptr;
    // The selected file, ready at the playback rate; every press hands the
    // worker a reference.
    SharedAudio audio;
    QString audioFilePath;
    QString fallbackPath;
    FilterType filterType = FilterType::HighShelf;
    // The rate the graph assumes: the server's while an engine runs.
    double graphSampleRate;
    // From "Start Training" until the engine runs or the start fails.
    bool engineStarting = false;
    // The newest play press while the engine connects: modified or not.
    std::optional<bool> playOnceRunning;
    bool sessionStarted = false;
    FileDialog fileDialog;
    ErrorDialog errorDialog;
};
