/*
 * Builds the main window: three screens (training, testing, statistics) in one stacked widget,
 * switched by a centred row of mode buttons. The constructor first opens the database, then
 * creates the screens and gives them one shared audio loader and the database manager. It then
 * forwards the training screen's settings and file to the testing screen, and builds the buttons
 * and layout. It sizes the window last. Two flags set by session-state signals, trainingRunning
 * and testRunning, decide which mode buttons are enabled. Showing the testing or statistics screen
 * reloads that screen's data.
 */
#include "app/window.h"

#include "app/applog.h"
#include "app/windowstartsize.h"

#include "session/sessiontype.h"
#include "dsp/filtertype.h"
#include "audio/loading/audioloader.h"
#include "db/databasemanager.h"
#include "db/databaseschema.h"
#include "ui/disabledlook.h"
#include "ui/statistics/statisticswindow.h"
#include "ui/testing/testingwindow.h"
#include "ui/training/trainingwindow.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QSizePolicy>
#include <QSpacerItem>
#include <QVBoxLayout>

Window::Window(QWidget* parent)
    : QWidget(parent)
    , selectedStyle(DisabledLook::appliedTo(
          "font-size: 16pt; font-weight: semi-bold; background-color: #3A3A3C; color: #ffffff; "
          "border: 0.5px solid #67676A; padding: 20px; "))
    , unselectedStyle(DisabledLook::appliedTo(
          "font-size: 16pt; font-weight: regular; background-color: #383961; color: #AEAEB2; "
          "border: 0.5px solid #67676A; padding: 20px; "))
    , buttonWidth(200)
{
    // The screens load from the database as soon as they get it.
    setUpDatabaseConnection();

    // Both screens are parented to the stacked widget.
    trainingWindow = new TrainingWindow(&stackedWidget);
    testingWindow = new TestingWindow(&stackedWidget);
    // One loader for both audio screens: a file is decoded once.
    audioLoader = new AudioLoader(this);
    trainingWindow->setAudioLoader(audioLoader);
    testingWindow->setAudioLoader(audioLoader);
    statisticsWindow = new StatisticsWindow(&stackedWidget);
    // The order of these calls fixes the page indices: 0 is training, 1 is testing and 2 is
    // statistics. The show methods switch pages by these numbers.
    stackedWidget.addWidget(trainingWindow->createWidget());
    stackedWidget.addWidget(testingWindow->createWidget());
    stackedWidget.addWidget(statisticsWindow->createWidget());

    trainingWindow->setDatabaseManager(databaseManager);
    trainingWindow->populateAudioFiles();
    // Runs after both screens exist and the training screen has its file list, because it reads
    // the training screen's current file and settings.
    connectTrainingSignals();
    testingWindow->setDatabaseManager(databaseManager);
    statisticsWindow->setDatabaseManager(databaseManager);

    createModeButtons();
    layOut();
    setStyleSheet("background-color: #383961;");
    // Must come after createModeButtons and layOut, because startSize reads every page, the
    // training button's size hint and the window's layout.
    resize(startSize());
}

Window::~Window()
{
    // The manager was created without a parent, so only this delete frees it.
    delete databaseManager;
}

void Window::setUpDatabaseConnection()
{
    // In the directory the program is started from.
    databaseManager = new DatabaseManager(QStringLiteral("audio_testing.db"));
    // On failure only a warning is logged; the window is still built with this manager.
    if (!DatabaseSchema(*databaseManager).setUp())
        qCWarning(lcApp) << "Failed to set up the database.";
}

void Window::connectTrainingSignals()
{
    // Only SessionType::Started sets the flag; any other state clears it, and then the locks are
    // recomputed.
    connect(trainingWindow, &TrainingWindow::didChangeTrainingSessionState, this, [this](SessionType state) {
        trainingRunning = state == SessionType::Started;
        updateModeLocks();
    });
    // A second engine would play over the test, and the running test could
    // no longer be reached: a test session locks the other two screens.
    connect(testingWindow, &TestingWindow::didChangeTestingSessionState, this, [this](SessionType state) {
        testRunning = state == SessionType::Started;
        updateModeLocks();
    });
    connect(trainingWindow, &TrainingWindow::didChangeAudioFileList, testingWindow,
            &TestingWindow::populateAudioFiles);
    connect(trainingWindow, &TrainingWindow::didChangeSliderValue, this,
            [this](int gain, int frequency) { testingWindow->updateFilterParameters(gain, frequency); });
    connect(trainingWindow, &TrainingWindow::didChangeAudioFile, this,
            [this](const QString& filePath) { testingWindow->updateSelectedAudioFile(filePath); });
    connect(trainingWindow, &TrainingWindow::didChangeAudioFilter, this,
            [this](FilterType filterType) { testingWindow->updateSelectedFilterType(filterType); });

    // The training screen announced its first settings and file while it was
    // being built, before anyone listened: hand them over once now.
    testingWindow->updateSelectedFilterType(trainingWindow->currentFilterType());
    testingWindow->updateFilterParameters(trainingWindow->currentGain(), trainingWindow->currentFrequency());
    if (!trainingWindow->currentAudioFilePath().isEmpty())
        testingWindow->updateSelectedAudioFile(trainingWindow->currentAudioFilePath());
}

