/*
 * Exercises DatabaseSessionStore on a fresh ScratchDatabase per test. It reads results back
 * through StatisticsQueries, AudioFileList and the sqlite3 tool, so stored values are checked both
 * by the application and as plain columns. The cases cover session ids and times, end times,
 * trials with and without a gain row, settings and later procedure options, outcomes, writes that
 * must succeed or fail together, the file-listing check, and a store with no database. init builds
 * the store on the scratch database's manager, and cleanup destroys them in reverse order.
 */
#include "db/databasesessionstore.h"

#include "db/audiofilelist.h"
#include "db/databasemanager.h"
#include "db/statisticsqueries.h"

#include "scratchdatabase.h"
#include "sqlitecli.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

namespace {

// Settings with every value filled for a fixed low-shelf session; fileFrames is above the 32-bit
// range to check that 64-bit frame counts come back intact.
SessionSettings lowShelfSettings()
{
    SessionSettings settings;
    settings.filterType = FilterType::LowShelf;
    settings.gainDb = -4.5;
    settings.frequencyHz = 250;
    settings.volumePercent = 50;
    settings.serverSampleRate = 48000;
    settings.fileName = "a.wav";
    settings.fileSha256 = QString(64, 'a');
    settings.fileSampleRate = 44100;
    settings.fileChannels = 2;
    settings.fileFrames = 123456789012;
    return settings;
}

// A trial without gainDb is a fixed-gain trial, which writes no trial_gains row.
SessionStore::Trial trial(const char* correct, const char* given, int milliseconds,
                          std::optional<double> gainDb = std::nullopt)
{
    return {correct, given, milliseconds, gainDb};
}

} // namespace

// A session as the session controller stores it: what it writes, as any
// other tool reads it back, and that writes that belong together are whole.
class TestDatabaseSessionStore : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void sessionsGetNewIdsAndTheirTimes();
    void endTimeOfUnknownSessionChangesNothing();
    void trialRoundTrip();
    void settingsRoundTrip();
    void refusedSettingsRowLeavesNoSession();
    void outcomeUpdatesOnlySessionsWithSettings();
    void trialWithGainStoresBothRows();
    void trialWithGainFailsWhole();
    void fileIsListedUnderItsIdAndPath_data();
    void fileIsListedUnderItsIdAndPath();
    void withoutDatabaseNothingIsStored();

private:
    QString sqlite(const QString& sql) const;

    std::unique_ptr<ScratchDatabase> database;
    std::unique_ptr<DatabaseSessionStore> store;
};

void TestDatabaseSessionStore::init()
{
    database = std::make_unique<ScratchDatabase>();
    QVERIFY(database->isValid());
    store = std::make_unique<DatabaseSessionStore>(&database->manager());
}

void TestDatabaseSessionStore::cleanup()
{
    // The store keeps a pointer to the scratch database's manager, so it is destroyed first.
    store.reset();
    database.reset();
}

QString TestDatabaseSessionStore::sqlite(const QString& sql) const
{
    bool ok = false;
    // Logs the tool's output on failure and returns it anyway, so the next comparison fails with
    // the message visible.
    const QString output = runSqlite3(database->path(), sql, &ok);
    if (!ok)
        qWarning().noquote() << "sqlite3 failed:" << output;
    return output;
}

