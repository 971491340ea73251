/*
 * Tests the export queries that turn stored sessions into CSV rows, where each row is one trial
 * joined with its session, audio file, session settings and optional trial gain. Every slot starts
 * from a fresh scratch database built by init, with a.wav already in the file list. Data is
 * written through the real session store, so the queries read rows laid out as the application
 * writes them. The checks cover row order, the joins that drop sessions, empty end dates, missing
 * newer tables and how a failed query reports its error.
 */
#include "db/exportqueries.h"

#include "db/audiofilelist.h"
#include "db/databasemanager.h"
#include "db/databasesessionstore.h"

#include "scratchdatabase.h"
#include "sqlitecli.h"

#include <QRegularExpression>
#include <QtTest>

#include <memory>

namespace {

// Settings saved with every session these tests create; the 64-character hash and the -4.5 dB gain
// are compared field by field when the export reads them back.
SessionSettings lowShelfSettings()
{
    SessionSettings settings;
    settings.filterType = FilterType::LowShelf;
    settings.gainDb = -4.5;
    settings.frequencyHz = 250;
    settings.fileName = "a.wav";
    settings.fileSha256 = QString(64, 'a');
    return settings;
}

} // namespace

// The rows of a CSV export: one per trial, joined with its session, file,
// settings and gain.
class TestExportQueries : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rowsJoinSessionFileAndTrial();
    void sessionsWithoutTrialsOrFileAreLeftOut();
    void unstoppedSessionHasEmptyEndDate();
    void rowsCarryTheSettingsAndTrialGain();
    void fileWithoutTheNewerTablesExportsWithoutThem_data();
    void fileWithoutTheNewerTablesExportsWithoutThem();
    void failedQuerySaysWhy();

private:
    int addSession(int sampleId, const QList<int>& trialMilliseconds);
    void setTimes(int sessionId, const QString& start, const QString& end);

    // Recreated for every test by init and destroyed by cleanup; store and exports both work on
    // database's manager.
    std::unique_ptr<ScratchDatabase> database;
    std::unique_ptr<DatabaseSessionStore> store;
    std::unique_ptr<ExportQueries> exports;
};

void TestExportQueries::init()
{
    database = std::make_unique<ScratchDatabase>();
    QVERIFY(database->isValid());
    store = std::make_unique<DatabaseSessionStore>(&database->manager());
    exports = std::make_unique<ExportQueries>(database->manager());
    // Adds a.wav as the first file, so sample id 1 used by addSession names a file; without it the
    // file join would drop every session.
    QVERIFY(AudioFileList(database->manager()).insert("/music/a.wav", "a.wav"));
}

void TestExportQueries::cleanup()
{
    // Torn down in reverse order of creation, because store and exports both use database's
    // manager and must go before it.
    exports.reset();
    store.reset();
    database.reset();
}

// Each trial is answered "A" where X was "A".
int TestExportQueries::addSession(int sampleId, const QList<int>& trialMilliseconds)
{
    // A failed create gives -1, which no stored session has.
    const int sessionId = store->createSession(sampleId, 5, lowShelfSettings()).value_or(-1);
    for (int milliseconds : trialMilliseconds)
        store->storeTrial(sessionId, {"A", "A", milliseconds, std::nullopt});
    return sessionId;
}

void TestExportQueries::setTimes(int sessionId, const QString& start, const QString& end)
{
    // The first arg fills %1 and %2 with the times and the second fills %3 with the id; the times
    // are written verbatim, so the export must return them unchanged.
    QVERIFY(database->manager().exec(
        QString("UPDATE test_sessions SET start_time = '%1', end_time = '%2' WHERE session_id = %3")
            .arg(start, end)
            .arg(sessionId)));
}

