// The test screen without an audio server: its layout and texts, the trial
// count, the file choice, the confirmation dialogs, the guards of play and
// answer, failed starts, and the random A/B assignment.
#include "testingscreen.h"

#include "db/audiofilelist.h"
#include "db/databaseschema.h"

#include <QtTest>
#include <QShortcut>
#include <QToolTip>

#include <cmath>

namespace {

// Error text for pressing play or answer before a session exists; several tests compare it whole,
// so it must match the screen's text exactly.
const QString notStarted = "Please start the session first";
// Only the start of the error is compared, because the loader's reason is appended after it.
const QString fileNotLoaded = "File not loaded. Please select a different file.";
// Confirmation question shown by Start Session, compared whole, including the newline that splits
// it into two lines.
const QString startQuestion = "The session will have the same filter parameter configugation as your last "
                              "training session.\nDo you want to start new testing session?";

// Two-sided exact binomial test for p = 0.5: the probability of an outcome
// at most as likely as k successes out of n.
double binomialPValue(int k, int n)
{
    // Works in log space: the three lgamma terms give the log of the binomial coefficient, which
    // for n = 2000 and i = 1000 is far beyond the range of a double, so exp is taken only of the
    // final small result. For n = 4, i = 2 this is log(6) + 4·log(0.5) = log(0.375).
    auto logPmf = [n](int i) {
        return std::lgamma(n + 1.0) - std::lgamma(i + 1.0) - std::lgamma(n - i + 1.0) + n * std::log(0.5);
    };
    // The observed outcome sets the cutoff: every outcome whose probability is no larger counts
    // toward the p-value.
    const double observed = logPmf(k);
    double p = 0.0;
    for (int i = 0; i <= n; ++i) {
        // The 1e-9 slack keeps the mirror outcome n − k, equal to k in theory but possibly off by
        // rounding, on the same side as k. For n = 4, k = 0: only i = 0 and i = 4 (1/16 each)
        // qualify, so p = 0.125; for k = 2 every outcome qualifies and p = 1.
        if (logPmf(i) <= observed + 1e-9)
            p += std::exp(logPmf(i));
    }
    // At most 1, reached when k is the most likely outcome, n/2.
    return p;
}

} // namespace

// Drives a TestingScreen against a fresh SQLite file per test and a sound server name that cannot
// be reached, so no case here ever plays audio.
class TestTestingWindow : public QObject {
    Q_OBJECT
private slots:
    // Runs once before all tests, so the environment variable is in place before any screen starts
    // an engine.
    void initTestCase();
    // Runs before each test function and before each data row.
    void init();
    // Runs after each test and each data row, even a failed one.
    void cleanup();

    void showsTheControlsAndTexts();
    void placesXBetweenAAndB();
    void trialCountFollowsTheSpinBox();
    void thresholdProcedureSetsItsOwnTrialLimit();
    void playAndAnswerNeedASession_data();
    void playAndAnswerNeedASession();
    void keysPlayAndAnswerOnlyWhileShown_data();
    void keysPlayAndAnswerOnlyWhileShown();
    void startDialogAsksBeforeStarting_data();
    void startDialogAsksBeforeStarting();
    void startWithoutLoadableFileShowsFileNotLoaded_data();
    void startWithoutLoadableFileShowsFileNotLoaded();
    void startOnAFileNoLongerListedShowsWhy();
    void startWithoutDatabaseStaysIdleSilently();
    void failedEngineStartLeavesNoSession();
    void firstImportedFileIsSelected();
    void populateSelectsTheRelayedFile();
    void choosingAFileInTheComboBoxSelectsIt();
    void emptySampleDoesNotChangeTheSelection();
    void keepsTheRelayedSettings();
    void shuffleAssignsModifiedToAHalfTheTime();

private:
    QString writeWav(const QString& name);
    // Owned here so it outlives the screen, which is given only the raw pointer.
    std::unique_ptr<DatabaseManager> database;
    std::unique_ptr<TestingScreen> screen;
};

// Appending the process id keeps the name distinct between test runs happening at the same time.
void TestTestingWindow::initTestCase()
{
    // No server of this name exists, so every engine start fails.
    qputenv("JACK_DEFAULT_SERVER", "abxtest-absent-" + QByteArray::number(QCoreApplication::applicationPid()));
}

