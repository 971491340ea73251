/*
 * Runs the training screen: a landing page to choose a source and a training page with the file
 * list, controls, playback options and a graph of the filter response. Sliders and combo boxes
 * push their values into a JackWorker the screen owns, and each filter change redraws the graph
 * and asks for a new loudness comparison of the selected file. A session counts as started once
 * the worker reports a running engine; engineStarting and sessionStarted track the start and the
 * run, and enterStoppedState undoes either. Files pass through an AudioSelection, which decodes
 * through the loader and converts to the server's rate once the engine runs; presses wait for it.
 */
#include "ui/training/trainingwindow.h"

#include "audio/loading/audioloader.h"
#include "audio/loading/audioselection.h"
#include "audio/engine/jackworker.h"
#include "audio/loading/loudnessanalyser.h"
#include "audio/engine/sourcetype.h"
#include "db/audiofilelist.h"
#include "dsp/frequencyresponsehelper.h"
#include "dsp/shelffilter.h"
#include "ui/disabledlook.h"
#include "ui/loadingindicator.h"
#include "ui/playbackoptions.h"
#include "ui/screenlabels.h"
#include "ui/scrollablepage.h"
#include "ui/training/customcombobox.h"
#include "ui/training/eqgraph.h"
#include "ui/training/filelistwidget.h"
#include "ui/uilog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using ScreenLabels::createCaption;
using ScreenLabels::createHeading;
const QString controlStyle = DisabledLook::appliedTo(QStringLiteral("color: #FFFFFF; padding: 4px"));
const QString statusTextStyle = QStringLiteral("color: white; font-size: 12pt");
const QString landingButtonStyle = QStringLiteral(
    "color:white; font-size: 14pt; font-weight: semi-bold; padding: 16px; border: 0.5px solid #67676A; "
    "border-radius: 8px; ");
const QString sourceLockedToolTip = QStringLiteral("Please stop the training session to change audio source.");
const QString measuringLoudnessText = QStringLiteral("Measuring loudness…");
const QString stoppedStatus = QStringLiteral("Stopped");
// Marks a failure status of the worker; it is stripped off for the message shown to the user.
const QString errorStatusPrefix = QStringLiteral("Error: ");
// Every format the loader decodes; it goes by a file's content, the dialog
// by its name.
const QString audioFileFilter =
    QStringLiteral("Audio Files (*.wav *.wave *.aif *.aiff *.aifc *.flac *.ogg *.oga *.opus *.mp3)");

constexpr int controlWidth = 250;
constexpr int comboHeight = 30;
constexpr int cpuLoadIntervalMs = 1000;
// Sample rate the graph assumes while no engine runs, so that a curve is drawn before any server
// rate is known.
constexpr double idleGraphSampleRate = 44100.0;
// Number of log-spaced frequencies at which the response is evaluated.
constexpr int graphPoints = 1000;
constexpr int graphGainRange = 20;
constexpr int initialVolume = 50;
constexpr int initialGain = 12;
constexpr int initialFrequency = 10000;

// Index 0 is "Local audio files"; any other index is JACK input, matching the order of the source
// combo box.
SourceType sourceForIndex(int index)
{
    return index != 0 ? SourceType::JackInput : SourceType::File;
}

// Index 0 is the high shelf, any other the low shelf, matching the filter combo box.
FilterType filterForIndex(int index)
{
    return index != 0 ? FilterType::LowShelf : FilterType::HighShelf;
}

QPushButton* createControlButton(const QString& text)
{
    auto* button = new QPushButton(text);
    button->setStyleSheet(controlStyle);
    return button;
}

QSlider* createSlider(int minimum, int maximum, int tickInterval, int value)
{
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setRange(minimum, maximum);
    // A tick interval of 0 or less keeps the slider's default; only the volume slider passes 0.
    if (tickInterval > 0)
        slider->setTickInterval(tickInterval);
    slider->setValue(value);
    slider->setFixedWidth(controlWidth);
    return slider;
}