void TestDatabaseSessionStore::sessionsGetNewIdsAndTheirTimes()
{
    const std::optional<int> sessionId = store->createSession(1, 10, lowShelfSettings());
    QVERIFY(sessionId && *sessionId > 0);
    // Ids are handed out in order, the next exactly one higher.
    QCOMPARE(store->createSession(1, 20, lowShelfSettings()), std::optional<int>(*sessionId + 1));
    QVERIFY(store->storeEndTime(*sessionId));

    const QList<TestingSession> sessions = StatisticsQueries(database->manager()).sessionsWithDuration();
    QCOMPARE(sessions.size(), 2);
    QCOMPARE(sessions[0].sessionId, *sessionId);
    QCOMPARE(sessions[0].sampleId, 1);
    QCOMPARE(sessions[0].maxTrials, 10);
    // The end time was stored just after the start, so the duration cannot be negative.
    QVERIFY(sessions[0].duration >= 0);
    QCOMPARE(sessions[1].maxTrials, 20);

    // Local time as ISO 8601 text with milliseconds and no zone, as any
    // other tool reading the file sees it.
    const QString stored =
        sqlite(QString("SELECT start_time, end_time FROM test_sessions WHERE session_id = %1;").arg(*sessionId));
    static const QRegularExpression isoWithMilliseconds(
        "^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}\\|\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}\n$");
    QVERIFY2(isoWithMilliseconds.match(stored).hasMatch(), qPrintable(stored));
    const QDateTime start = QDateTime::fromString(stored.section('|', 0, 0), Qt::ISODateWithMs);
    // Read back as local time, the stored start lies within a minute of now.
    QVERIFY(qAbs(start.secsTo(QDateTime::currentDateTime())) < 60);
}

void TestDatabaseSessionStore::endTimeOfUnknownSessionChangesNothing()
{
    // Updating the end time of a session that has no row still reports success and adds no
    // session.
    QVERIFY(store->storeEndTime(42));
    QCOMPARE(sqlite("SELECT count(*) FROM test_sessions;"), QString("0\n"));
}

void TestDatabaseSessionStore::trialRoundTrip()
{
    const int sessionId = store->createSession(1, 10, lowShelfSettings()).value_or(-1);
    QVERIFY(store->storeTrial(sessionId, trial("A", "B", 10)));

    const QList<SessionTrial> trials = StatisticsQueries(database->manager()).trialsOfSession(sessionId);
    QCOMPARE(trials.size(), 1);
    // The trial id comes from the database, so only its sign is checked.
    QVERIFY(trials[0].trialId > 0);
    QCOMPARE(trials[0].sessionId, sessionId);
    QCOMPARE(trials[0].responseTime, 10);
    QCOMPARE(trials[0].correctResponse, QString("A"));
    QCOMPARE(trials[0].userResponse, QString("B"));
    // A trial of a fixed gain has no gain row.
    QCOMPARE(sqlite("SELECT count(*) FROM trial_gains;"), QString("0\n"));
}