void TestTestingWindow::init()
{
    // Deleting the file first makes every test start with empty tables instead of rows left by the
    // previous test.
    QFile::remove("audio_testing.db");
    database = std::make_unique<DatabaseManager>("audio_testing.db");
    // The schema must exist before any screen reads the file list or a test counts rows in trials
    // or test_sessions.
    QVERIFY(DatabaseSchema(*database).setUp());
}

void TestTestingWindow::cleanup()
{
    // The screen goes first because it holds database.get(); destroying the manager first would
    // leave that pointer dangling.
    screen.reset();
    database.reset();
}

QString TestTestingWindow::writeWav(const QString& name)
{
    // Writes into the current directory and returns the absolute path, which is the form the tests
    // insert into the file list.
    const QString path = QDir::current().absoluteFilePath(name);
    writeNoiseWav(path);
    return path;
}

void TestTestingWindow::showsTheControlsAndTexts()
{
    screen = std::make_unique<TestingScreen>(database.get());
    QVERIFY(screen->labelStartingWith("Control Panel"));
    QVERIFY(screen->labelStartingWith("Control Panel")->font().underline());
    // Polled rather than compared once, so the status may be set after construction.
    QTRY_COMPARE(screen->statusText(), QString("Status: Ready"));
    QVERIFY(screen->button("Start Session"));
    QCOMPARE(screen->attemptText(), QString("Attempt 1/5"));
    QCOMPARE(screen->playingText(), QString("Currently Playing: None"));
    QVERIFY(screen->labelStartingWith("Select number of trials"));
    QVERIFY(screen->labelStartingWith("Select the audio file"));
    QVERIFY(screen->labelStartingWith("Which one of A or B do you think was X?"));

    QSpinBox* trials = screen->trialsSpinBox();
    // The trial spin box allows 5 to 100 and starts at the minimum, which is why the attempt label
    // begins as Attempt 1/5.
    QCOMPARE(trials->minimum(), 5);
    QCOMPARE(trials->maximum(), 100);
    QCOMPARE(trials->value(), 5);
    QCOMPARE(trials->size(), QSize(250, 30));
    QCOMPARE(screen->fileComboBox()->size(), QSize(250, 30));
    // Empty because init left the file list empty.
    QCOMPARE(screen->fileComboBox()->count(), 0);

    // Each button text paired with the single key expected on its shortcut.
    const QList<QPair<QString, QString>> keys{
        {"Play A", "A"}, {"Play X", "X"}, {"Play B", "B"}, {"X = A", "1"}, {"X = B", "2"}};
    for (const auto& [text, key] : keys) {
        QPushButton* button = screen->button(text);
        QVERIFY2(button, qPrintable(text));
        QCOMPARE(button->minimumWidth(), 100);
        QCOMPARE(button->maximumWidth(), 100);
        // A shortcut of its own, not the button's: that one would animate a
        // click and answer about 100 ms late.
        QCOMPARE(button->shortcut(), QKeySequence());
        // The shortcut must be a child of the button itself, found here by type.
        QShortcut* shortcut = button->findChild<QShortcut*>();
        QVERIFY2(shortcut, qPrintable(text));
        QCOMPARE(shortcut->key(), QKeySequence(key));
        QVERIFY2(button->toolTip().contains(key), qPrintable(button->toolTip()));
    }
}

void TestTestingWindow::placesXBetweenAAndB()
{
    screen = std::make_unique<TestingScreen>(database.get());
    // Shown at a fixed wide size, then exposure is awaited, so layout geometry is final before
    // positions and widths are read.
    screen->page->resize(1400, 500);
    screen->page->show();
    QVERIFY(QTest::qWaitForWindowExposed(screen->page.get()));
    // Maps each button's top-left corner into page coordinates, so buttons in different nested
    // layouts compare on one axis.
    auto x = [this](const QString& text) { return screen->button(text)->mapTo(screen->page.get(), QPoint()).x(); };
    QVERIFY(x("Play A") < x("Play X"));
    QVERIFY(x("Play X") < x("Play B"));
    QVERIFY(x("X = A") < x("X = B"));
    // Every control is wide enough for its text.
    for (QPushButton* button : screen->page->findChildren<QPushButton*>())
        QVERIFY2(button->width() >= button->fontMetrics().horizontalAdvance(button->text()), qPrintable(button->text()));
    // Labels are checked against their size hint, which also covers labels that wrap.
    for (QLabel* label : screen->page->findChildren<QLabel*>())
        QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
}

