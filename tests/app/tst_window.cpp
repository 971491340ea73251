/*
 * Tests the main Window: its start size and style, the three mode buttons and the page stack they
 * switch, the locks one running session puts on the other modes, the relay of training settings to
 * the test screen, the reloads each mode button triggers, and start-up on a broken database. Each
 * test gets a new temporary directory in init, which is released in cleanup. The database file is
 * named by the relative path audio_testing.db, both by the window and by the sqlite helper. Tests
 * build a Window, drive it by clicks or by emitting its child screens' signals, then read back
 * pages, styles, enabled states, tooltips and the test screen's getters.
 */
#include "app/window.h"

#include "sessionlistuser.h"
#include "sqlitecli.h"
#include "temporaryworkingdirectory.h"
#include "testwav.h"
#include "unprivilegedscope.h"
#include "ui/statistics/statisticswindow.h"
#include "ui/testing/testingwindow.h"
#include "ui/training/trainingwindow.h"

#include <QFile>
#include <QFileInfo>
#include <QLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSlider>
#include <QStackedWidget>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// The exact stylesheet of the selected mode button. It is compared as a string, so any change to
// the window's string, even in spacing, fails every style check.
const QString selectedStyle = "* { font-size: 16pt; font-weight: semi-bold; background-color: #3A3A3C; color: #ffffff; "
                              "border: 0.5px solid #67676A; padding: 20px;  } *:disabled { color: #77779a; }";
// The style of the other buttons: it differs from the selected style in weight, background and
// text colour only.
const QString unselectedStyle = "* { font-size: 16pt; font-weight: regular; background-color: #383961; "
                                "color: #AEAEB2; border: 0.5px solid #67676A; padding: 20px;  } "
                                "*:disabled { color: #77779a; }";
// The tooltips of the locked buttons while a training session runs. The test-session tooltips are
// written out in runningTestLocksTrainingAndStatistics.
const QString testLockedTip = "Testing panel is disabled if there's an active training session in progress.";
const QString statisticsLockedTip =
    "Statistics panel is disabled if there's an active training session in progress.";

// Button texts in the order of the pages they select (stack index 0, 1, 2). They are also the keys
// modeButton looks up.
const QStringList buttonTexts = {"Training Mode", "Test Mode", "Statistics"};

// Three ways the database can be broken at start-up. Each row of opensDespiteDatabaseFault
// prepares one of them.
enum class DatabaseFault { UnwritableDirectory, NotADatabase, ReadOnly };

// Looks only at the window's direct children, so a button with the same text inside a page is
// never matched. Returns the first match, or nullptr when none has that text.
QPushButton* modeButton(Window& window, const QString& text)
{
    for (QPushButton* button : window.findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// Direct children only: a stack nested inside a page is not taken for the window's page stack.
// Returns nullptr when there is none.
QStackedWidget* pages(Window& window)
{
    return window.findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly);
}

// Sorted, so the comparisons do not depend on the order in which the statistics list shows its
// sessions.
QStringList sessionTitles(Window& window)
{
    QStringList titles = SessionListUser(&window).titles();
    titles.sort();
    return titles;
}

// Runs SQL on the same database file the window uses. A failing statement fails the test with
// sqlite3's output, but QVERIFY2 returns only from this helper, so the caller goes on until its
// own next check.
void sqlite(const QString& sql)
{
    bool ok = false;
    const QString output = runSqlite3("audio_testing.db", sql, &ok);
    QVERIFY2(ok, qPrintable(output));
}

} // namespace

// Needed so that the enum can travel in a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(DatabaseFault)

// The main window: mode buttons, pages, the relay from the training screen to
// the test screen, the lock while training runs, and database trouble.
class TestWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsOnTrainingPage();
    void buttonsAreFixedWidthAndStayCentred();
    void buttonsSwitchPagesAndStyles_data();
    void buttonsSwitchPagesAndStyles();
    void runningTrainingLocksTestAndStatistics();
    void runningTestLocksTrainingAndStatistics();
    void relaysTrainingSettingsToTestScreen();
    void testScreenFollowsTheTrainingSliders();
    void testFileChoiceFollowsTheFileList();
    void testModeReloadsFilesOnEveryClick();
    void statisticsReloadsSessionsOnEveryClick();
    void trainingModeReloadsNothing();
    void opensDespiteDatabaseFault_data();
    void opensDespiteDatabaseFault();