void TestDatabaseSessionStore::settingsRoundTrip()
{
    // A session from before settings were recorded.
    QVERIFY(database->manager().exec("INSERT INTO test_sessions (sample_id, max_trials) VALUES (1, 5)"));
    const int sessionId = store->createSession(1, 12, lowShelfSettings()).value_or(-1);
    // The hand-made row took id 1, so the new session gets 2; session 1 has no settings row and
    // reads as empty.
    QCOMPARE(sessionId, 2);
    StatisticsQueries statistics(database->manager());
    QVERIFY(!statistics.settingsOfSession(1));

    const std::optional<SessionSettings> read = statistics.settingsOfSession(sessionId);
    QVERIFY(read);
    QCOMPARE(read->filterType, FilterType::LowShelf);
    // Values come back as written, including the negative gain and the 64-bit frame count.
    QCOMPARE(read->gainDb, -4.5);
    QCOMPARE(read->frequencyHz, 250);
    QCOMPARE(read->volumePercent, 50);
    QCOMPARE(read->serverSampleRate, 48000);
    QCOMPARE(read->fileName, QString("a.wav"));
    QCOMPARE(read->fileSha256, QString(64, 'a'));
    QCOMPARE(read->fileFrames, 123456789012);
    // lowShelfSettings never sets the procedure, which reads back as "fixed" with every threshold
    // and loop option empty.
    QCOMPARE(read->procedure, QString("fixed"));
    QVERIFY(!read->thresholdDb && !read->loopStartFrame && !read->keepPosition && !read->loudnessMatchDb);
    QCOMPARE(read->unheardAnswers, 0);

    // Plain columns as any other tool reads them; later columns NULL.
    QCOMPARE(sqlite("SELECT session_id, filter_type, gain_db, frequency_hz, volume_percent, server_sample_rate, "
                    "file_name, file_sample_rate, file_channels, file_frames, procedure, threshold_db IS NULL, "
                    "loop_start_frame IS NULL, typeof(gain_db) FROM session_settings;"),
             QString("%1|low_shelf|-4.5|250|50|48000|a.wav|44100|2|123456789012|fixed|1|1|real\n").arg(sessionId));

    // The options of later procedures read back as written.
    SessionSettings threshold = lowShelfSettings();
    threshold.procedure = "threshold";
    threshold.thresholdDb = 1.25;
    threshold.loopStartFrame = 0;
    // Above the 32-bit range, like fileFrames.
    threshold.loopEndFrame = 4410000000;
    threshold.keepPosition = true;
    threshold.loudnessMatchDb = -0.75;
    const std::optional<SessionSettings> readThreshold =
        statistics.settingsOfSession(store->createSession(1, 80, threshold).value_or(-1));
    QVERIFY(readThreshold);
    QCOMPARE(readThreshold->procedure, QString("threshold"));
    QCOMPARE(readThreshold->thresholdDb, std::optional<double>(1.25));
    // Options that were not set stay empty rather than 0.
    QVERIFY(!readThreshold->thresholdSd);
    QCOMPARE(readThreshold->loopStartFrame, std::optional<qint64>(0));
    QCOMPARE(readThreshold->loopEndFrame, std::optional<qint64>(4410000000));
    QCOMPARE(readThreshold->keepPosition, std::optional<bool>(true));
    QCOMPARE(readThreshold->loudnessMatchDb, std::optional<double>(-0.75));
}

void TestDatabaseSessionStore::refusedSettingsRowLeavesNoSession()
{
    const int first = store->createSession(1, 5, lowShelfSettings()).value_or(-1);
    // A stray settings row holds the id the next session would get, so its
    // settings row cannot be written: the session row must not stay either.
    sqlite(QString("INSERT INTO session_settings (session_id) VALUES (%1);").arg(first + 1));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Database error: .*UNIQUE"));
    // createSession returns empty when its settings row hits the UNIQUE constraint, and the
    // session row written before it is rolled back.
    QVERIFY(!store->createSession(1, 5, lowShelfSettings()));
    QCOMPARE(sqlite("SELECT session_id FROM test_sessions;"), QString("%1\n").arg(first));
    // The connection is usable afterwards, outside any transaction.
    QVERIFY(store->storeTrial(first, trial("A", "B", 10)));
    QCOMPARE(sqlite("SELECT count(*) FROM trials;"), QString("1\n"));
}

void TestDatabaseSessionStore::outcomeUpdatesOnlySessionsWithSettings()
{
    QVERIFY(database->manager().exec("INSERT INTO test_sessions (sample_id, max_trials) VALUES (1, 5)"));
    // A session from before settings takes id 1, next to one that has settings.
    const int recorded = store->createSession(1, 5, lowShelfSettings()).value_or(-1);
    SessionOutcome outcome;
    outcome.unheardAnswers = 1;
    outcome.thresholdDb = 2.25;
    QVERIFY(store->storeOutcome(recorded, outcome));
    // Session 1 has no settings row, so there is nothing to update and storeOutcome reports false.
    QVERIFY(!store->storeOutcome(1, outcome));
    const std::optional<SessionSettings> read = StatisticsQueries(database->manager()).settingsOfSession(recorded);
    QCOMPARE(read->unheardAnswers, 1);
    QCOMPARE(read->thresholdDb.value_or(0.0), 2.25);
    // An outcome without a threshold spread leaves thresholdSd empty.
    QVERIFY(!read->thresholdSd);
    QCOMPARE(read->gainDb, -4.5); // the rest is kept
}