// Example: "Error: no server" gives "Could not start the training session: no server"; a status of
// just "Error: " or empty falls back to the generic reason.
QString startFailureMessage(const QString& workerStatus)
{
    QString reason = workerStatus;
    if (reason.startsWith(errorStatusPrefix))
        reason = reason.mid(errorStatusPrefix.size());
    if (reason.isEmpty())
        reason = QStringLiteral("The audio engine did not start.");
    return QStringLiteral("Could not start the training session: %1").arg(reason);
}
}

// The graph starts at the idle rate. Both dialogs default to real modal dialogs and can be
// replaced through setFileDialog and setErrorDialog.
TrainingWindow::TrainingWindow(QWidget* parent)
    : QWidget(parent)
    , graphSampleRate(idleGraphSampleRate)
    , fileDialog([](QWidget* dialogParent, const QString& caption, const QString& directory,
                    const QString& filter) {
        return QFileDialog::getOpenFileNames(dialogParent, caption, directory, filter);
    })
    , errorDialog([](const QString& message) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), message, QMessageBox::Ok);
        box.exec();
    })
{
}

// The worker ends with the screen, stopping the engine and closing its JACK
// client (or dropping one that connects).
TrainingWindow::~TrainingWindow() = default;

void TrainingWindow::setFileDialog(FileDialog dialog)
{
    fileDialog = std::move(dialog);
}

void TrainingWindow::setErrorDialog(ErrorDialog dialog)
{
    errorDialog = std::move(dialog);
}

void TrainingWindow::setAudioLoader(AudioLoader* loader)
{
    audioLoader = loader;
}

QWidget* TrainingWindow::createWidget()
{
    // The loader must exist before the pages are built: the loading indicator is connected to it
    // in createFileListColumn.
    if (!audioLoader)
        audioLoader = new AudioLoader(this);
    selection = new AudioSelection(audioLoader, this);
    connect(selection, &AudioSelection::ready, this, &TrainingWindow::onAudioReady);
    connect(selection, &AudioSelection::failed, this, &TrainingWindow::onAudioFailed);
    stackedWidget = new QStackedWidget;
    landingWidget = createLandingWidget();
    trainingWidget = createTrainingWidget();
    stackedWidget->addWidget(ScrollablePage::wrap(landingWidget));
    stackedWidget->addWidget(ScrollablePage::wrap(trainingWidget));
    // The training page, index 1, opens first; the landing page is index 0.
    stackedWidget->setCurrentIndex(1);

    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stackedWidget);
    return page;
}

void TrainingWindow::setDatabaseManager(DatabaseManager* manager)
{
    databaseManager = manager;
}

void TrainingWindow::populateAudioFiles()
{
    if (!databaseManager)
        return;
    // The list highlights the first entry itself; selecting the same file here keeps the playing
    // file in step with the highlight. An empty list leaves the current selection as it is.
    const QList<AudioSample> files = AudioFileList(*databaseManager).all();
    fileListWidget->populateList(files);
    if (!files.isEmpty())
        didSelectAudioFile(files.first().path);
}

void TrainingWindow::showLandingWidget()
{
    stackedWidget->setCurrentIndex(0);
}

void TrainingWindow::showTrainingWidget()
{
    stackedWidget->setCurrentIndex(1);
    // The list is reloaded each time the page is shown, so files imported elsewhere appear.
    populateAudioFiles();
}