private:
    // Made new before every test and released after it.
    std::unique_ptr<TemporaryWorkingDirectory> workingDirectory;
};

void TestWindow::init()
{
    workingDirectory = std::make_unique<TemporaryWorkingDirectory>();
    // A failure here skips the test function, so no test runs without its directory.
    QVERIFY(workingDirectory->isValid());
}

void TestWindow::cleanup()
{
    workingDirectory.reset();
}

void TestWindow::startsOnTrainingPage()
{
    Window window;
    // The pages need more than the default offscreen screen offers: as high
    // as it is, and no narrower than ever.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(available.width() < 1400 && available.height() > 500);
    // The width stays at 1400 even though the screen is narrower (checked above), while the height
    // takes the whole available height.
    QCOMPARE(window.size(), QSize(1400, available.height()));
    QCOMPARE(window.windowTitle(), QString());
    // The window's own stylesheet sets only the background colour; the buttons carry the rest.
    QCOMPARE(window.styleSheet(), QString("background-color: #383961;"));

    QStackedWidget* stack = pages(window);
    QVERIFY(stack);
    // Three pages, in the order training, test, statistics; the window opens on index 0.
    QCOMPARE(stack->count(), 3);
    QCOMPARE(stack->currentIndex(), 0);
    QVERIFY(window.findChild<TrainingWindow*>());
    QVERIFY(window.findChild<TestingWindow*>());
    QVERIFY(window.findChild<StatisticsWindow*>());

    for (const QString& text : buttonTexts) {
        QPushButton* button = modeButton(window, text);
        QVERIFY2(button, qPrintable(text));
        QVERIFY(button->isEnabled());
        QCOMPARE(button->toolTip(), QString());
        // Only the training button starts out selected.
        QCOMPARE(button->styleSheet(), text == "Training Mode" ? selectedStyle : unselectedStyle);
    }
    // Constructing the window is enough to create the database file in the current directory.
    QVERIFY(QFile::exists("audio_testing.db"));
}