void TestTestingWindow::trialCountFollowsTheSpinBox()
{
    screen = std::make_unique<TestingScreen>(database.get());
    screen->trialsSpinBox()->setValue(12);
    QCOMPARE(screen->attemptText(), QString("Attempt 1/12"));
    // 200 is clamped by the spin box to its maximum of 100, and the attempt label follows the
    // clamped value.
    screen->trialsSpinBox()->setValue(200);
    QCOMPARE(screen->attemptText(), QString("Attempt 1/100"));
}

// A threshold session ends by itself: the trial count is not the user's
// choice then, and the attempt counts up to the staircase's limit.
void TestTestingWindow::thresholdProcedureSetsItsOwnTrialLimit()
{
    screen = std::make_unique<TestingScreen>(database.get());
    QComboBox* procedures = screen->procedureComboBox();
    QVERIFY(procedures);
    QCOMPARE(procedures->count(), 2);
    QCOMPARE(procedures->itemText(0), QString("Fixed gain"));
    QCOMPARE(procedures->itemText(1), QString("Find threshold"));
    QCOMPARE(procedures->currentText(), QString("Fixed gain"));
    QCOMPARE(procedures->size(), QSize(250, 30));
    QVERIFY(screen->labelStartingWith("Select the procedure"));
    // The file list is still the first combo box of the screen.
    QVERIFY(screen->fileComboBox() != procedures);

    // A non-default count is set first, so switching back can show that the user's value survived
    // the threshold mode.
    screen->trialsSpinBox()->setValue(12);
    screen->chooseProcedure("Find threshold");
    QVERIFY(!screen->trialsSpinBox()->isEnabled());
    QCOMPARE(screen->trialsSpinBox()->toolTip(),
             QString("A threshold session ends by itself after 8 reversals or 80 trials."));
    // The total matches the 80-trial limit named in the tooltip, not the spin box value of 12.
    QCOMPARE(screen->attemptText(), QString("Attempt 1/80"));

    screen->chooseProcedure("Fixed gain");
    QVERIFY(screen->trialsSpinBox()->isEnabled());
    QCOMPARE(screen->trialsSpinBox()->toolTip(), QString());
    QCOMPARE(screen->attemptText(), QString("Attempt 1/12"));
}

void TestTestingWindow::playAndAnswerNeedASession_data()
{
    // One row per play or answer button, so each one's guard is checked separately.
    QTest::addColumn<QString>("buttonText");
    for (const char* text : {"Play A", "Play X", "Play B", "X = A", "X = B"})
        QTest::newRow(text) << QString(text);
}

void TestTestingWindow::playAndAnswerNeedASession()
{
    QFETCH(QString, buttonText);
    screen = std::make_unique<TestingScreen>(database.get());
    screen->click(buttonText);

    // Exactly one box: the guard must show one error and do nothing else.
    QCOMPARE(screen->boxes.shown.size(), 1);
    const auto& box = screen->boxes.shown.first();
    QCOMPARE(box.title, QString("Error"));
    QCOMPARE(box.text, notStarted);
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons.size(), 1);
    QCOMPARE(box.buttons.first().standardButton, QMessageBox::Ok);
    QCOMPARE(screen->playingText(), QString("Currently Playing: None"));
    // No trial row may be written when an answer is refused.
    QCOMPARE(countRows("SELECT COUNT(*) FROM trials"), 0);
}

void TestTestingWindow::keysPlayAndAnswerOnlyWhileShown_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("A") << int(Qt::Key_A);
    QTest::newRow("X") << int(Qt::Key_X);
    QTest::newRow("B") << int(Qt::Key_B);
    QTest::newRow("1") << int(Qt::Key_1);
    QTest::newRow("2") << int(Qt::Key_2);
}