QWidget* TrainingWindow::createLandingWidget()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addStretch();

    auto* inner = new QVBoxLayout;
    auto* title = new QLabel("Select audio source for training");
    title->setStyleSheet("color: white; font-size: 20pt");
    inner->addWidget(title, 0, Qt::AlignHCenter);
    inner->addStretch();

    auto* row = new QHBoxLayout;
    row->setAlignment(Qt::AlignHCenter);
    auto* importButton = new QPushButton("Import Audio File From Computer (WAV)");
    importButton->setStyleSheet(landingButtonStyle);
    connect(importButton, &QPushButton::clicked, this, [this, importButton] {
        // The page switches only when every chosen path was handled; a cancelled dialog stays on
        // the landing page.
        if (importChosenFiles(importButton))
            showTrainingWidget();
    });
    row->addWidget(importButton);
    row->addSpacing(20);
    auto* jackInputButton = new QPushButton("Microphone/JACK Compatible Input");
    jackInputButton->setStyleSheet(landingButtonStyle);
    connect(jackInputButton, &QPushButton::clicked, this, [this] {
        // During a session the source is locked, so the button then only switches the page.
        if (!isSessionRunning()) {
            sourceComboBox->setCurrentIndex(1);
            // setCurrentIndex does not emit activated, so the source is applied explicitly.
            selectSource(1);
        }
        stackedWidget->setCurrentIndex(1);
    });
    row->addWidget(jackInputButton);
    inner->addLayout(row);
    inner->addStretch();

    layout->addLayout(inner);
    layout->addStretch();
    return page;
}

QWidget* TrainingWindow::createTrainingWidget()
{
    QVBoxLayout* statusBlock = createStatusBlock();

    cpuLoadTimer = new QTimer(this);
    cpuLoadTimer->setInterval(cpuLoadIntervalMs);
    // The timer runs only during a session; each tick asks the worker, which answers through
    // updateCPULoad.
    connect(cpuLoadTimer, &QTimer::timeout, this, [this] {
        if (engineWorker)
            worker()->pingCPULoad();
    });

    QVBoxLayout* fileListColumn = createFileListColumn();
    QVBoxLayout* playButtons = createPlayButtons();

    // The worker must exist before the start button is connected and before the initial filter is
    // pushed at the end of this method.
    createWorker();
    connect(startButton, &QPushButton::clicked, this, &TrainingWindow::toggleTrainingSession);

    QVBoxLayout* controlColumn = createControlColumn(statusBlock, playButtons);

    eqGraph = new EQGraph;
    eqGraph->setFixedSize(850, 400);
    loudnessLabel = new QLabel;
    loudnessLabel->setObjectName("loudnessLabel");
    loudnessLabel->setStyleSheet(statusTextStyle);
    loudnessAnalyser = new LoudnessAnalyser(this);
    // Each measurement updates the text and the gain on the modified signal; the label is the
    // context, so the connection ends with it.
    connect(loudnessAnalyser, &LoudnessAnalyser::measured, loudnessLabel,
            [this](const LoudnessComparison& comparison) {
                loudnessLabel->setText(comparison.text());
                applyMatchGain(comparison);
            });
    auto* graphColumn = new QVBoxLayout;
    graphColumn->addWidget(eqGraph);
    graphColumn->addSpacing(10);
    graphColumn->addWidget(loudnessLabel);
    graphColumn->addStretch();

    auto* row = new QHBoxLayout;
    row->addSpacing(20);
    row->addLayout(fileListColumn);
    row->addSpacing(30);
    row->addLayout(controlColumn);
    row->addSpacing(40);
    row->addLayout(graphColumn);
    row->addStretch();

    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(40, 0, 0, 0);
    pageLayout->addStretch();
    pageLayout->addLayout(row);
    pageLayout->addStretch();

    // Sets the starting state: high shelf, the initial gain and frequency. With no file loaded
    // yet, the loudness update only clears the label and sets a gain of 0 dB.
    emit didChangeAudioFilter(FilterType::HighShelf);
    filterType = FilterType::HighShelf;
    worker()->setActiveFilterType(FilterType::HighShelf);
    sliderValueDidChange(initialGain, initialFrequency);
    return page;
}

QVBoxLayout* TrainingWindow::createStatusBlock()
{
    statusLabel = new QLabel("Status: Stopped");
    statusLabel->setStyleSheet(statusTextStyle);
    cpuLoadLabel = new QLabel("CPU Load: N/A");
    cpuLoadLabel->setStyleSheet(statusTextStyle);
    startButton = createControlButton("Start Training");

    auto* block = new QVBoxLayout;
    block->addStretch();
    block->addWidget(statusLabel);
    block->addSpacing(8);
    block->addWidget(cpuLoadLabel);
    block->addSpacing(8);
    block->addWidget(startButton);
    block->addStretch();
    return block;
}