void TestExportQueries::rowsJoinSessionFileAndTrial()
{
    // b.wav gets sample id 2, so the first session below names a different file than the second.
    QVERIFY(AudioFileList(database->manager()).insert("/music/b.wav", "b.wav"));
    const int first = store->createSession(2, 5, lowShelfSettings()).value_or(-1);
    QVERIFY(store->storeTrial(first, {"A", "B", 1234, std::nullopt}));
    QVERIFY(store->storeTrial(first, {"B", "B", 99, std::nullopt}));
    // Start and end are 123.5 seconds apart; the expected duration of 123 is whole seconds with
    // the half second dropped.
    setTimes(first, "2024-03-01T10:00:00.250", "2024-03-01T10:02:03.750");
    const int second = addSession(1, {5});

    // Three rows are expected: the first session's two trials in insertion order, then the one
    // trial of the second session.
    const QList<TestSessionData> all = exports->rowsOfAllSessions();
    QCOMPARE(all.size(), 3);
    const TestSessionData& row = all[0];
    QCOMPARE(row.sessionId, first);
    QCOMPARE(row.sessionStartDate, QString("2024-03-01T10:00:00.250"));
    QCOMPARE(row.sessionEndDate, QString("2024-03-01T10:02:03.750"));
    QCOMPARE(row.sampleFileName, QString("b.wav"));
    QCOMPARE(row.sessionDuration, 123);
    QCOMPARE(row.correctResponse, QString("A"));
    QCOMPARE(row.userResponse, QString("B"));
    QCOMPARE(row.responseTime, 1234);
    QCOMPARE(all[1].responseTime, 99);
    QVERIFY(all[0].trialId < all[1].trialId);
    QCOMPARE(all[2].sessionId, second);
    QCOMPARE(all[2].sampleFileName, QString("a.wav"));

    const QList<TestSessionData> one = exports->rowsOfSession(second);
    QCOMPARE(one.size(), 1);
    QCOMPARE(one[0].sessionId, second);
    QCOMPARE(one[0].trialId, all[2].trialId);
    // An id with no session gives an empty list, not an error.
    QVERIFY(exports->rowsOfSession(second + 1).isEmpty());
}

void TestExportQueries::sessionsWithoutTrialsOrFileAreLeftOut()
{
    // Only the session with a trial yields a row; a session with none is joined away rather than
    // exported as an empty row.
    const int withoutTrials = addSession(1, {});
    const int withTrials = addSession(1, {10});
    QCOMPARE(exports->rowsOfAllSessions().size(), 1);
    QVERIFY(exports->rowsOfSession(withoutTrials).isEmpty());

    // Clearing the file list orphans the session: still counted, not exported.
    QVERIFY(AudioFileList(database->manager()).clear());
    // Seeded with a value, so the check below proves that a successful query clears the error even
    // when it finds no rows.
    QString error = "stale";
    QVERIFY(exports->rowsOfAllSessions(&error).isEmpty());
    QCOMPARE(error, QString());
    QVERIFY(exports->rowsOfSession(withTrials).isEmpty());
}

void TestExportQueries::unstoppedSessionHasEmptyEndDate()
{
    const int sessionId = addSession(1, {10});

    const QList<TestSessionData> rows = exports->rowsOfSession(sessionId);
    QCOMPARE(rows.size(), 1);
    QVERIFY(!rows[0].sessionStartDate.isEmpty());
    QCOMPARE(rows[0].sessionEndDate, QString());
    QCOMPARE(rows[0].sessionDuration, 0);
}