void TestTestingWindow::keysPlayAndAnswerOnlyWhileShown()
{
    QFETCH(int, key);
    screen = std::make_unique<TestingScreen>(database.get());
    // QShortcut's default context needs the page's window to be active, so the test waits for
    // activation rather than just showing it.
    screen->page->show();
    QApplication::setActiveWindow(screen->page.get());
    QVERIFY(QTest::qWaitForWindowActive(screen->page.get()));

    QTest::keyClick(screen->page.get(), Qt::Key(key));
    // Polled because the key press reaches the shortcut through the event loop.
    QTRY_COMPARE(screen->boxes.shown.size(), 1);
    QCOMPARE(screen->boxes.shown.first().text, notStarted);

    screen->page->hide();
    QTest::keyClick(screen->page.get(), Qt::Key(key));
    // The 300 ms wait gives any late handler time to show a box before the count is checked again.
    QTest::qWait(300);
    QCOMPARE(screen->boxes.shown.size(), 1);
}

void TestTestingWindow::startDialogAsksBeforeStarting_data()
{
    QTest::addColumn<QString>("answer");
    // Both rows decline, one through the Close button and one with an empty answer; neither may
    // start a session.
    QTest::newRow("Close") << QString("Close");
    QTest::newRow("dismissed") << QString();
}

void TestTestingWindow::startDialogAsksBeforeStarting()
{
    QFETCH(QString, answer);
    // A valid WAV is listed, so any refusal can come only from the confirmation answer.
    QVERIFY(AudioFileList(*database).insert(writeWav("noise.wav"), "noise.wav"));
    screen = std::make_unique<TestingScreen>(database.get());
    screen->boxes.answerWith({answer});
    screen->click("Start Session");

    QCOMPARE(screen->boxes.shown.size(), 1);
    const auto& box = screen->boxes.shown.first();
    QCOMPARE(box.title, QString("Confirmation"));
    QCOMPARE(box.text, startQuestion);
    QCOMPARE(box.buttons.size(), 2);
    QCOMPARE(box.buttons.at(0).text, QString("Start session"));
    QCOMPARE(box.buttons.at(0).role, QMessageBox::AcceptRole);
    // Start session is a custom button with an accept role, not a standard one.
    QCOMPARE(box.buttons.at(0).standardButton, QMessageBox::NoButton);
    QCOMPARE(box.buttons.at(1).text, QString("Close"));
    QCOMPARE(box.buttons.at(1).role, QMessageBox::RejectRole);
    QVERIFY(screen->isIdle());
    QCOMPARE(countRows("SELECT COUNT(*) FROM test_sessions"), 0);
}

void TestTestingWindow::startWithoutLoadableFileShowsFileNotLoaded_data()
{
    // The empty row imports nothing, so the screen has no file selected at all.
    QTest::addColumn<QByteArray>("fileContent"); // empty: no file imported
    QTest::newRow("no file imported") << QByteArray();
    QTest::newRow("not audio") << QByteArray("this is not a wave file");
}

void TestTestingWindow::startWithoutLoadableFileShowsFileNotLoaded()
{
    QFETCH(QByteArray, fileContent);
    // Only the non-empty row writes a file and lists it; its bytes are not a WAV, so loading it
    // fails.
    if (!fileContent.isEmpty()) {
        QFile file("broken.wav");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(fileContent);
        file.close();
        QVERIFY(AudioFileList(*database).insert(QFileInfo(file).absoluteFilePath(), "broken.wav"));
    }
    screen = std::make_unique<TestingScreen>(database.get());
    screen->startSession();

    // Box 0 is the confirmation that startSession answers; box 1 is the error.
    QCOMPARE(screen->boxes.shown.size(), 2);
    QCOMPARE(screen->boxes.shown.at(1).title, QString("Error"));
    // The loader's reason follows on a line of its own.
    QVERIFY2(screen->boxes.shown.at(1).text.startsWith(fileNotLoaded), qPrintable(screen->boxes.shown.at(1).text));
    QCOMPARE(screen->boxes.shown.at(1).icon, QMessageBox::Critical);
    QVERIFY(screen->isIdle());
    QCOMPARE(countRows("SELECT COUNT(*) FROM test_sessions"), 0);
}