QVBoxLayout* TrainingWindow::createFileListColumn()
{
    fileListWidget = new FileListWidget(this);
    fileListContainer = fileListWidget->createWidget();
    connect(fileListWidget, &FileListWidget::didSelectAudioFile, this, [this](const QString& path) {
        qCDebug(lcUi).noquote() << path;
        didSelectAudioFile(path);
    });
    connect(fileListWidget, &FileListWidget::didPushImportFileButton, this, [this] {
        // A session that is starting also counts as running here.
        if (isSessionRunning()) {
            showErrorDialog("Please stop the training session to import more files");
            return;
        }
        // The list is reloaded only when every chosen path was handled.
        if (importChosenFiles(fileListWidget))
            populateAudioFiles();
    });
    connect(fileListWidget, &FileListWidget::didPushClearFileButton, this, &TrainingWindow::clearAudioFiles);

    loadingIndicator = new LoadingIndicator;
    loadingIndicator->connectTo(audioLoader);

    playbackOptions = new PlaybackOptions;
    // A new loop range or a toggle of "Match loudness" both lead to a new loudness comparison.
    connect(playbackOptions, &PlaybackOptions::loopRangeChanged, this, &TrainingWindow::applyLoopRange);
    connect(playbackOptions, &PlaybackOptions::matchLoudnessChanged, this, &TrainingWindow::updateLoudness);

    auto* column = new QVBoxLayout;
    column->addSpacing(10);
    column->addWidget(fileListContainer);
    column->addWidget(loadingIndicator);
    column->addSpacing(10);
    column->addWidget(playbackOptions);
    column->addStretch();
    return column;
}

QVBoxLayout* TrainingWindow::createPlayButtons()
{
    auto* playReferenceButton = createControlButton("Play Reference");
    // false plays the reference, true the filtered signal.
    connect(playReferenceButton, &QPushButton::clicked, this, [this] { play(false); });
    auto* playModifiedButton = createControlButton("Play Modified");
    connect(playModifiedButton, &QPushButton::clicked, this, [this] { play(true); });

    auto* block = new QVBoxLayout;
    block->addStretch();
    block->addWidget(playReferenceButton);
    block->addSpacing(10);
    block->addWidget(playModifiedButton);
    block->addStretch();
    return block;
}

QVBoxLayout* TrainingWindow::createComboBlock(const QString& title, CustomComboBox* comboBox)
{
    comboBox->setStyleSheet(controlStyle);
    comboBox->setFixedSize(controlWidth, comboHeight);
    QLabel* caption = createCaption(title, Qt::AlignLeft);
    caption->setBuddy(comboBox);

    auto* block = new QVBoxLayout;
    block->addWidget(caption);
    block->addWidget(comboBox);
    return block;
}

QVBoxLayout* TrainingWindow::createSliderBlock(const QString& name, QSlider* slider)
{
    QLabel* nameLabel = createCaption(name, Qt::AlignLeft);
    QLabel* valueLabel = createCaption(QString::number(slider->value()), Qt::AlignRight);
    // The number follows the slider live, even while dragging, although the filter is applied only
    // on release.
    connect(slider, &QSlider::valueChanged, valueLabel, [valueLabel](int value) {
        valueLabel->setText(QString::number(value));
    });

    auto* captions = new QHBoxLayout;
    captions->addWidget(nameLabel);
    captions->addStretch();
    captions->addWidget(valueLabel);

    auto* block = new QVBoxLayout;
    block->addLayout(captions);
    block->addWidget(slider);
    return block;
}