void TestWindow::buttonsAreFixedWidthAndStayCentred()
{
    Window window;
    // Shown and exposed so that the layout gives the buttons real geometries.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Narrow, and as low as the pages allow.
    const QSize narrow(900, std::max(400, window.minimumSizeHint().height()));
    // The start size, a narrow window and a large one; the button row must behave the same in all
    // three.
    for (const QSize& size : {QSize(1400, 500), narrow, QSize(1920, 1080)}) {
        window.resize(size);
        // QTRY waits because a shown window may take its new size only after events have been
        // processed.
        QTRY_COMPARE(window.size(), size);
        // Forces the layout to run now, so the geometries read below match the new size.
        window.layout()->activate();

        QList<QRect> geometries;
        for (const QString& text : buttonTexts) {
            QPushButton* button = modeButton(window, text);
            QCOMPARE(button->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
            QCOMPARE(button->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
            // Every button keeps 200 pixels whatever the window's width, so extra width goes to
            // the margins.
            QCOMPARE(button->width(), 200);
            geometries.append(button->geometry());
        }
        // Side by side, touching, in mode order, at the top.
        QCOMPARE(geometries[1].left(), geometries[0].right() + 1);
        QCOMPARE(geometries[2].left(), geometries[1].right() + 1);
        QCOMPARE(geometries[0].top(), 0);
        // The gaps on each side may differ by one pixel, because an odd spare width cannot be
        // split evenly. Example: at width 1400 the three buttons take 600, leaving 400 on each
        // side.
        const int leftGap = geometries[0].left();
        const int rightGap = window.width() - geometries[2].right() - 1;
        QVERIFY2(qAbs(leftGap - rightGap) <= 1, qPrintable(QString("%1 vs %2").arg(leftGap).arg(rightGap)));
        // The pages fill the rest, edge to edge.
        QCOMPARE(pages(window)->width(), window.width());
    }
}

// Each row gives a sequence of clicks and the page that must be shown afterwards. The last click
// decides which button is styled as selected.
void TestWindow::buttonsSwitchPagesAndStyles_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<int>("page");

    QTest::newRow("test") << QStringList{"Test Mode"} << 1;
    QTest::newRow("statistics") << QStringList{"Statistics"} << 2;
    // Clicking the current button again keeps both the page and the style.
    QTest::newRow("statistics twice") << QStringList{"Statistics", "Statistics"} << 2;
    QTest::newRow("back to training") << QStringList{"Statistics", "Test Mode", "Training Mode"} << 0;
}

void TestWindow::buttonsSwitchPagesAndStyles()
{
    QFETCH(QStringList, clicks);
    QFETCH(int, page);

    Window window;
    for (const QString& text : clicks)
        QTest::mouseClick(modeButton(window, text), Qt::LeftButton);

    QCOMPARE(pages(window)->currentIndex(), page);
    // Every earlier click's button must have gone back to the unselected style.
    for (const QString& text : buttonTexts)
        QCOMPARE(modeButton(window, text)->styleSheet(), text == clicks.last() ? selectedStyle : unselectedStyle);
}

void TestWindow::runningTrainingLocksTestAndStatistics()
{
    Window window;
    auto* training = window.findChild<TrainingWindow*>();
    QPushButton* trainingButton = modeButton(window, "Training Mode");
    QPushButton* testButton = modeButton(window, "Test Mode");
    QPushButton* statisticsButton = modeButton(window, "Statistics");

    // The training screen's signal is emitted directly, so no audio session is actually started.
    // Training stays usable, while the other two modes lock and explain why.
    emit training->didChangeTrainingSessionState(SessionType::Started);
    QVERIFY(trainingButton->isEnabled());
    QVERIFY(!testButton->isEnabled());
    QVERIFY(!statisticsButton->isEnabled());
    QCOMPARE(testButton->toolTip(), testLockedTip);
    QCOMPARE(statisticsButton->toolTip(), statisticsLockedTip);
    QCOMPARE(trainingButton->toolTip(), QString());

    // Clicks on disabled buttons are ignored, so the training page stays current.
    QTest::mouseClick(testButton, Qt::LeftButton);
    QTest::mouseClick(statisticsButton, Qt::LeftButton);
    QCOMPARE(pages(window)->currentIndex(), 0);

    // Stopping lifts both locks and clears the tooltips.
    emit training->didChangeTrainingSessionState(SessionType::Stopped);
    QVERIFY(testButton->isEnabled());
    QVERIFY(statisticsButton->isEnabled());
    QCOMPARE(testButton->toolTip(), QString());
    QCOMPARE(statisticsButton->toolTip(), QString());
    QTest::mouseClick(testButton, Qt::LeftButton);
    QCOMPARE(pages(window)->currentIndex(), 1);
}

void TestWindow::runningTestLocksTrainingAndStatistics()
{
    Window window;
    auto* training = window.findChild<TrainingWindow*>();
    auto* testing = window.findChild<TestingWindow*>();
    QPushButton* trainingButton = modeButton(window, "Training Mode");
    QPushButton* testButton = modeButton(window, "Test Mode");
    QPushButton* statisticsButton = modeButton(window, "Statistics");
    // Switch to the test page first, so the lock must keep page 1 against the clicks below.
    QTest::mouseClick(testButton, Qt::LeftButton);

    emit testing->didChangeTestingSessionState(SessionType::Started);
    QVERIFY(!trainingButton->isEnabled());
    QVERIFY(testButton->isEnabled());
    QVERIFY(!statisticsButton->isEnabled());
    QCOMPARE(trainingButton->toolTip(),
             QString("Training panel is disabled if there's an active testing session in progress."));
    QCOMPARE(statisticsButton->toolTip(),
             QString("Statistics panel is disabled if there's an active testing session in progress."));
    QCOMPARE(testButton->toolTip(), QString());
    QTest::mouseClick(trainingButton, Qt::LeftButton);
    QTest::mouseClick(statisticsButton, Qt::LeftButton);
    QCOMPARE(pages(window)->currentIndex(), 1);

    emit testing->didChangeTestingSessionState(SessionType::Stopped);
    for (QPushButton* button : {trainingButton, testButton, statisticsButton}) {
        QVERIFY(button->isEnabled());
        QCOMPARE(button->toolTip(), QString());
    }
    // Each lock is lifted only by its own session's end.
    emit training->didChangeTrainingSessionState(SessionType::Started);
    // A testing Stopped does not end a training session, so statistics stays locked with the
    // training tooltip.
    emit testing->didChangeTestingSessionState(SessionType::Stopped);
    QVERIFY(!statisticsButton->isEnabled());
    QCOMPARE(statisticsButton->toolTip(), statisticsLockedTip);
}

// After "Clear files" the test screen no longer holds the cleared file (nor
// its id, which the next import may give to another file).
void TestWindow::testFileChoiceFollowsTheFileList()
{
    const QString first = workingDirectory->filePath("a.wav");
    const QString second = workingDirectory->filePath("b.wav");
    // Both files are written, but only the first is stored in the database before the window
    // opens.
    for (const QString& path : {first, second})
        QVERIFY(TestWav::write(path, std::vector<float>(400, 0.25f), 2));
    // The table is created before the window exists, so the window finds a.wav when it loads its
    // file list.
    sqlite("CREATE TABLE audio_samples (sample_id INTEGER PRIMARY KEY, file_name VARCHAR(255), "
           "path VARCHAR(255), other_properties VARCHAR(255));"
           "INSERT INTO audio_samples (file_name, path) VALUES ('a.wav', '" + first + "');");
    Window window;
    auto* training = window.findChild<TrainingWindow*>();
    auto* testing = window.findChild<TestingWindow*>();
    // Opening the test mode loads the file list, and the test screen picks the only stored file.
    QTest::mouseClick(modeButton(window, "Test Mode"), Qt::LeftButton);
    QCOMPARE(testing->getSelectedAudioFilePath(), first);
    QTest::mouseClick(modeButton(window, "Training Mode"), Qt::LeftButton);

    // Searches all descendants by text; if several buttons match, the last one wins.
    QPushButton* clear = nullptr;
    for (QPushButton* button : window.findChildren<QPushButton*>())
        if (button->text() == "Clear files")
            clear = button;
    QVERIFY(clear);
    // click() emits clicked without mouse events, so the button only has to be enabled, not
    // visible.
    clear->click();
    QCOMPARE(testing->getSelectedAudioFilePath(), QString());

    // The dialog is replaced by a function that returns the second file, so the import runs
    // without user input.
    training->setFileDialog([second](QWidget*, const QString&, const QString&, const QString&) {
        return QStringList{second};
    });
    QPushButton* import = nullptr;
    for (QPushButton* button : window.findChildren<QPushButton*>())
        if (button->text() == "Import file")
            import = button;
    QVERIFY(import);
    import->click();
    // The imported file reaches the test screen without the test mode being opened again.
    QCOMPARE(testing->getSelectedAudioFilePath(), second);
}

void TestWindow::relaysTrainingSettingsToTestScreen()
{
    Window window;
    auto* training = window.findChild<TrainingWindow*>();
    auto* testing = window.findChild<TestingWindow*>();

    // Before any training input: the training screen's own first settings.
    QCOMPARE(testing->getGain(), 12);
    QCOMPARE(testing->getFrequency(), 10000);
    QCOMPARE(testing->getSelectedFilterType(), FilterType::HighShelf);
    QCOMPARE(testing->getSelectedAudioFilePath(), QString());

    // Gain first, then frequency.
    emit training->didChangeSliderValue(6, 2000);
    QCOMPARE(testing->getGain(), 6);
    QCOMPARE(testing->getFrequency(), 2000);
    emit training->didChangeSliderValue(-12, 250);
    QCOMPARE(testing->getGain(), -12);
    QCOMPARE(testing->getFrequency(), 250);

    emit training->didChangeAudioFilter(FilterType::LowShelf);
    QCOMPARE(testing->getSelectedFilterType(), FilterType::LowShelf);
    // Switching back shows that every emission is relayed, not only the first change.
    emit training->didChangeAudioFilter(FilterType::HighShelf);
    QCOMPARE(testing->getSelectedFilterType(), FilterType::HighShelf);

    // The path is passed on as it is, space included, with no check that the file exists.
    emit training->didChangeAudioFile("/music/take 2.wav");
    QCOMPARE(testing->getSelectedAudioFilePath(), QString("/music/take 2.wav"));
}

// The sliders themselves, not their signals: what the listener really does.
void TestWindow::testScreenFollowsTheTrainingSliders()
{
    Window window;
    auto* testing = window.findChild<TestingWindow*>();
    QSlider* gainSlider = nullptr;
    QSlider* frequencySlider = nullptr;
    // Sliders are told apart by range: the gain slider has minimum -20, the frequency slider
    // maximum 20000. A slider matching neither is skipped; if several match, the last wins.
    for (QSlider* slider : window.findChildren<QSlider*>()) {
        if (slider->minimum() == -20)
            gainSlider = slider;
        else if (slider->maximum() == 20000)
            frequencySlider = slider;
    }
    QVERIFY(gainSlider && frequencySlider);
    // Before anything is moved, the test screen already agrees with both sliders.
    QCOMPARE(testing->getGain(), gainSlider->value());
    QCOMPARE(testing->getFrequency(), frequencySlider->value());

    // setValue emits valueChanged only on a real change; -3 and 2500 differ from the start values
    // 12 and 10000, so both signals fire.
    gainSlider->setValue(-3);
    frequencySlider->setValue(2500);
    QCOMPARE(testing->getGain(), -3);
    QCOMPARE(testing->getFrequency(), 2500);
}

void TestWindow::testModeReloadsFilesOnEveryClick()
{
    Window window;
    auto* testing = window.findChild<TestingWindow*>();
    QPushButton* testButton = modeButton(window, "Test Mode");

    QTest::mouseClick(testButton, Qt::LeftButton);
    // The new database holds no files, so nothing is selected yet.
    QCOMPARE(testing->getSelectedAudioFilePath(), QString());

    // Written behind the window's back: only a reload can show it.
    sqlite("INSERT INTO audio_samples (file_name, path) VALUES ('a.wav', '/music/a.wav');");
    // The second click lands on the button of the page already shown, and it still reloads.
    QTest::mouseClick(testButton, Qt::LeftButton);
    QCOMPARE(testing->getSelectedAudioFilePath(), QString("/music/a.wav"));
}

void TestWindow::statisticsReloadsSessionsOnEveryClick()
{
    Window window;
    QPushButton* statisticsButton = modeButton(window, "Statistics");
    // The row is written after the window was built, so only the click's reload can list it.
    sqlite("INSERT INTO test_sessions (sample_id, max_trials, start_time) VALUES (1, 5, '2024-03-01T10:00:00.000');");

    QTest::mouseClick(statisticsButton, Qt::LeftButton);
    QCOMPARE(sessionTitles(window), QStringList({"Session: #1"}));

    sqlite("INSERT INTO test_sessions (sample_id, max_trials, start_time) VALUES (1, 5, '2024-03-01T11:00:00.000');");
    QTest::mouseClick(statisticsButton, Qt::LeftButton);
    // The second session appears only after the second click.
    QCOMPARE(sessionTitles(window), QStringList({"Session: #1", "Session: #2"}));
}

void TestWindow::trainingModeReloadsNothing()
{
    Window window;
    auto* testing = window.findChild<TestingWindow*>();
    // The rows are written after construction, as in the two tests above.
    sqlite("INSERT INTO audio_samples (file_name, path) VALUES ('a.wav', '/music/a.wav');"
           "INSERT INTO test_sessions (sample_id, max_trials, start_time) VALUES (1, 5, '2024-03-01T10:00:00.000');");

    // The training button is already current. Clicking it neither reloads the test screen's files
    // nor the statistics sessions.
    QTest::mouseClick(modeButton(window, "Training Mode"), Qt::LeftButton);
    QCOMPARE(pages(window)->currentIndex(), 0);
    QCOMPARE(testing->getSelectedAudioFilePath(), QString());
    QCOMPARE(sessionTitles(window), QStringList());
}

void TestWindow::opensDespiteDatabaseFault_data()
{
    QTest::addColumn<DatabaseFault>("fault");
    // Whether the window is expected to log "Failed to set up the database."; a read-only file
    // still opens and reads, so setup does not fail.
    QTest::addColumn<bool>("setupFails");

    QTest::newRow("working directory not writable") << DatabaseFault::UnwritableDirectory << true;
    QTest::newRow("file is not a database") << DatabaseFault::NotADatabase << true;
    QTest::newRow("read-only database") << DatabaseFault::ReadOnly << false;
}

void TestWindow::opensDespiteDatabaseFault()
{
    QFETCH(DatabaseFault, fault);
    QFETCH(bool, setupFails);

    // Each fault is prepared before the window exists, since the window opens the database as it
    // is built.
    switch (fault) {
    case DatabaseFault::UnwritableDirectory:
        // ignoreMessage both silences an expected warning and fails the test if that warning never
        // comes, so each fault must produce exactly these messages.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Error opening database: "));
        QTest::ignoreMessage(QtWarningMsg, "Error: Unable to open database.");
        break;
    case DatabaseFault::NotADatabase: {
        QFile file("audio_testing.db");
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A file of 4096 identical bytes lacks SQLite's header, so opening it reports "not a
        // database".
        file.write(QByteArray(4096, '\x5a'));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Database error: .*not a database"));
        break;
    }
    case DatabaseFault::ReadOnly: {
        // A stored file that really loads: the training screen opens it at
        // start-up, and one that failed would stop the test with its error box.
        const QString wav = QFileInfo("a.wav").absoluteFilePath();
        QVERIFY(TestWav::write(wav, std::vector<std::vector<float>>{{0.1f, 0.2f}, {0.1f, 0.2f}}));
        // The full schema, index included, so the window can read the session without creating
        // anything.
        sqlite("CREATE TABLE audio_samples (sample_id INTEGER PRIMARY KEY, file_name VARCHAR(255), "
               "path VARCHAR(255), other_properties VARCHAR(255));"
               "CREATE TABLE test_sessions (session_id INTEGER PRIMARY KEY, sample_id INTEGER, max_trials INTEGER, "
               "start_time TIMESTAMP, end_time TIMESTAMP);"
               "CREATE TABLE trials (trial_id INTEGER PRIMARY KEY, session_id INTEGER, "
               "correct_response VARCHAR(255), user_response VARCHAR(255), response_time INTEGER);"
               "CREATE INDEX trials_by_session ON trials(session_id);"
               "INSERT INTO audio_samples (file_name, path) VALUES ('a.wav', '" + wav + "');"
               "INSERT INTO test_sessions (sample_id, max_trials, start_time) "
               "VALUES (1, 5, '2024-03-01T10:00:00.000');");
        // The file is made read-only first; the directory is made read-only below, for every
        // fault.
        QVERIFY(workingDirectory->makeFileReadOnly("audio_testing.db"));
        break;
    }
    }
    if (setupFails)
        QTest::ignoreMessage(QtWarningMsg, "Failed to set up the database.");
    // With the directory read-only, no file can be created next to the database either. In the
    // UnwritableDirectory case this keeps the database from existing at all.
    QVERIFY(workingDirectory->makeReadOnly());
    // The file's bytes before the window runs: empty when the file is missing. They are compared
    // at the end to prove the window wrote nothing.
    const QByteArray before = [] {
        QFile file("audio_testing.db");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    UnprivilegedScope unprivileged;
    // The test stops unless this scope reports itself effective, before any window is built under
    // it.
    QVERIFY(unprivileged.isEffective());
    {
        Window window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(pages(window)->currentIndex(), 0);

        // Every screen still opens; the readable one still lists its rows.
        QTest::mouseClick(modeButton(window, "Test Mode"), Qt::LeftButton);
        QCOMPARE(pages(window)->currentIndex(), 1);
        QTest::mouseClick(modeButton(window, "Statistics"), Qt::LeftButton);
        QCOMPARE(pages(window)->currentIndex(), 2);
        // Only the readable database still lists its stored session; the other faults leave the
        // list empty.
        QCOMPARE(sessionTitles(window), fault == DatabaseFault::ReadOnly ? QStringList{"Session: #1"} : QStringList());
        QTest::mouseClick(modeButton(window, "Training Mode"), Qt::LeftButton);
        QCOMPARE(pages(window)->currentIndex(), 0);
    }

    QFile after("audio_testing.db");
    // The unwritable directory must still hold no file; otherwise the file must be byte-for-byte
    // unchanged.
    if (fault == DatabaseFault::UnwritableDirectory) {
        QVERIFY(!after.exists());
    } else {
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), before);
    }
}

// QTEST_MAIN creates a full QApplication, which the widgets need.
QTEST_MAIN(TestWindow)
#include "tst_window.moc"