// The file list was cleared behind the screen's back: its remembered path
// and id must not start a session.
void TestTestingWindow::startOnAFileNoLongerListedShowsWhy()
{
    QVERIFY(AudioFileList(*database).insert(writeWav("noise.wav"), "noise.wav"));
    screen = std::make_unique<TestingScreen>(database.get());
    // Construction already selected the only listed file, giving the screen a path to remember.
    QVERIFY(!screen->window.getSelectedAudioFilePath().isEmpty());
    // The list is cleared after construction, so the screen still holds the stale selection when
    // the session starts.
    QVERIFY(AudioFileList(*database).clear());
    screen->startSession();

    QCOMPARE(screen->boxes.shown.size(), 2);
    QCOMPARE(screen->boxes.shown.at(1).title, QString("Error"));
    QCOMPARE(screen->boxes.shown.at(1).text,
             QString("The selected file is no longer in the file list. Please select a different file."));
    QVERIFY(screen->isIdle());
    QCOMPARE(countRows("SELECT COUNT(*) FROM test_sessions"), 0);
    // A failed start on a vanished file also drops the selection and empties the combo box.
    QCOMPARE(screen->window.getSelectedAudioFilePath(), QString());
    QCOMPARE(screen->fileComboBox()->count(), 0);
}

void TestTestingWindow::startWithoutDatabaseStaysIdleSilently()
{
    QVERIFY(AudioFileList(*database).insert(writeWav("noise.wav"), "noise.wav"));
    screen = std::make_unique<TestingScreen>(database.get());
    // With no database the start gives up after the confirmation, with no error box and no state
    // signal.
    screen->window.setDatabaseManager(nullptr);
    QSignalSpy states(&screen->window, &TestingWindow::didChangeTestingSessionState);
    screen->startSession();

    QCOMPARE(screen->boxes.shown.size(), 1); // only the confirmation
    QVERIFY(screen->isIdle());
    QCOMPARE(states.size(), 0);
    QCOMPARE(countRows("SELECT COUNT(*) FROM test_sessions"), 0);
}

void TestTestingWindow::failedEngineStartLeavesNoSession()
{
    // A real WAV is listed so the file loads, and the failure can come only from the sound server
    // set up in initTestCase.
    QVERIFY(AudioFileList(*database).insert(writeWav("noise.wav"), "noise.wav"));
    screen = std::make_unique<TestingScreen>(database.get());
    QSignalSpy states(&screen->window, &TestingWindow::didChangeTestingSessionState);
    screen->startSession();

    QCOMPARE(screen->boxes.shown.size(), 2);
    const auto& error = screen->boxes.shown.at(1);
    QCOMPARE(error.title, QString("Error"));
    QCOMPARE(error.icon, QMessageBox::Critical);
    QVERIFY2(error.text.startsWith("The audio engine could not be started: "), qPrintable(error.text));
    // The message must carry a reason after the fixed prefix, not just the prefix.
    QVERIFY2(error.text.size() > QString("The audio engine could not be started: ").size(), "no reason given");
    QVERIFY2(screen->statusText().startsWith("Status: Error: "), qPrintable(screen->statusText()));
    QVERIFY(screen->isIdle());
    QCOMPARE(states.size(), 0);
    QCOMPARE(countRows("SELECT COUNT(*) FROM test_sessions"), 0);

    // Play and answer still know there is no session.
    screen->click("Play A");
    // last() is checked because the earlier boxes from the failed start are still recorded.
    QCOMPARE(screen->boxes.shown.last().text, notStarted);
}

void TestTestingWindow::firstImportedFileIsSelected()
{
    // These paths need not exist: listing and selecting never load the file.
    QVERIFY(AudioFileList(*database).insert("/audio/one.wav", "one.wav"));
    QVERIFY(AudioFileList(*database).insert("/audio/two.wav", "two.wav"));
    screen = std::make_unique<TestingScreen>(database.get());
    QCOMPARE(screen->fileComboBox()->count(), 2);
    QCOMPARE(screen->fileComboBox()->itemText(0), QString("one.wav"));
    QCOMPARE(screen->fileComboBox()->itemText(1), QString("two.wav"));
    QCOMPARE(screen->window.getSelectedAudioFilePath(), QString("/audio/one.wav"));
}