QVBoxLayout* TrainingWindow::createControlColumn(QVBoxLayout* statusBlock, QVBoxLayout* playButtons)
{
    sourceComboBox = new CustomComboBox;
    sourceComboBox->addItems({"Local audio files", "Microphone/JACK"});
    // activated fires only for the user's choices, so setting the index in code does not loop back
    // here.
    connect(sourceComboBox, &QComboBox::activated, this, [this](int index) {
        qCDebug(lcUi) << "SELECTED" << index;
        selectSource(index);
    });

    filterComboBox = new CustomComboBox;
    filterComboBox->addItems({"High Shelf Filter", "Low Shelf Filter"});
    connect(filterComboBox, &QComboBox::activated, this, [this](int index) {
        qCDebug(lcUi) << "SELECTED" << index;
        didSelectAudioFilter(filterForIndex(index));
    });

    volumeSlider = createSlider(0, 100, 0, initialVolume);
    // Gain spans -20 to 20 dB with a tick every 2, frequency 20 to 20000 Hz with a tick every
    // 1000.
    gainSlider = createSlider(-20, 20, 2, initialGain);
    frequencySlider = createSlider(20, 20000, 1000, initialFrequency);

    // A value is applied when the handle is let go, and at once when it
    // changes without a drag (keyboard, click on the groove), so that the
    // filter never differs from what the sliders show.
    const auto applyVolume = [this] { worker()->setVolumeLevel(volumeSlider->value()); };
    const auto applyFilter = [this] { sliderValueDidChange(gainSlider->value(), frequencySlider->value()); };
    connect(volumeSlider, &QSlider::sliderReleased, this, applyVolume);
    connect(volumeSlider, &QSlider::valueChanged, this, [this, applyVolume] {
        if (!volumeSlider->isSliderDown())
            applyVolume();
    });
    // Either filter slider reapplies both values, so gain and frequency always reach the worker
    // together.
    for (QSlider* slider : {gainSlider, frequencySlider}) {
        connect(slider, &QSlider::sliderReleased, this, applyFilter);
        connect(slider, &QSlider::valueChanged, this, [slider, applyFilter] {
            if (!slider->isSliderDown())
                applyFilter();
        });
    }

    auto* column = new QVBoxLayout;
    column->addSpacing(20);
    column->addWidget(createHeading("Control Panel"));
    column->addSpacing(20);
    column->addLayout(statusBlock);
    column->addSpacing(40);
    column->addLayout(createComboBlock("Select Source", sourceComboBox));
    column->addSpacing(40);
    column->addLayout(createComboBlock("Select Filter", filterComboBox));
    column->addSpacing(40);
    column->addWidget(createHeading("Filter Parameters"));
    column->addSpacing(20);
    column->addLayout(createSliderBlock("Volume", volumeSlider));
    column->addLayout(createSliderBlock("Gain (dB)", gainSlider));
    column->addLayout(createSliderBlock("Frequency (Hz)", frequencySlider));
    column->addSpacing(40);
    column->addLayout(playButtons);
    column->addStretch();
    return column;
}

void TrainingWindow::createWorker()
{
    engineWorker = std::make_unique<JackWorker>();
    // Signals are connected before setUp, so any status it reports is seen.
    connect(worker(), &JackWorker::jackEngineStatus, this, &TrainingWindow::onWorkerStatus);
    connect(worker(), &JackWorker::updateCPULoad, this, [this](float load) {
        cpuLoadLabel->setText(QStringLiteral("CPU Load: %1 %").arg(QString::number(load, 'f', 2)));
    });
    worker()->setUp();
}

void TrainingWindow::sliderValueDidChange(int gain, int cutOffFrequency)
{
    // The order is: announce, redraw, configure the worker, then measure loudness with the new
    // filter.
    emit didChangeSliderValue(gain, cutOffFrequency);
    plotResponse(gain, cutOffFrequency);
    worker()->setFilterConfig(cutOffFrequency, gain);
    updateLoudness();
}

