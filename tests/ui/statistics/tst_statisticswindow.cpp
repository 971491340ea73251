/*
 * Drives the statistics screen against a scratch database. Sessions are written with
 * SessionDatabaseWriter, and the page is built by a ScriptedStatisticsWindow whose export dialogs
 * return preset answers and whose message boxes go to a MessageBoxAnswerer. populateSessions then
 * fills the summary, session list, confusion matrix, binomial charts, verdict, settings line and
 * staircase chart, which the tests read back after clicking list entries and buttons. Exported CSV
 * files are parsed by Python's csv module. init gives each test a fresh database, and cleanup
 * destroys the page before the window and the window before the database.
 */
#include "db/databasesessionstore.h"
#include "messageboxanswerer.h"
#include "scratchdatabase.h"
#include "sessiondatabasewriter.h"
#include "sessionlistuser.h"
#include "unprivilegedscope.h"
#include "ui/statistics/binomialgraph.h"
#include "ui/statistics/inversebinomialgraph.h"
#include "ui/statistics/staircasechart.h"
#include "session/staircase.h"
#include "session/thresholdverdict.h"
#include "ui/statistics/statisticssummarywidget.h"
#include "ui/statistics/statisticswindow.h"

#include <QAbstractSeries>
#include <QBarSeries>
#include <QXYSeries>
#include <QBarSet>
#include <QChart>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListView>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {
// One trial as stored: the correct answer, the given answer and the response time in milliseconds.
// A trial counts as right when the two answers match.
struct Trial {
    QString correct;
    QString answer;
    int milliseconds;
};

// Everything record needs to write one session, and everything expectedRows needs to predict its
// export rows.
struct RecordedSession {
    QString fileName; // empty: the session's file row is gone
    // Planned trials, which feed the average trials per session, not the number actually recorded:
    // 8+8+10+5+6 = 37 over 5 sessions gives 7.4.
    int maxTrials;
    QString start;
    QString end; // empty: never stopped
    // Whole seconds between start and end, as the list and export are expected to show them, with
    // the fraction dropped: a span of 3725.999 s is 3725. It is 0 for a session never stopped.
    int duration;
    QList<Trial> trials;
};

// Count copies of one trial, so sessions can be built by concatenating runs.
QList<Trial> repeated(int count, const Trial& trial)
{
    return QList<Trial>(count, trial);
}

// Five sessions: 7 of 8, 5 of 8, an unfinished one stopped after 3 of 10,
// one without trials, and one whose audio file row was deleted.
QList<RecordedSession> recordedSessions()
{
    // Counted with correct answer then given answer. Session 1 is 4 AA, 3 BB, 1 AB, so 7 right;
    // session 2 is 2 AA, 1 AB, 2 BA, 3 BB, so 5 right. Session 3 is 2 right of 3 over 1509 ms, and
    // session 5 is 6 BB, all right, stored against the file row that record deletes.
    return {
        {"tone.wav", 8, "2026-01-05T10:00:00.000", "2026-01-05T10:02:05.250", 125,
         repeated(4, {"A", "A", 2000}) + repeated(3, {"B", "B", 2000}) + repeated(1, {"A", "B", 2000})},
        {"tone.wav", 8, "2026-01-05T11:00:00.000", "2026-01-05T12:02:05.999", 3725,
         repeated(2, {"A", "A", 2000}) + repeated(1, {"A", "B", 2000}) + repeated(2, {"B", "A", 2000})
             + repeated(3, {"B", "B", 2000})},
        {"noise.wav", 10, "2026-01-06T09:00:00.000", "", 0,
         {{"A", "A", 999}, {"B", "B", 10}, {"B", "A", 500}}},
        {"tone.wav", 5, "2026-01-06T09:30:00.000", "2026-01-06T09:31:00.000", 60, {}},
        {"", 6, "2026-01-07T08:00:00.000", "2026-01-07T08:00:30.000", 30, repeated(6, {"B", "B", 4000})},
    };
}

// Writes the sessions into the database file with their fixed timestamps, so
// that durations are known, then deletes the row of the file "gone.wav".
bool record(const QString& databasePath, const QList<RecordedSession>& sessions)
{
    // The database is fresh, so sessions get ids 1 to n and trials get consecutive ids in the
    // order written. expectedRows and the trial_gains inserts assume these ids.
    SessionDatabaseWriter writer(databasePath);
    const int tone = writer.addAudioFile("/data/tone.wav", "tone.wav");
    const int noise = writer.addAudioFile("/data/noise.wav", "noise.wav");
    const int gone = writer.addAudioFile("/data/gone.wav", "gone.wav");
    for (const RecordedSession& session : sessions) {
        // Any name other than the two real files, including the empty one, maps to the gone.wav
        // row.
        const int sampleId = session.fileName == "tone.wav" ? tone : session.fileName == "noise.wav" ? noise : gone;
        const int id = writer.addSession(sampleId, session.maxTrials, session.start, session.end);
        for (const Trial& trial : session.trials)
            writer.addTrial(id, trial.correct, trial.answer, trial.milliseconds);
    }
    // The session rows keep pointing at the removed sample_id, which gives a session whose file
    // row is gone.
    writer.execute(QString("DELETE FROM audio_samples WHERE sample_id = %1").arg(gone));
    // False when the commit fails; callers wrap record in QVERIFY.
    return writer.commit();
}