void TestExportQueries::rowsCarryTheSettingsAndTrialGain()
{
    // 80 chosen trials; the two trials carry the gains that the export puts on each row, while the
    // fixed session stores no gain.
    const int threshold = store->createSession(1, 80, lowShelfSettings()).value_or(-1);
    QVERIFY(store->storeTrial(threshold, {"A", "A", 10, 6.0}));
    QVERIFY(store->storeTrial(threshold, {"A", "B", 10, 2.0}));
    const int fixed = addSession(1, {10});
    // A session from before settings were recorded.
    QVERIFY(database->manager().exec("INSERT INTO test_sessions (sample_id, max_trials) VALUES (1, 5)"));
    // The raw insert took the next id, fixed + 1, so this trial belongs to the session with no
    // settings row, which becomes row 3.
    QVERIFY(store->storeTrial(fixed + 1, {"B", "B", 10, std::nullopt}));

    const QList<TestSessionData> all = exports->rowsOfAllSessions();
    // Rows 0 and 1 belong to the threshold session, row 2 is the fixed session's gainless trial,
    // and row 3 is the trial of the session without settings.
    QCOMPARE(all.size(), 4);
    QCOMPARE(all[0].trialGainDb, std::optional<double>(6.0));
    QCOMPARE(all[1].trialGainDb, std::optional<double>(2.0));
    QVERIFY(!all[2].trialGainDb);
    for (int row : {0, 2}) {
        QVERIFY(all[row].settings);
        QCOMPARE(all[row].settings->filterType, FilterType::LowShelf);
        QCOMPARE(all[row].settings->gainDb, -4.5);
        QCOMPARE(all[row].settings->fileName, QString("a.wav"));
        QCOMPARE(all[row].settings->fileSha256, QString(64, 'a'));
    }
    QVERIFY(!all[3].settings);
    const QList<TestSessionData> one = exports->rowsOfSession(threshold);
    QCOMPARE(one.size(), 2);
    QCOMPARE(one[1].trialGainDb, std::optional<double>(2.0));
}

void TestExportQueries::fileWithoutTheNewerTablesExportsWithoutThem_data()
{
    // Each row names the tables dropped after the data was written; the export must still succeed,
    // with the dropped columns left empty.
    QTest::addColumn<QStringList>("dropped");
    QTest::newRow("without trial gains") << QStringList{"trial_gains"};
    QTest::newRow("without settings") << QStringList{"session_settings"};
    QTest::newRow("without both") << QStringList{"session_settings", "trial_gains"};
}

// An older file that could not take the newer tables (read-only) still
// exports what it holds.
void TestExportQueries::fileWithoutTheNewerTablesExportsWithoutThem()
{
    QFETCH(QStringList, dropped);
    // One trial with a gain of 3.0 dB, so each dropped table held data whose absence the row must
    // show.
    const int sessionId = store->createSession(1, 80, lowShelfSettings()).value_or(-1);
    QVERIFY(store->storeTrial(sessionId, {"A", "B", 700, 3.0}));
    for (const QString& table : dropped)
        QVERIFY(database->manager().exec("DROP TABLE " + table));

    QString error;
    const QList<TestSessionData> rows = exports->rowsOfAllSessions(&error);
    QCOMPARE(error, QString());
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].userResponse, QString("B"));
    QCOMPARE(rows[0].responseTime, 700);
    QCOMPARE(rows[0].sampleFileName, QString("a.wav"));
    // Settings and gain are present only when their table survived.
    QCOMPARE(rows[0].settings.has_value(), !dropped.contains("session_settings"));
    QCOMPARE(rows[0].trialGainDb.has_value(), !dropped.contains("trial_gains"));
}

void TestExportQueries::failedQuerySaysWhy()
{
    addSession(1, {10});
    // Seeded, so the first check proves that success clears an earlier error.
    QString error = "stale";
    QCOMPARE(exports->rowsOfAllSessions(&error).size(), 1);
    QCOMPARE(error, QString());

    bool ok = false;
    // With trials gone, both queries below fail at the database instead of returning rows.
    runSqlite3(database->path(), "DROP TABLE trials;", &ok);
    QVERIFY(ok);
    // Each failing query logs a warning that starts with Database error: and names the table; one
    // ignoreMessage is registered before each call because each call logs its own warning.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Database error: .*trials"));
    QVERIFY(exports->rowsOfAllSessions(&error).isEmpty());
    QVERIFY2(error.contains("trials"), qPrintable(error));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Database error: .*trials"));
    // The per-session query on the same broken database also returns no rows and leaves a
    // non-empty error.
    QVERIFY(exports->rowsOfSession(1, &error).isEmpty());
    QVERIFY(!error.isEmpty());
}

QTEST_GUILESS_MAIN(TestExportQueries)
#include "tst_exportqueries.moc"