void TrainingWindow::updateLoudness()
{
    // Guards calls made while the page is built, before the analyser exists.
    if (!loudnessAnalyser)
        return;
    // Without a file there is nothing to compare: the label is cleared and the modified signal
    // plays at 0 dB.
    if (!audio) {
        loudnessLabel->clear();
        applyMatchGain(std::nullopt);
        return;
    }
    const LoudnessComparison::Filter filter{filterType, double(frequencySlider->value()),
                                            double(gainSlider->value())};
    // The range is in frames of the audio as it is held now, at its own rate or the server's once
    // converted.
    const auto [start, end] = playbackOptions->loopFrames(audio->sampleRate(), audio->frameCount());
    const std::optional<LoudnessComparison> known = loudnessAnalyser->request(audio, start, end, filter);
    // A cached comparison shows at once; otherwise a placeholder stays until measured arrives.
    loudnessLabel->setText(known ? known->text() : measuringLoudnessText);
    // Until the new measurement arrives the old gain would be a guess.
    applyMatchGain(known);
}

void TrainingWindow::applyMatchGain(const std::optional<LoudnessComparison>& comparison)
{
    // The match gain applies only with the option on and a comparison known; otherwise the
    // modified signal plays at 0 dB.
    const bool match = playbackOptions->matchLoudness() && comparison;
    worker()->setModifiedGainDb(match ? comparison->matchGainDb() : 0.0);
}

void TrainingWindow::applyLoopRange()
{
    if (!audio)
        return;
    const auto [start, end] = playbackOptions->loopFrames(audio->sampleRate(), audio->frameCount());
    // The engine gets the new range first, then loudness is measured over it.
    worker()->setLoopRange(start, end);
    updateLoudness();
}

// The curve of the filter that the engine plays: same settings, same rate.
void TrainingWindow::plotResponse(int gain, int cutOffFrequency)
{
    // Filter and grid use graphSampleRate, so at a server rate of 48000 the curve runs from 20 Hz
    // to 24000 Hz over 1000 points.
    const ShelfFilter filter(graphSampleRate, cutOffFrequency, gain, filterType);
    const std::vector<double> b = filter.get_B();
    const std::vector<double> a = filter.get_A();
    const std::vector<double> frequencies =
        FrequencyResponseHelper::logspace(20.0, graphSampleRate / 2.0, graphPoints);
    const std::vector<double> response =
        FrequencyResponseHelper::calculate_frequency_response(b, a, graphSampleRate, frequencies);
    eqGraph->plot(frequencies, response, graphGainRange, "EQ Graph", "Normalized Frequency(Hz)", "Gain(dB)");
}

void TrainingWindow::setGraphSampleRate(double sampleRate)
{
    // A non-positive or unchanged rate is ignored and nothing is redrawn.
    if (sampleRate <= 0.0 || sampleRate == graphSampleRate)
        return;
    graphSampleRate = sampleRate;
    plotResponse(gainSlider->value(), frequencySlider->value());
}

int TrainingWindow::currentGain() const
{
    return gainSlider->value();
}

int TrainingWindow::currentFrequency() const
{
    return frequencySlider->value();
}

FilterType TrainingWindow::currentFilterType() const
{
    return filterType;
}

QString TrainingWindow::currentAudioFilePath() const
{
    return audioFilePath;
}

void TrainingWindow::didSelectAudioFile(QString filePath)
{
    // An empty path means no selection and is ignored.
    if (filePath.isEmpty())
        return;
    // Where a file that fails goes back to: the one that plays, else the one
    // still loading.
    if (selection->path() != filePath)
        fallbackPath = audioFilePath.isEmpty() ? selection->path() : audioFilePath;
    // playbackRate is 0 while no engine runs.
    selection->select(filePath, playbackRate());
}

void TrainingWindow::onAudioReady(const QString& path, const SharedAudio& readyAudio)
{
    // The new audio replaces the old even for the same path.
    audio = readyAudio;
    // The same file again is a conversion to another rate: the range stays.
    if (path != audioFilePath)
        playbackOptions->setDuration(double(audio->frameCount()) / double(audio->sampleRate()));
    // The loop range is reapplied for every ready audio, which also measures loudness again.
    applyLoopRange();
    // didChangeAudioFile is emitted only when the file, not just its rate, changes.
    if (path == audioFilePath)
        return;
    audioFilePath = path;
    emit didChangeAudioFile(path);
}