void TestDatabaseSessionStore::trialWithGainStoresBothRows()
{
    const int sessionId = store->createSession(1, 80, lowShelfSettings()).value_or(-1);
    // Two trials, each stored with its own gain.
    QVERIFY(store->storeTrial(sessionId, trial("A", "B", 700, -4.5)));
    QVERIFY(store->storeTrial(sessionId, trial("B", "B", 800, -8.5)));
    StatisticsQueries statistics(database->manager());
    const QList<SessionTrial> trials = statistics.trialsOfSession(sessionId);
    QCOMPARE(trials.size(), 2);
    QCOMPARE(trials[0].userResponse, QString("B"));
    QCOMPARE(trials[1].responseTime, 800);
    // trialGainsOfSession maps each trial id to its gain, tying each gain to the trial it was
    // stored with.
    QCOMPARE(statistics.trialGainsOfSession(sessionId),
             (QMap<int, double>{{trials[0].trialId, -4.5}, {trials[1].trialId, -8.5}}));
}

// A trial whose gain cannot be stored is not stored either: its answer
// without its gain would misplace every later trial of the staircase.
void TestDatabaseSessionStore::trialWithGainFailsWhole()
{
    const int sessionId = store->createSession(1, 80, lowShelfSettings()).value_or(-1);
    // Without the table the gain row cannot be written, which must undo the trial row stored
    // before it.
    QVERIFY(database->manager().exec("DROP TABLE trial_gains"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Database error: .*trial_gains"));
    // storeTrial reports false and logs the driver's error naming the missing table.
    QVERIFY(!store->storeTrial(sessionId, trial("A", "A", 500, 2.0)));
    QCOMPARE(sqlite("SELECT count(*) FROM trials;"), QString("0\n"));
    // A trial of a fixed gain needs no gain row.
    QVERIFY(store->storeTrial(sessionId, trial("A", "A", 500)));
}

void TestDatabaseSessionStore::fileIsListedUnderItsIdAndPath_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("cleared");
    QTest::addColumn<bool>("listed");

    // a.wav and b.wav get ids 1 and 2; a match needs both the id and the path of the same row.
    QTest::newRow("as imported") << 2 << "/music/b.wav" << false << true;
    QTest::newRow("id of another file") << 1 << "/music/b.wav" << false << false;
    QTest::newRow("path of another file") << 2 << "/music/a.wav" << false << false;
    // The id a cleared file had now names the next file imported.
    QTest::newRow("cleared, id taken again") << 1 << "/music/a.wav" << true << false;
}

void TestDatabaseSessionStore::fileIsListedUnderItsIdAndPath()
{
    QFETCH(int, id);
    QFETCH(QString, path);
    QFETCH(bool, cleared);
    QFETCH(bool, listed);

    AudioFileList files(database->manager());
    QVERIFY(files.insert("/music/a.wav", "a.wav"));
    QVERIFY(files.insert("/music/b.wav", "b.wav"));
    if (cleared) {
        QVERIFY(files.clear());
        // After clear the table is empty, so c.wav gets id 1 again, and 1 with /music/a.wav no
        // longer matches.
        QVERIFY(files.insert("/music/c.wav", "c.wav"));
    }
    // isFileListed checks the pair against the current file list.
    QCOMPARE(store->isFileListed(id, path), listed);
}

void TestDatabaseSessionStore::withoutDatabaseNothingIsStored()
{
    // Built with no manager: every query and write reports failure instead of touching a database.
    DatabaseSessionStore unset;
    QVERIFY(!unset.isFileListed(1, "/music/a.wav"));
    QVERIFY(!unset.createSession(1, 5, lowShelfSettings()));
    QVERIFY(!unset.storeTrial(1, trial("A", "A", 10)));
    QVERIFY(!unset.storeEndTime(1));
    QVERIFY(!unset.storeOutcome(1, SessionOutcome()));
}

QTEST_GUILESS_MAIN(TestDatabaseSessionStore)
#include "tst_databasesessionstore.moc"