// What an export of the given sessions must hold, one row per trial, in
// trial order, as text fields.
QList<QStringList> expectedRows(const QList<RecordedSession>& sessions, int onlySessionId = 0)
{
    QList<QStringList> rows;
    // Trial ids advance for every trial, including those of skipped sessions, so they stay equal
    // to the database's ids. Session 3's trials are 17 to 19 even when only session 3 is exported.
    int trialId = 0;
    for (int i = 0; i < sessions.size(); ++i) {
        const RecordedSession& session = sessions.at(i);
        const int sessionId = i + 1;
        // Nine recorded fields plus 14 empty settings columns give one row per trial that matches
        // the 23 columns of csvHeader.
        for (const Trial& trial : session.trials) {
            ++trialId;
            // Sessions without a file row never reach the export. With onlySessionId set, only
            // that session's trials are kept; 0 keeps all sessions.
            if (session.fileName.isEmpty() || (onlySessionId != 0 && onlySessionId != sessionId))
                continue;
            // Recorded without settings: their columns stay empty.
            rows.append(QStringList{QString::number(sessionId), session.start, session.end, session.fileName,
                                    QString::number(session.duration), QString::number(trialId), trial.correct,
                                    trial.answer, QString::number(trial.milliseconds)}
                        + QStringList(14, QString()));
        }
    }
    return rows;
}

// The export has no defined row order: compare in trial order.
QList<QStringList> byTrialId(QList<QStringList> rows)
{
    // Column 5 is TrialId. Comparing it as a number keeps 10 after 9, which a text sort would not.
    std::sort(rows.begin(), rows.end(),
              [](const QStringList& a, const QStringList& b) { return a.at(5).toInt() < b.at(5).toInt(); });
    return rows;
}

// Exact header expected on the first line. The first nine columns are the ones expectedRows fills,
// and the other 14 stay empty for sessions recorded without settings.
const QStringList csvHeader = {"SessionId", "SessionStartDate", "SessionEndDate", "SampleFileName",
                               "SessionDuration", "TrialId", "CorrectResponse", "UserResponse",
                               "ResponseTime", "FilterType", "GainDb", "FrequencyHz", "VolumePercent",
                               "ServerSampleRate", "FileSha256", "FileSampleRate", "FileChannels", "FileFrames",
                               "UnheardAnswers", "Procedure", "ThresholdDb", "ThresholdSd", "TrialGainDb"};

// Reads a CSV file with Python's csv module, independent of our writer.
QList<QStringList> readCsv(const QString& path)
{
    // Runs python3 as a separate process. strict=True makes malformed quoting raise an error, so a
    // broken file gives a non-zero exit code.
    QProcess python;
    python.start("python3", {"-c",
                             "import csv, json, sys\n"
                             "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                             "    print(json.dumps(list(csv.reader(f, strict=True))))\n",
                             path});
    // A missing python3, a timeout after 30 s or a parse error all return an empty list, which
    // then fails each caller's check on the header row.
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        qWarning() << "python3 failed:" << python.readAllStandardError();
        return {};
    }
    QList<QStringList> rows;
    // The script prints the rows as one JSON array of string arrays, which are turned back into
    // QStringLists here.
    for (const QJsonValue& row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        QStringList fields;
        for (const QJsonValue& field : row.toArray())
            fields.append(field.toString());
        rows.append(fields);
    }
    return rows;
}

// The export dialogs answer from a script and record what they were asked.
class ScriptedStatisticsWindow : public StatisticsWindow {
public:
    using StatisticsWindow::StatisticsWindow;

    // Returned by the directory dialog. An empty string acts as cancel, as the cancelling tests
    // expect.
    QString directoryAnswer;
    // Returned by the save dialog. Empty also cancels, so nothing is written.
    QString fileAnswer;
    // Counts directory dialogs, which shows whether an export started at all.
    int directoryQuestions = 0;
    // Default path the window proposes in each save dialog, such as the directory plus
    // TestingSessions_3.csv for session 3.
    QStringList proposedFiles;

protected:
    // Counts the question before answering, so a cancelled answer still shows that the dialog was
    // reached.
    QString askForExportDirectory() override
    {
        ++directoryQuestions;
        return directoryAnswer;
    }
    // Records the proposal even when the answer is empty, so tests can check the default name of a
    // cancelled export.
    QString askForExportFile(const QString& proposedFilePath) override
    {
        proposedFiles.append(proposedFilePath);
        return fileAnswer;
    }
};