void TrainingWindow::onAudioFailed(const QString& path, const QString& message)
{
    // The list must not pretend that a file plays which could not be read.
    fileListWidget->setSelectedFilePath(fallbackPath);
    // The fallback is selected again so what plays matches the highlight.
    selection->select(fallbackPath, playbackRate());
    showErrorDialog(QStringLiteral("Could not load the audio file %1\n%2").arg(path, message));
}

int TrainingWindow::playbackRate() const
{
    // 0 while no engine runs.
    return worker()->isAudioEngineRunning() ? worker()->serverSampleRate() : 0;
}

void TrainingWindow::didSelectAudioFilter(FilterType filter)
{
    emit didChangeAudioFilter(filter);
    filterType = filter;
    // Keeps the combo box in step when the filter is chosen in code.
    filterComboBox->setCurrentIndex(filter == FilterType::LowShelf ? 1 : 0);
    worker()->setActiveFilterType(filter);
    // The same path as a slider change: graph, worker and loudness follow the new filter type.
    sliderValueDidChange(gainSlider->value(), frequencySlider->value());
}

void TrainingWindow::showErrorDialog(const QString& message)
{
    // Without a dialog set, errors are not shown.
    if (errorDialog)
        errorDialog(message);
}

void TrainingWindow::toggleTrainingSession()
{
    // A session whose engine has just been lost still counts as running
    // until the worker's report arrives: the button says "Stop Training".
    if (engineStarting || sessionStarted || worker()->isAudioEngineRunning())
        stopTrainingSession();
    else
        startTrainingSession();
}

void TrainingWindow::startTrainingSession()
{
    // The engine connects off this thread and gets these before it runs;
    // what changes meanwhile follows it.
    worker()->setVolumeLevel(volumeSlider->value());
    worker()->setAudioSource(sourceForIndex(sourceComboBox->currentIndex()));
    worker()->setActiveFilterType(filterForIndex(filterComboBox->currentIndex()));
    worker()->setFilterConfig(frequencySlider->value(), gainSlider->value());
    // Set before startEngine so that onWorkerStatus takes the coming statuses as the start's
    // outcome. The source stays locked from here until the stop.
    engineStarting = true;
    startButton->setText("Stop Training");
    sourceComboBox->setEnabled(false);
    sourceComboBox->setToolTip(sourceLockedToolTip);
    worker()->startEngine();
}

void TrainingWindow::finishTrainingStart()
{
    engineStarting = false;
    // The graph switches to the server's rate so its curve matches the filter the engine runs.
    setGraphSampleRate(worker()->serverSampleRate());
    // A file at another rate is converted now, off this thread; presses wait for it.
    selection->setRate(playbackRate());
    // Set only now: a start that fails never emits Started.
    sessionStarted = true;
    emit didChangeTrainingSessionState(SessionType::Started);

    // An immediate ping fills the label before the first timer tick.
    worker()->pingCPULoad();
    cpuLoadTimer->start();
    playbackOptions->followPosition(worker());
    // A press made during the start plays now; only the last press is kept.
    if (playOnceRunning) {
        const bool modified = *playOnceRunning;
        playOnceRunning.reset();
        play(modified);
    }
}

void TrainingWindow::stopTrainingSession()
{
    // The state is left at once; a later "Stopped" report finds nothing to do.
    worker()->stopEngine();
    enterStoppedState();
}