// The fixed size policy and width keep each button at buttonWidth pixels; the spacers in layOut
// take the remaining width.
QPushButton* Window::createModeButton(const QString& text)
{
    auto* button = new QPushButton(text, this);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setFixedWidth(buttonWidth);
    return button;
}

void Window::createModeButtons()
{
    trainingModeButton = createModeButton("Training Mode");
    testModeButton = createModeButton("Test Mode");
    statisticsButton = createModeButton("Statistics");
    // The training page is page 0 and is shown first, so its button starts out selected.
    updateButtonStyles(trainingModeButton);

    connect(trainingModeButton, &QPushButton::clicked, this, &Window::showTrainingWindow);
    connect(testModeButton, &QPushButton::clicked, this, &Window::showTestingWindow);
    connect(statisticsButton, &QPushButton::clicked, this, &Window::showStatisticsWindow);
}

void Window::layOut()
{
    auto* buttonRow = new QHBoxLayout();
    buttonRow->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttonRow->addWidget(trainingModeButton);
    buttonRow->addWidget(testModeButton);
    buttonRow->addWidget(statisticsButton);
    // Spacing 0 makes the buttons touch, and the expanding spacers on both sides centre them.
    buttonRow->setSpacing(0);
    buttonRow->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));

    auto* pageLayout = new QVBoxLayout();
    pageLayout->addWidget(&stackedWidget);

    // Setting this as the window's own layout is what makes layout() non-null in startSize.
    auto* outerLayout = new QVBoxLayout(this);
    outerLayout->addLayout(buttonRow);
    outerLayout->addLayout(pageLayout);
    outerLayout->setContentsMargins(0, 0, 0, 0);
}

// Every page fits without scrolling when the screen has room for it.
QSize Window::startSize() const
{
    // A default QSize is (-1, -1), so the first page's need replaces it. expandedTo keeps the
    // larger of each dimension: pages needing 900x400 and 1200x350 give 1200x400.
    QSize pagesNeed;
    for (int index = 0; index < stackedWidget.count(); ++index)
        pagesNeed = pagesNeed.expandedTo(WindowStartSize::neededBy(stackedWidget.widget(index)));
    // Adds the button row on top. For example, a button hint 70 pixels high plus spacing 6 turns a
    // 1200x400 need into 1200x476.
    const int buttonRowHeight = trainingModeButton->sizeHint().height() + layout()->spacing();
    const QSize needed(pagesNeed.width(), pagesNeed.height() + buttonRowHeight);
    const QScreen* currentScreen = screen();
    // When the window has no screen yet, an empty rectangle is passed to fit.
    return WindowStartSize::fit(needed, currentScreen ? currentScreen->availableGeometry() : QRect());
}

void Window::updateButtonStyles(QPushButton* selectedButton)
{
    // Every button is reset first, so only the selected one keeps the selected style.
    for (QPushButton* button : {trainingModeButton, testModeButton, statisticsButton})
        button->setStyleSheet(unselectedStyle);
    selectedButton->setStyleSheet(selectedStyle);
}

// Locked screens say why in their buttons' tool tips.
void Window::updateModeLocks()
{
    // While training runs, the test and statistics buttons are off. While a test runs, the
    // training and statistics buttons are off. Statistics is enabled only when neither runs.
    trainingModeButton->setEnabled(!testRunning);
    testModeButton->setEnabled(!trainingRunning);
    statisticsButton->setEnabled(!trainingRunning && !testRunning);
    trainingModeButton->setToolTip(
        testRunning ? "Training panel is disabled if there's an active testing session in progress." : "");
    testModeButton->setToolTip(
        trainingRunning ? "Testing panel is disabled if there's an active training session in progress." : "");
    // If both flags are set, the training message is the one shown.
    statisticsButton->setToolTip(
        trainingRunning   ? "Statistics panel is disabled if there's an active training session in progress."
        : testRunning ? "Statistics panel is disabled if there's an active testing session in progress."
                      : "");
}

void Window::showTrainingWindow()
{
    stackedWidget.setCurrentIndex(0);
    updateButtonStyles(trainingModeButton);
}

void Window::showTestingWindow()
{
    stackedWidget.setCurrentIndex(1);
    // The testing page reloads its audio file list each time it is shown.
    testingWindow->populateAudioFiles();
    updateButtonStyles(testModeButton);
}

void Window::showStatisticsWindow()
{
    stackedWidget.setCurrentIndex(2);
    // The statistics page reloads its session list each time it is shown.
    statisticsWindow->populateSessions();
    updateButtonStyles(statisticsButton);
}