// Used in the expected texts of the confusion matrix cells.
const QChar alpha(0x237A);
const QChar beta(0x03B2);
} // namespace

// Holds the database, window and page for one test at a time; the helpers read the page's widgets
// by type, text or object name.
class TestStatisticsWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<ScratchDatabase> db;
    // The screen's host object; the page it creates is owned separately by page.
    std::unique_ptr<ScriptedStatisticsWindow> window;
    // Made by createWidget and held here; cleanup resets it before window.
    std::unique_ptr<QWidget> page;
    // Collects every message box the window would show, with its title, icon, buttons and text,
    // instead of showing it.
    MessageBoxAnswerer boxes;

    // Sets the message box runner and database manager before any populateSessions call. The page
    // is shown and exposed because the geometry and visibility checks need a mapped window.
    bool openScreen()
    {
        window = std::make_unique<ScriptedStatisticsWindow>(nullptr);
        page.reset(window->createWidget());
        window->setMessageBoxRunner(boxes.runner());
        window->setDatabaseManager(&db->manager());
        page->show();
        return QTest::qWaitForWindowExposed(page.get());
    }
    // The :: selects the free record function, which this member would otherwise hide.
    bool record(const QList<RecordedSession>& sessions) { return ::record(db->path(), sessions); }
    // Records the sessions, then shows the screen as the main window does.
    bool showSessions(const QList<RecordedSession>& sessions)
    {
        // Records before opening, so the window reads the complete database on its first populate.
        if (!record(sessions) || !openScreen())
            return false;
        window->populateSessions();
        return true;
    }

    QStringList summaryValues() const
    {
        // Value labels sit at odd indices, following the summary widget's title-then-value
        // creation order.
        const QList<QLabel*> labels = page->findChild<StatisticsSummaryWidget*>()->findChildren<QLabel*>();
        return {labels.at(1)->text(), labels.at(3)->text(), labels.at(5)->text(), labels.at(7)->text()};
    }
    // A new SessionListUser over the page on each call.
    SessionListUser sessionList() const { return SessionListUser(page.get()); }
    QStringList matrixTexts() const
    {
        // Read row by row with the correct answer as row and the given answer as column. In
        // session 1, (0,0) is the 4 AA trials and (0,1) the 1 AB trial.
        QTableWidget* table = page->findChild<QTableWidget*>();
        return {table->item(0, 0)->text(), table->item(0, 1)->text(), table->item(1, 0)->text(),
                table->item(1, 1)->text()};
    }
    // Found by object name, so both labels must carry these names.
    QString verdict() const { return page->findChild<QLabel*>("verdictLabel")->text(); }
    QString settingsLine() const { return page->findChild<QLabel*>("settingsLabel")->text(); }
    template <typename Graph>
    QList<double> bars() const
    {
        QList<double> values;
        // Each bar set holds one value at index 0. An n-trial session has n + 1 sets, one for each
        // count of right answers from 0 to n.
        QChart* chart = page->findChild<Graph*>()->chart();
        for (QAbstractSeries* series : chart->series())
            for (QBarSet* set : qobject_cast<QBarSeries*>(series)->barSets())
                values.append(set->at(0));
        return values;
    }
    QPushButton* button(const QString& text) const
    {
        // First button with exactly this text, or null, which the callers check.
        for (QPushButton* b : page->findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }

private slots:
    void init()
    {
        // A new scratch database for every test, so no test sees another's sessions.
        db = std::make_unique<ScratchDatabase>();
        QVERIFY(db->isValid());
    }
    void cleanup()
    {
        // Page before window and window before database, so nothing outlives what it uses; the
        // captured boxes are cleared for the next test.
        page.reset();
        window.reset();
        db.reset();
        boxes.shown.clear();
    }

    void layoutTextsAndSizes()
    {
        // Fixed sizes for buttons, charts and matrix are checked first. Then placement: the lower
        // chart is at least 20 px under the upper one, the matrix at least 40 px right of the
        // charts, and the verdict under the matrix.
        QVERIFY(openScreen());
        for (const QString text : {"Export Selected Session Data", "Export All Session Data"}) {
            QPushButton* b = button(text);
            QVERIFY2(b, qPrintable(text));
            QCOMPARE(b->styleSheet(), QString("color: #FFFFFF; padding: 4px"));
            QCOMPARE(b->width(), 250);
            QCOMPARE(b->maximumWidth(), 250);
        }
        QCOMPARE(page->findChild<BinomialGraph*>()->size(), QSize(650, 300));
        QCOMPARE(page->findChild<InverseBinomialGraph*>()->size(), QSize(650, 300));
        QWidget* matrix = page->findChild<QTableWidget*>()->parentWidget();
        QCOMPARE(matrix->size(), QSize(600, 450));
        QLabel* matrixTitle = nullptr;
        for (QLabel* label : page->findChildren<QLabel*>())
            if (label->text() == "Confusion Matrix of the Session")
                matrixTitle = label;
        QVERIFY(matrixTitle);
        QCOMPARE(matrixTitle->styleSheet(), QString("color: white; font-size: 12pt"));

        // Charts one above the other, left of the matrix; the verdict under it.
        QWidget* upper = page->findChild<BinomialGraph*>();
        QWidget* lower = page->findChild<InverseBinomialGraph*>();
        QVERIFY(lower->y() >= upper->y() + 300 + 20);
        QVERIFY(matrix->x() >= upper->x() + 650 + 40);
        QVERIFY(page->findChild<QLabel*>("verdictLabel")->y() >= matrix->y() + 450);

        // The page scrolls in a window smaller than its content instead of
        // forcing the window to grow.
        QVERIFY(page->minimumSizeHint().width() < 900);
        QVERIFY(page->minimumSizeHint().height() < 400);
        // With small minimum size hints the page accepts 1400 by 500 and keeps the charts and
        // matrix at their fixed sizes instead of shrinking them.
        page->resize(1400, 500);
        QTRY_COMPARE(page->size(), QSize(1400, 500));
        QCOMPARE(upper->size(), QSize(650, 300));
        QCOMPARE(matrix->size(), QSize(600, 450));
    }

    void emptyDatabaseShowsZerosAndSelectsNothing()
    {
        QVERIFY(openScreen());
        window->populateSessions();
        // An empty database still fills the summary with zeros. With no session selected,
        // exporting the selection asks no question at all.
        QCOMPARE(summaryValues(), (QStringList{"0", "0 s", "0 s", "0%"}));
        QCOMPARE(sessionList().entryCount(), 0);
        QCOMPARE(verdict(), QString());

        QTest::mouseClick(button("Export Selected Session Data"), Qt::LeftButton);
        QCOMPARE(window->directoryQuestions, 0);
    }

    void withoutDatabaseNothingHappens()
    {
        QVERIFY(openScreen());
        // With no database manager, every call returns early and the labels stay empty rather than
        // showing the zeros of an empty database.
        window->setDatabaseManager(nullptr);
        window->populateSessions();
        window->updateBinomialGraphWithSession(1);
        QTest::mouseClick(button("Export All Session Data"), Qt::LeftButton);
        QCOMPARE(window->directoryQuestions, 0);
        QCOMPARE(summaryValues(), (QStringList{"", "", "", ""}));
    }

    void showsAveragesListAndFirstSession()
    {
        QVERIFY(showSessions(recordedSessions()));

        // 37 planned trials over 5 sessions; 57.51 s over 25 trials;
        // 3940 s over 5 sessions; 20 of 25 correct.
        QCOMPARE(summaryValues(), (QStringList{"7.4", "2 s", "13 m 8 s", "80%"}));
        QCOMPARE(sessionList().lines(), (QStringList{"Session: #1", "Duration: 2 m 5 s", "Session: #2",
                                              "Duration: 1 hr 2 m 5 s", "Session: #3", "Duration: 0 s",
                                              "Session: #4", "Duration: 1 m 0 s", "Session: #5",
                                              "Duration: 30 s"}));
        QVERIFY(sessionList().isHighlighted(0));
        // Labels and the duration lines, without a colour of their own, still
        // read white on the window colour.
        QLabel* average = page->findChild<StatisticsSummaryWidget*>()->findChildren<QLabel*>().at(1);
        for (QWidget* widget : {static_cast<QWidget*>(average), static_cast<QWidget*>(sessionList().view())}) {
            widget->ensurePolished();
            QCOMPARE(widget->palette().color(QPalette::WindowText), QColor(Qt::white));
        }

        QCOMPARE(matrixTexts(), (QStringList{QString("4\nCorrect \n 1- ") + alpha,
                                             QString("1\nType II Error ") + beta,
                                             QString("0\nType I Error ") + alpha,
                                             QString("3\nCorrect \n 1 - ") + beta + " \n (power)"}));
        QCOMPARE(bars<BinomialGraph>().size(), 9);
        QCOMPARE(bars<InverseBinomialGraph>().size(), 9);
        // An 8-trial session has 9 bars. At 7 right, 8/256 is C(8,7)/2^8, and 9/256 adds the 1/256
        // of 8 right, which is also the p of 0.0352 in the verdict.
        QCOMPARE(bars<BinomialGraph>().at(7), 8.0 / 256);
        QCOMPARE(bars<InverseBinomialGraph>().at(7), 9.0 / 256);
        QCOMPARE(verdict(), QString("7 of 8 correct: p = 0.0352, unlikely to be guessing (p < 0.05 needs 7 of 8)"));
    }

    void clickingAnotherSessionShowsIt_data()
    {
        // entry is the 0-based list entry, so the session id is entry + 1. counts is the matrix
        // read row by row, and bars is the number of trials plus one. The p values are upper tail
        // sums: 5 of 8 is 93/256 = 0.363, 2 of 3 is 4/8 = 0.5, 6 of 6 is 1/64 = 0.0156.
        QTest::addColumn<int>("entry");
        QTest::addColumn<QStringList>("counts");
        QTest::addColumn<int>("bars");
        QTest::addColumn<QString>("verdict");
        QTest::newRow("5 of 8") << 1 << QStringList{"2", "1", "2", "3"} << 9
                                << "5 of 8 correct: p = 0.363, consistent with guessing (p < 0.05 needs 7 of 8)";
        QTest::newRow("unfinished") << 2 << QStringList{"1", "0", "1", "1"} << 4
                                    << "2 of 3 correct (stopped early): p = 0.5, consistent with guessing "
                                       "(p < 0.05 is out of reach with 3 trials)";
        // With no trials the verdict stays empty and a single bar remains.
        QTest::newRow("no trials") << 3 << QStringList{"0", "0", "0", "0"} << 1 << "";
        // The session whose file row is gone is still listed and shown; only the export leaves it
        // out.
        QTest::newRow("file row gone") << 4 << QStringList{"0", "0", "0", "6"} << 7
                                       << "6 of 6 correct: p = 0.0156, unlikely to be guessing "
                                          "(p < 0.05 needs 6 of 6)";
    }
    void clickingAnotherSessionShowsIt()
    {
        QFETCH(int, entry);
        QFETCH(QStringList, counts);
        QFETCH(int, bars);
        QFETCH(QString, verdict);
        QVERIFY(showSessions(recordedSessions()));

        sessionList().clickTitle(entry);
        const QStringList texts = matrixTexts();
        for (int cell = 0; cell < 4; ++cell)
            QCOMPARE(texts.at(cell).section('\n', 0, 0), counts.at(cell));
        QCOMPARE(this->bars<BinomialGraph>().size(), bars);
        QCOMPARE(this->bars<InverseBinomialGraph>().size(), bars);
        QCOMPARE(this->verdict(), verdict);

        // The export button now exports this session.
        window->directoryAnswer = "/nonexistent";
        QTest::mouseClick(button("Export Selected Session Data"), Qt::LeftButton);
        QCOMPARE(window->proposedFiles,
                 QStringList{QString("/nonexistent/TestingSessions_%1.csv").arg(entry + 1)});
    }

    void clickingADurationLineSelectsNothing()
    {
        QVERIFY(showSessions(recordedSessions()));
        const QStringList before = matrixTexts();

        // Clicking a duration line changes nothing: session 1, selected from the start, stays the
        // one shown and exported.
        sessionList().clickDuration(1);
        QCOMPARE(matrixTexts(), before);
        QCOMPARE(bars<BinomialGraph>().size(), 9);
        window->directoryAnswer = "/nonexistent";
        QTest::mouseClick(button("Export Selected Session Data"), Qt::LeftButton);
        QCOMPARE(window->proposedFiles, QStringList{"/nonexistent/TestingSessions_1.csv"});
    }

    void reshowingSelectsTheFirstSessionAgain()
    {
        QVERIFY(showSessions(recordedSessions()));
        sessionList().clickTitle(1);
        QVERIFY(verdict().startsWith("5 of 8"));

        // Adds a ninth trial, a right one, to session 1, which becomes 8 of 9 with 10 bars.
        // Repopulating goes back to the first session although session 2 was selected.
        QVERIFY(DatabaseSessionStore(&db->manager()).storeTrial(1, {"A", "A", 100, std::nullopt}));
        window->populateSessions();
        QVERIFY(sessionList().isHighlighted(0));
        QVERIFY(!sessionList().isHighlighted(1));
        QVERIFY(verdict().startsWith("8 of 9 correct"));
        QCOMPARE(bars<BinomialGraph>().size(), 10);
    }

    void exportsAllSessions()
    {
        const QList<RecordedSession> sessions = recordedSessions();
        QVERIFY(showSessions(sessions));
        QTemporaryDir directory;
        QVERIFY(directory.isValid());
        const QString target = directory.filePath("all.csv");
        window->directoryAnswer = directory.path();
        window->fileAnswer = target;

        QTest::mouseClick(button("Export All Session Data"), Qt::LeftButton);
        // Export all proposes TestingSessions.csv in the chosen directory. The file is written to
        // the save dialog's answer, not to the proposal.
        QCOMPARE(window->proposedFiles, QStringList{directory.filePath("TestingSessions.csv")});
        const QList<QStringList> rows = readCsv(target);
        QVERIFY(!rows.isEmpty());
        QCOMPARE(rows.first(), csvHeader);
        // Unfinished session 3: empty end date and duration 0; the sessions
        // without trials or without file row are left out.
        QCOMPARE(byTrialId(rows.mid(1)), expectedRows(sessions));
        // One header row plus 8, 8 and 3 trial rows.
        QCOMPARE(rows.size(), 1 + 8 + 8 + 3);
    }

    void exportsTheSelectedSession()
    {
        const QList<RecordedSession> sessions = recordedSessions();
        QVERIFY(showSessions(sessions));
        QTemporaryDir directory;
        window->directoryAnswer = directory.path();
        window->fileAnswer = directory.filePath("chosen.csv");

        // Entry 2 is session 3, the unfinished one, hence the proposal TestingSessions_3.csv.
        sessionList().clickTitle(2);
        QTest::mouseClick(button("Export Selected Session Data"), Qt::LeftButton);
        QCOMPARE(window->proposedFiles, QStringList{directory.filePath("TestingSessions_3.csv")});
        const QList<QStringList> rows = readCsv(window->fileAnswer);
        QCOMPARE(rows.value(0), csvHeader);
        QCOMPARE(byTrialId(rows.mid(1)), expectedRows(sessions, 3));
        // Column 2 is SessionEndDate and column 4 is SessionDuration.
        QCOMPARE(rows.at(1).at(2), QString());
        QCOMPARE(rows.at(1).at(4), QString("0"));
    }

    void exportOfSessionsWithoutTrialsHoldsOnlyTheHeader()
    {
        RecordedSession empty = recordedSessions().at(3);
        QVERIFY(showSessions({empty}));
        QTemporaryDir directory;
        window->directoryAnswer = directory.path();
        window->fileAnswer = directory.filePath("TestingSessions.csv");
        QTest::mouseClick(button("Export All Session Data"), Qt::LeftButton);
        QFile file(window->fileAnswer);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Byte-exact: no quoting around header fields, a single LF line end, and no data rows.
        QCOMPARE(file.readAll(), csvHeader.join(',').toUtf8() + "\n");
    }

    void exportReplacesAnExistingFile()
    {
        const QList<RecordedSession> sessions = recordedSessions();
        QVERIFY(showSessions(sessions));
        QTemporaryDir directory;
        const QString target = directory.filePath("TestingSessions_1.csv");
        {
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly));
            // 200 lines of older, longer content. Any of it left after the export would add rows
            // or break strict parsing.
            for (int line = 0; line < 200; ++line)
                old.write("stale,line,from,an,earlier,export,that,is,longer\n");
        }
        window->directoryAnswer = directory.path();
        window->fileAnswer = target;
        QTest::mouseClick(button("Export Selected Session Data"), Qt::LeftButton);
        const QList<QStringList> rows = readCsv(target);
        QCOMPARE(rows.value(0), csvHeader);
        QCOMPARE(byTrialId(rows.mid(1)), expectedRows(sessions, 1));
    }

    void cancellingEitherDialogWritesNothing_data()
    {
        QTest::addColumn<QString>("buttonText");
        QTest::addColumn<bool>("cancelDirectory");
        QTest::newRow("all, directory") << "Export All Session Data" << true;
        QTest::newRow("all, save") << "Export All Session Data" << false;
        QTest::newRow("selected, directory") << "Export Selected Session Data" << true;
        QTest::newRow("selected, save") << "Export Selected Session Data" << false;
    }
    void cancellingEitherDialogWritesNothing()
    {
        QFETCH(QString, buttonText);
        QFETCH(bool, cancelDirectory);
        QVERIFY(showSessions(recordedSessions()));
        QTemporaryDir directory;
        window->directoryAnswer = cancelDirectory ? QString() : directory.path();
        window->fileAnswer = QString();

        QTest::mouseClick(button(buttonText), Qt::LeftButton);
        // Both cases reach the directory dialog once. The directory stays empty, and no
        // default-named file appears in the working directory either.
        QCOMPARE(window->directoryQuestions, 1);
        // A cancelled directory dialog asks nothing further.
        QCOMPARE(window->proposedFiles.size(), cancelDirectory ? 0 : 1);
        QCOMPARE(QDir(directory.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
        QVERIFY(!QFile::exists("TestingSessions.csv"));
        QVERIFY(!QFile::exists("TestingSessions_1.csv"));
    }

    void settingsLineShowsWhatTheSessionPlayed()
    {
        // Settings exist only for session 2, written through the default connection after record
        // has committed.
        QVERIFY(record(recordedSessions()));
        QSqlQuery insert;
        QVERIFY(insert.exec("INSERT INTO session_settings (session_id, filter_type, gain_db, frequency_hz, "
                            "volume_percent, server_sample_rate, file_name, file_sha256, file_sample_rate, "
                            "file_channels, file_frames, unheard_answers) VALUES (2, 'low_shelf', -3, 200, 50, "
                            "48000, 'tone.wav', '3f9a1c0e77', 44100, 2, 44100, 1)"));
        QVERIFY(openScreen());
        window->populateSessions();
        // Session 1 is selected first and has no settings row.
        QCOMPARE(settingsLine(), QString("Settings not recorded"));
        sessionList().clickTitle(1);
        // The hash shows as its first eight characters and an ellipsis, the filter type as words,
        // and the one unheard answer as a count.
        QCOMPARE(settingsLine(), QString::fromUtf8("Low shelf -3 dB at 200 Hz · tone.wav (SHA-256 3f9a1c0e…) · "
                                                   "48000 Hz · volume 50 % · 1 answer before any play"));
        // Near the verdict, in the same column.
        QLabel* verdictLabel = page->findChild<QLabel*>("verdictLabel");
        QLabel* settingsLabel = page->findChild<QLabel*>("settingsLabel");
        QCOMPARE(settingsLabel->parentWidget(), verdictLabel->parentWidget());
        sessionList().clickTitle(0);
        QCOMPARE(settingsLine(), QString("Settings not recorded"));
    }

    void failedExportKeepsTheOldFileAndSaysWhy_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("read-only target") << "read-only";
        QTest::newRow("target is a directory") << "directory";
        QTest::newRow("failing query") << "query";
    }
    void failedExportKeepsTheOldFileAndSaysWhy()
    {
        QFETCH(QString, failure);
        QVERIFY(showSessions(recordedSessions()));
        QTemporaryDir directory;
        // The directory is open to owner and others, so only the file's own mode, its type or the
        // query can make the export fail.
        QVERIFY(QFile::setPermissions(directory.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                            | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                                            | QFileDevice::WriteOther | QFileDevice::ExeOther));
        const QByteArray previous = "SessionId,an,earlier,export\n1,2,3,4\n";
        const QString oldFile = directory.filePath("TestingSessions.csv");
        {
            QFile old(oldFile);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(previous);
        }
        // Read-only for everyone, so the read-only case cannot overwrite the file while the
        // unprivileged scope is in force.
        QVERIFY(QFile::setPermissions(oldFile, QFileDevice::ReadOwner | QFileDevice::ReadOther));
        QVERIFY(QDir(directory.path()).mkdir("folder"));
        window->directoryAnswer = directory.path();
        // The directory case answers with the empty subfolder as the target file.
        window->fileAnswer = failure == "directory" ? directory.filePath("folder") : oldFile;
        if (failure == "query") {
            // The query case makes the old file writable again and renames the trials table, so
            // the failure comes from the database. Its logged warning is declared as expected.
            QVERIFY(QFile::setPermissions(oldFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
            QSqlQuery rename;
            QVERIFY2(rename.exec("ALTER TABLE trials RENAME TO trials_gone"), qPrintable(rename.lastError().text()));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Database error: "));
        }

        {
            UnprivilegedScope unprivileged;
            // The permission cases only count if the scope takes effect; the query case fails
            // either way.
            QVERIFY(failure == "query" || unprivileged.isEffective());
            QTest::mouseClick(button("Export All Session Data"), Qt::LeftButton);
        }
        QFile old(oldFile);
        QVERIFY(old.open(QIODevice::ReadOnly));
        // Whatever failed, the old bytes are intact and the folder gained no file.
        QCOMPARE(old.readAll(), previous);
        QVERIFY(QDir(directory.filePath("folder")).isEmpty());
        // Exactly one critical Error box with only an OK button, naming the target path, and in
        // the query case also the trials table.
        QCOMPARE(boxes.shown.size(), 1);
        const auto& box = boxes.shown.first();
        QCOMPARE(box.title, QString("Error"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons.size(), 1);
        QCOMPARE(box.buttons.first().standardButton, QMessageBox::Ok);
        QVERIFY2(box.text.contains(window->fileAnswer), qPrintable(box.text));
        if (failure == "query")
            QVERIFY2(box.text.contains("trials"), qPrintable(box.text));
    }

    // A threshold session shows its gain track and threshold in place of the
    // binomial charts and the guessing verdict; a fixed one the usual view.
    void thresholdSessionShowsTheStaircase()
    {
        const QList<bool> answers = {true, true, true, false, true, true, true, false, false, true, true, true};
        // Gains are read before each answer, giving the gain each of the 12 trials was played at,
        // starting from -6.
        Staircase staircase(-6.0);
        QList<double> gains;
        for (bool correct : answers) {
            gains.append(staircase.currentGain());
            staircase.recordAnswer(correct);
        }
        // A valid estimate is needed, since it is stored as the session's threshold and compared
        // with the verdict below.
        const ThresholdEstimate estimate = staircase.estimate();
        QVERIFY(estimate.isValid());

        QList<Trial> trials;
        for (bool correct : answers)
            trials.append({"A", correct ? "A" : "B", 1500});
        RecordedSession threshold = {"tone.wav", 80, "2026-02-01T10:00:00.000", "2026-02-01T10:05:00.000", 300,
                                     trials};
        RecordedSession fixed = {"tone.wav", 8, "2026-02-02T10:00:00.000", "2026-02-02T10:05:00.000", 300,
                                 repeated(8, {"A", "A", 2000})};
        QVERIFY(record({threshold, fixed}));
        QSqlQuery insert;
        // Session 1's twelve trials have ids 1 to 12, so trial i + 1 gets gains[i]. With 17
        // significant digits each double is written without loss.
        for (int i = 0; i < gains.size(); ++i) {
            QVERIFY(insert.exec(QString("INSERT INTO trial_gains (trial_id, gain_db) VALUES (%1, %2)")
                                    .arg(i + 1)
                                    .arg(gains[i], 0, 'g', 17)));
        }
        // Session 1 is marked threshold with the staircase's own estimate, and session 2 is marked
        // fixed.
        QVERIFY(insert.exec(QString("INSERT INTO session_settings (session_id, filter_type, gain_db, frequency_hz, "
                                    "procedure, threshold_db, threshold_sd) "
                                    "VALUES (1, 'high_shelf', -6, 8000, 'threshold', %1, %2)")
                                .arg(estimate.threshold, 0, 'g', 17)
                                .arg(estimate.standardDeviation, 0, 'g', 17)));
        QVERIFY(insert.exec("INSERT INTO session_settings (session_id, filter_type, gain_db, frequency_hz, "
                            "procedure) VALUES (2, 'high_shelf', 6, 8000, 'fixed')"));
        QVERIFY(openScreen());
        window->populateSessions();

        StaircaseChart* chart = page->findChild<StaircaseChart*>();
        QVERIFY(chart);
        sessionList().clickTitle(0);
        // The expected verdict comes from ThresholdVerdict with the stored 8000 Hz, high shelf and
        // the trial count of 12.
        QCOMPARE(verdict(), ThresholdVerdict::describe(estimate, 8000, FilterType::HighShelf, answers.size()));
        QVERIFY(verdict().startsWith("Threshold "));
        QVERIFY(chart->isVisible());
        QVERIFY(!page->findChild<BinomialGraph*>()->isVisible());
        QVERIFY(!page->findChild<InverseBinomialGraph*>()->isVisible());
        // The gain line holds every trial's gain size.
        QList<double> plotted;
        const QList<QAbstractSeries*> series = chart->chart()->series();
        QVERIFY(!series.isEmpty());
        // The first series is the gain line. Its y values equal each trial's gain without sign, so
        // -6 plots as 6.
        for (const QPointF& point : qobject_cast<QXYSeries*>(series.first())->points())
            plotted.append(point.y());
        QList<double> sizes;
        for (double gain : gains)
            sizes.append(std::abs(gain));
        QCOMPARE(plotted, sizes);

        // Switching to the fixed session hides the staircase and shows the binomial charts again.
        sessionList().clickTitle(1);
        QVERIFY(verdict().startsWith("8 of 8 correct"));
        QVERIFY(!chart->isVisible());
        QVERIFY(page->findChild<BinomialGraph*>()->isVisible());
        QVERIFY(page->findChild<InverseBinomialGraph*>()->isVisible());
    }

    void perfectHundredIsNotRoundedToZero()
    {
        RecordedSession perfect = {"tone.wav", 100, "2026-02-01T10:00:00.000", "2026-02-01T10:20:00.000",
                                   1200, repeated(100, {"A", "A", 3000})};
        QVERIFY(showSessions({perfect}));
        // 100 of 100 gives p = 2^-100, about 7.89e-31, which must appear in exponent form rather
        // than as zero; the chart has 101 bars.
        QCOMPARE(verdict(),
                 QString("100 of 100 correct: p = 7.89e-31, unlikely to be guessing (p < 0.05 needs 59 of 100)"));
        QCOMPARE(bars<BinomialGraph>().size(), 101);
    }
};

QTEST_MAIN(TestStatisticsWindow)
#include "tst_statisticswindow.moc"