void TestTestingWindow::populateSelectsTheRelayedFile()
{
    QVERIFY(AudioFileList(*database).insert("/audio/one.wav", "one.wav"));
    QVERIFY(AudioFileList(*database).insert("/audio/two.wav", "two.wav"));
    screen = std::make_unique<TestingScreen>(database.get());
    // A path relayed from elsewhere must survive a repopulation of the combo box, which then
    // points at that path's row, index 1.
    screen->window.updateSelectedAudioFile("/audio/two.wav");
    QCOMPARE(screen->window.getSelectedAudioFilePath(), QString("/audio/two.wav"));
    screen->window.populateAudioFiles();
    QCOMPARE(screen->fileComboBox()->currentIndex(), 1);
    QCOMPARE(screen->fileComboBox()->currentText(), QString("two.wav"));
    QCOMPARE(screen->window.getSelectedAudioFilePath(), QString("/audio/two.wav"));
}

void TestTestingWindow::choosingAFileInTheComboBoxSelectsIt()
{
    QVERIFY(AudioFileList(*database).insert("/audio/one.wav", "one.wav"));
    QVERIFY(AudioFileList(*database).insert("/audio/two.wav", "two.wav"));
    screen = std::make_unique<TestingScreen>(database.get());
    QComboBox* files = screen->fileComboBox();
    files->setCurrentIndex(1);
    // setCurrentIndex alone does not emit activated, so the signal is emitted by hand as a user
    // choice would.
    emit files->activated(1);
    QCOMPARE(screen->window.getSelectedAudioFilePath(), QString("/audio/two.wav"));
    // Index 7 is outside the two-item list and must leave the selection unchanged.
    emit files->activated(7);
    QCOMPARE(screen->window.getSelectedAudioFilePath(), QString("/audio/two.wav"));
}

void TestTestingWindow::emptySampleDoesNotChangeTheSelection()
{
    screen = std::make_unique<TestingScreen>(database.get());
    screen->window.didSelectAudioFile(AudioSample{3, "three.wav", "/audio/three.wav"});
    QCOMPARE(screen->window.getSelectedAudioFilePath(), QString("/audio/three.wav"));
    // A sample with an empty path is ignored, even though its id and name differ.
    screen->window.didSelectAudioFile(AudioSample{4, "four.wav", QString()});
    QCOMPARE(screen->window.getSelectedAudioFilePath(), QString("/audio/three.wav"));
}

void TestTestingWindow::keepsTheRelayedSettings()
{
    screen = std::make_unique<TestingScreen>(database.get());
    // Defaults before anything is relayed: 6 gain, 8000 frequency, high shelf.
    QCOMPARE(screen->window.getGain(), 6);
    QCOMPARE(screen->window.getFrequency(), 8000);
    QCOMPARE(screen->window.getSelectedFilterType(), FilterType::HighShelf);
    // A negative gain is stored as given.
    screen->window.updateFilterParameters(-9, 250);
    screen->window.updateSelectedFilterType(FilterType::LowShelf);
    QCOMPARE(screen->window.getGain(), -9);
    QCOMPARE(screen->window.getFrequency(), 250);
    QCOMPARE(screen->window.getSelectedFilterType(), FilterType::LowShelf);
}

void TestTestingWindow::shuffleAssignsModifiedToAHalfTheTime()
{
    // The screen's sessions draw with the flow's own coin.
    AbxSessionFlow flow;
    // With 2000 draws the standard deviation of the count is about 22.4, so a p-value above 0.001
    // accepts roughly 927 to 1073 A-modified outcomes.
    const int shuffles = 2000;
    int aModified = 0;
    for (int i = 0; i < shuffles; ++i) {
        // Each one-trial start draws a new assignment of the tracks.
        flow.start(1);
        // Every draw must give A and B different tracks, so one of them is always the modified
        // one.
        QVERIFY(flow.trackOfA() != flow.trackOfB());
        if (flow.trackOfA() == TrackType::Modified)
            ++aModified;
    }
    const double p = binomialPValue(aModified, shuffles);
    QVERIFY2(p > 0.001, qPrintable(QString("A modified %1 of %2 times, p = %3").arg(aModified).arg(shuffles).arg(p)));
}

QTEST_MAIN(TestTestingWindow)
#include "tst_testingwindow.moc"