// Reached by the user's stop, by a start that failed and by the worker's
// report that the engine stopped on its own (server gone); whichever comes
// first does the work.
void TrainingWindow::enterStoppedState()
{
    // A press waiting for the start is dropped on any stop.
    playOnceRunning.reset();
    // Neither flag set: an earlier caller already stopped, and this one does nothing.
    if (!sessionStarted && !engineStarting)
        return;
    startButton->setText("Start Training");
    sourceComboBox->setEnabled(true);
    sourceComboBox->setToolTip(QString());
    // A start that never ran emits no Stopped; its timer and position following were never
    // started.
    if (engineStarting) {
        engineStarting = false;
        return;
    }
    sessionStarted = false;
    emit didChangeTrainingSessionState(SessionType::Stopped);
    cpuLoadTimer->stop();
    playbackOptions->stopFollowingPosition();
    cpuLoadLabel->setText("CPU Load: N/A");
    // The graph returns to the idle rate once the server's rate no longer applies.
    setGraphSampleRate(idleGraphSampleRate);
}

void TrainingWindow::onWorkerStatus(const QString& status)
{
    statusLabel->setText(QStringLiteral("Status: %1").arg(status));
    // A running engine completes a pending start, an "Error: " status during the start fails it,
    // and "Stopped" with no running engine ends the session; any other status only updates the
    // label.
    if (engineStarting && worker()->isAudioEngineRunning()) {
        finishTrainingStart();
    } else if (engineStarting && status.startsWith(errorStatusPrefix)) {
        enterStoppedState();
        showErrorDialog(startFailureMessage(status));
    } else if (status == stoppedStatus && !worker()->isAudioEngineRunning()) {
        enterStoppedState();
    }
}

void TrainingWindow::play(bool modified)
{
    // During a start the press is kept and played by finishTrainingStart.
    if (engineStarting) {
        playOnceRunning = modified;
        return;
    }
    // Without a running engine the press is ignored.
    if (!worker()->isAudioEngineRunning())
        return;
    // A file still loading or converting plays once it is ready.
    selection->whenReady([this, modified](const SharedAudio& readyAudio) {
        if (!worker()->isAudioEngineRunning())
            return;
        // The playback option decides between continuing and restarting the loop.
        if (playbackOptions->keepPosition())
            worker()->playKeepingPosition(readyAudio, modified);
        else
            worker()->playFromStart(readyAudio, modified);
    });
}

bool TrainingWindow::importChosenFiles(QWidget* dialogParent)
{
    const QStringList paths =
        fileDialog ? fileDialog(dialogParent, "Select Audio", QString(), audioFileFilter) : QStringList();
    int inserted = 0;
    int rejected = 0;
    for (const QString& path : paths) {
        // Empty paths, and every path when there is no database, count neither as inserted nor
        // rejected, which makes the result false.
        if (path.isEmpty() || !databaseManager)
            continue;
        if (AudioFileList(*databaseManager).insert(path, QFileInfo(path).fileName()))
            ++inserted;
        else
            ++rejected;
    }
    if (inserted > 0)
        emit didChangeAudioFileList();
    // True only if the dialog returned paths and each went through insert. Example: 3 paths, 2
    // inserted, 1 rejected gives true; a cancelled dialog gives false.
    return !paths.isEmpty() && inserted + rejected == paths.size();
}

void TrainingWindow::clearAudioFiles()
{
    if (isSessionRunning()) {
        showErrorDialog("Please stop the training session to clear the imported files.");
        return;
    }
    // The list is read before clearing so each file can then be dropped from the loader.
    const QList<AudioSample> cleared = databaseManager ? AudioFileList(*databaseManager).all() : QList<AudioSample>();
    // If clearing fails, the list, the loader and the signal stay untouched.
    if (databaseManager && AudioFileList(*databaseManager).clear()) {
        fileListWidget->clearList();
        // The screens' own references keep what still plays.
        for (const AudioSample& sample : cleared)
            audioLoader->forget(sample.path);
        emit didChangeAudioFileList();
    }
}

void TrainingWindow::selectSource(int index)
{
    // The file list shows only for the file source.
    fileListContainer->setVisible(index == 0);
    worker()->setAudioSource(sourceForIndex(index));
}

bool TrainingWindow::isSessionRunning() const
{
    // Before createWidget there is no worker and nothing runs; a start still in progress counts as
    // running.
    return engineWorker && (engineStarting || worker()->isAudioEngineRunning());
}
