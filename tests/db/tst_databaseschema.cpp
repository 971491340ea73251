/*
 * Checks the file layout that DatabaseSchema::setUp leaves behind by reading it through the
 * sqlite3 command-line tool rather than through the application's own connection. Tests cover a
 * new file, a second setUp over existing rows, the exact column declarations, foreign keys that
 * are declared but not enforced, the trials index and values as stored. Others open files first
 * written by another program, or by an older schema without the settings tables. Each test gets a
 * fresh scratch directory and database path from init; sqlite and setUpDatabase both work on that
 * path, so the tool and the manager see the same file.
 */
#include "db/databaseschema.h"

#include "db/audiofilelist.h"
#include "db/csvexporter.h"
#include "db/databasemanager.h"
#include "db/databasesessionstore.h"
#include "db/exportqueries.h"
#include "db/statisticsqueries.h"
#include "session/sessionsettingsline.h"

#include "scratchdirectory.h"
#include "sqlitecli.h"

#include <QtTest>

#include <memory>

namespace {

// The declared schema as another program would write it, in its own words.
const char* const foreignSchema = R"(
create table audio_samples (sample_id integer primary key, file_name varchar(255), path varchar(255),
                            other_properties varchar(255));
create table test_sessions (session_id integer primary key, sample_id integer, max_trials integer,
                            start_time timestamp, end_time timestamp,
                            foreign key (sample_id) references audio_samples(sample_id));
create table trials (trial_id integer primary key, session_id integer, correct_response varchar(255),
                     user_response varchar(255), response_time integer,
                     foreign key (session_id) references test_sessions(session_id));
)";

// The three tables exactly as every file written before session settings
// declares them.
const char* const schemaBeforeSettings = R"(
CREATE TABLE IF NOT EXISTS audio_samples (sample_id INTEGER PRIMARY KEY, file_name VARCHAR(255), path VARCHAR(255), other_properties VARCHAR(255));
CREATE TABLE IF NOT EXISTS test_sessions (session_id INTEGER PRIMARY KEY, sample_id INTEGER, max_trials INTEGER, start_time TIMESTAMP, end_time TIMESTAMP, FOREIGN KEY (sample_id) REFERENCES audio_samples(sample_id));
CREATE TABLE IF NOT EXISTS trials (trial_id INTEGER PRIMARY KEY, session_id INTEGER, correct_response VARCHAR(255), user_response VARCHAR(255), response_time INTEGER, FOREIGN KEY (session_id) REFERENCES test_sessions(session_id));
)";

} // namespace

// The database file as other tools see it: exact columns and types, rows that
// any program with the same schema can write and read.
class TestDatabaseSchema : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newFileGetsEveryTableEmpty();
    void secondStartKeepsEveryRow();
    void columnsAsDeclared_data();
    void columnsAsDeclared();
    void foreignKeysAreDeclaredButNotEnforced();
    void trialsAreIndexedBySession();
    void rowsWeWriteReadTheSameElsewhere();
    void fileWrittenByAnotherToolReadsBackTheSameRows();
    void fileFromBeforeSettingsOpensUnchanged();

private:
    QString sqlite(const QString& sql) const;
    // A database on the file, its tables set up.
    std::unique_ptr<DatabaseManager> setUpDatabase();

    std::unique_ptr<ScratchDirectory> directory;
    QString path;
};

void TestDatabaseSchema::init()
{
    directory = std::make_unique<ScratchDirectory>();
    QVERIFY(directory->isValid());
    path = directory->filePath("abxshelf.db");
}

void TestDatabaseSchema::cleanup()
{
    directory.reset();
}

// Returns the tool's output even on failure, after logging it, so a failed command shows up as a
// mismatch in the comparison that follows.
QString TestDatabaseSchema::sqlite(const QString& sql) const
{
    bool ok = false;
    const QString output = runSqlite3(path, sql, &ok);
    if (!ok)
        qWarning().noquote() << "sqlite3 failed:" << output;
    return output;
}

std::unique_ptr<DatabaseManager> TestDatabaseSchema::setUpDatabase()
{
    auto database = std::make_unique<DatabaseManager>(path);
    // Returning nullptr on a failed setUp lets callers stop with a single QVERIFY.
    if (!DatabaseSchema(*database).setUp())
        return nullptr;
    return database;
}

void TestDatabaseSchema::newFileGetsEveryTableEmpty()
{
    const std::unique_ptr<DatabaseManager> database = setUpDatabase();
    QVERIFY(database);
    QVERIFY(QFile::exists(path));
    // sqlite3 prints one row per line, so a new file holds exactly these five tables and no
    // others.
    QCOMPARE(sqlite("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name;"),
             QString("audio_samples\nsession_settings\ntest_sessions\ntrial_gains\ntrials\n"));
    QVERIFY(AudioFileList(*database).all().isEmpty());
    QVERIFY(StatisticsQueries(*database).sessionsWithDuration().isEmpty());
    QVERIFY(StatisticsQueries(*database).trialsOfSession(1).isEmpty());
    DatabaseSchema schema(*database);
    // The two checks for the later tables must agree with what setUp just made.
    QVERIFY(schema.hasSessionSettings());
    QVERIFY(schema.hasTrialGains());
}

void TestDatabaseSchema::secondStartKeepsEveryRow()
{
    int sessionId = -1;
    {
        const std::unique_ptr<DatabaseManager> database = setUpDatabase();
        QVERIFY(database);
        QVERIFY(AudioFileList(*database).insert("/music/a.wav", "a.wav"));
        DatabaseSessionStore store(database.get());
        sessionId = store.createSession(1, 5, SessionSettings()).value_or(-1);
        // A trial with a gain of 2.5, so trial_gains also has a row to keep.
        QVERIFY(store.storeTrial(sessionId, {"A", "B", 700, 2.5}));
        QVERIFY(store.storeEndTime(sessionId));
    }
    // All five tables are dumped before the second setUp; the second dump must match it text for
    // text.
    const QString rows = sqlite("SELECT * FROM audio_samples; SELECT * FROM test_sessions; SELECT * FROM trials; "
                                "SELECT * FROM session_settings; SELECT * FROM trial_gains;");

    const std::unique_ptr<DatabaseManager> secondStart = setUpDatabase();
    QVERIFY(secondStart);
    QCOMPARE(sqlite("SELECT * FROM audio_samples; SELECT * FROM test_sessions; SELECT * FROM trials; "
                    "SELECT * FROM session_settings; SELECT * FROM trial_gains;"),
             rows);
    QCOMPARE(AudioFileList(*secondStart).all().size(), 1);
    QCOMPARE(StatisticsQueries(*secondStart).trialsOfSession(sessionId).size(), 1);
}

void TestDatabaseSchema::columnsAsDeclared_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("columns");

    // cid|name|declared type|not null|default|primary key
    QTest::newRow("audio_samples") << "audio_samples"
                                   << "0|sample_id|INTEGER|0||1\n"
                                      "1|file_name|VARCHAR(255)|0||0\n"
                                      "2|path|VARCHAR(255)|0||0\n"
                                      "3|other_properties|VARCHAR(255)|0||0\n";
    QTest::newRow("test_sessions") << "test_sessions"
                                   << "0|session_id|INTEGER|0||1\n"
                                      "1|sample_id|INTEGER|0||0\n"
                                      "2|max_trials|INTEGER|0||0\n"
                                      "3|start_time|TIMESTAMP|0||0\n"
                                      "4|end_time|TIMESTAMP|0||0\n";
    QTest::newRow("trials") << "trials"
                            << "0|trial_id|INTEGER|0||1\n"
                               "1|session_id|INTEGER|0||0\n"
                               "2|correct_response|VARCHAR(255)|0||0\n"
                               "3|user_response|VARCHAR(255)|0||0\n"
                               "4|response_time|INTEGER|0||0\n";
}

void TestDatabaseSchema::columnsAsDeclared()
{
    QFETCH(QString, table);
    QFETCH(QString, columns);

    QVERIFY(setUpDatabase());
    QCOMPARE(sqlite(QString("PRAGMA table_info(%1);").arg(table)), columns);
    // Row ids, not AUTOINCREMENT: no sqlite_sequence table.
    QCOMPARE(sqlite("SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_sequence';"), QString("0\n"));
}

void TestDatabaseSchema::foreignKeysAreDeclaredButNotEnforced()
{
    const std::unique_ptr<DatabaseManager> database = setUpDatabase();
    QVERIFY(database);
    // foreign_key_list prints id, seq, parent table, from, to, on update, on delete and match;
    // both keys name their parent with no action on change.
    QCOMPARE(sqlite("PRAGMA foreign_key_list(test_sessions);"),
             QString("0|0|audio_samples|sample_id|sample_id|NO ACTION|NO ACTION|NONE\n"));
    QCOMPARE(sqlite("PRAGMA foreign_key_list(trials);"),
             QString("0|0|test_sessions|session_id|session_id|NO ACTION|NO ACTION|NONE\n"));
    QCOMPARE(sqlite("PRAGMA foreign_key_list(audio_samples);"), QString());

    DatabaseSessionStore store(database.get());
    // None of the next writes is refused: a session for a sample 42 that does not exist, a trial
    // for a session 100 ids past it, and clearing the files a session still names.
    const std::optional<int> sessionId = store.createSession(42, 5, SessionSettings());
    QVERIFY(sessionId);
    QVERIFY(store.storeTrial(*sessionId + 100, {"A", "B", 10, 1.0}));
    QVERIFY(AudioFileList(*database).insert("/music/a.wav", "a.wav"));
    QVERIFY(store.createSession(1, 5, SessionSettings()));
    QVERIFY(AudioFileList(*database).clear());
    // Both sessions remain after their file rows are gone.
    QCOMPARE(StatisticsQueries(*database).sessionsWithDuration().size(), 2);
}

void TestDatabaseSchema::trialsAreIndexedBySession()
{
    const std::unique_ptr<DatabaseManager> database = setUpDatabase();
    QVERIFY(database);
    // sql IS NOT NULL leaves out the indexes SQLite makes on its own, so trials holds the one
    // declared index.
    QCOMPARE(sqlite("SELECT tbl_name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL;"),
             QString("trials\n"));
    QCOMPARE(sqlite("SELECT name FROM pragma_index_info((SELECT name FROM sqlite_master WHERE type = 'index' "
                    "AND tbl_name = 'trials' AND sql IS NOT NULL));"),
             QString("session_id\n"));
    // The query plan for a lookup by session must use an index, not a scan.
    QVERIFY(sqlite("EXPLAIN QUERY PLAN SELECT trial_id, session_id, correct_response, user_response, "
                    "response_time FROM trials WHERE session_id = 3;").contains("USING INDEX"));

    // A second start finds the index in place.
    QVERIFY(DatabaseSchema(*database).setUp());
}

void TestDatabaseSchema::rowsWeWriteReadTheSameElsewhere()
{
    const std::unique_ptr<DatabaseManager> database = setUpDatabase();
    QVERIFY(database);
    // A name with non-ASCII letters, a comma and double quotes is stored as given, with no quoting
    // or escaping in the column.
    QVERIFY(AudioFileList(*database).insert("/music/süß, \"neu\".wav", "süß, \"neu\".wav"));
    DatabaseSessionStore store(database.get());
    const std::optional<int> sessionId = store.createSession(1, 12, SessionSettings());
    QVERIFY(sessionId);
    QVERIFY(store.storeTrial(*sessionId, {"A", "B", 1234, std::nullopt}));

    // sqlite3 separates columns with | and prints NULL as nothing, so the trailing empty field is
    // other_properties.
    QCOMPARE(sqlite("SELECT * FROM audio_samples;"), QString("1|süß, \"neu\".wav|/music/süß, \"neu\".wav|\n"));
    QCOMPARE(sqlite("SELECT other_properties IS NULL FROM audio_samples;"), QString("1\n"));
    QCOMPARE(sqlite("SELECT session_id, sample_id, max_trials, end_time IS NULL FROM test_sessions;"),
             QString("1|1|12|1\n"));
    // Ids and counts are stored as integers and the start time as text, the storage classes
    // another tool reading the file gets.
    QCOMPARE(sqlite("SELECT typeof(sample_id), typeof(max_trials), typeof(start_time) FROM test_sessions;"),
             QString("integer|integer|text\n"));
    QCOMPARE(sqlite("SELECT * FROM trials;"), QString("1|1|A|B|1234\n"));
    QCOMPARE(sqlite("SELECT typeof(session_id), typeof(correct_response), typeof(user_response), "
                    "typeof(response_time) FROM trials;"),
             QString("integer|text|text|integer\n"));
}

void TestDatabaseSchema::fileWrittenByAnotherToolReadsBackTheSameRows()
{
    // The tool prints nothing when every statement runs, so empty output means the foreign file
    // was built.
    QCOMPARE(sqlite(QString::fromLatin1(foreignSchema) + R"(
insert into audio_samples values (1, 'a.wav', '/music/a.wav', 'kept as it is');
insert into audio_samples values (3, 'c.wav', '/music/c.wav', null);
insert into test_sessions values (1, 3, 10, '2023-11-05T09:15:00.123', '2023-11-05T09:17:30.999');
insert into test_sessions values (2, 1, 5, '2023-11-06T20:00:00.000', null);
insert into trials values (1, 1, 'A', 'A', 1500);
insert into trials values (2, 1, 'B', 'A', 2500);
insert into trials values (5, 2, 'B', 'B', 999);
)"),
             QString());
    // The stored CREATE statements of the three old tables, which setUp must not rewrite.
    const QString oldTables = "SELECT sql FROM sqlite_master WHERE type = 'table' "
                              "AND name IN ('audio_samples', 'test_sessions', 'trials');";
    const QString tablesBefore = sqlite(oldTables);

    const std::unique_ptr<DatabaseManager> database = setUpDatabase();
    QVERIFY(database);
    QCOMPARE(sqlite(oldTables), tablesBefore);

    const QList<AudioSample> files = AudioFileList(*database).all();
    QCOMPARE(files.size(), 2);
    // Ids come from the file, gaps included: 1 and 3.
    QCOMPARE(files[0].sampleId, 1);
    QCOMPARE(files[0].fileName, QString("a.wav"));
    QCOMPARE(files[1].sampleId, 3);
    QCOMPARE(files[1].path, QString("/music/c.wav"));

    StatisticsQueries statistics(*database);
    const QList<TestingSession> sessions = statistics.sessionsWithDuration();
    QCOMPARE(sessions.size(), 2);
    QCOMPARE(sessions[0].sessionId, 1);
    QCOMPARE(sessions[0].sampleId, 3);
    QCOMPARE(sessions[0].maxTrials, 10);
    // 09:15:00.123 to 09:17:30.999 is 150.876 seconds, read as 150; a session with no end time
    // counts 0.
    QCOMPARE(sessions[0].duration, 150);
    QCOMPARE(sessions[1].duration, 0);

    const QList<SessionTrial> trials = statistics.trialsOfSession(1);
    QCOMPARE(trials.size(), 2);
    QCOMPARE(trials[1].trialId, 2);
    QCOMPARE(trials[1].correctResponse, QString("B"));
    QCOMPARE(trials[1].userResponse, QString("A"));
    QCOMPARE(trials[1].responseTime, 2500);
    QCOMPARE(statistics.trialsOfSession(2)[0].trialId, 5);

    const SessionAverages averages = statistics.averagesOver(sessions);
    // (150 + 0) / 2 sessions = 75 seconds.
    QCOMPARE(averages.durationPerSession, 75.0);
    // Pooled over all trials: session 1 has 1 of 2 right and session 2 has 1 of 1, so 2 of 3 give
    // 66.7 percent, not the 75 of averaging per session.
    QCOMPARE(averages.successPerSession, 200.0 / 3.0);
    // (1500 + 2500 + 999) ms over 3 trials, in seconds.
    QCOMPARE(averages.responseTimePerTrial, 4999.0 / 3.0 / 1000.0);

    const QList<TestSessionData> rows = ExportQueries(*database).rowsOfSession(1);
    QCOMPARE(rows.size(), 2);
    // The export returns the stored time text unchanged, milliseconds included, and takes the file
    // name from the session's sample id 3.
    QCOMPARE(rows[0].sessionStartDate, QString("2023-11-05T09:15:00.123"));
    QCOMPARE(rows[0].sessionEndDate, QString("2023-11-05T09:17:30.999"));
    QCOMPARE(rows[0].sampleFileName, QString("c.wav"));
    QCOMPARE(rows[0].sessionDuration, 150);

    // New rows continue the other tool's numbering and leave its data alone.
    QVERIFY(AudioFileList(*database).insert("/music/d.wav", "d.wav"));
    // The largest id is 3, so SQLite gives the new row 4.
    QCOMPARE(AudioFileList(*database).all().last().sampleId, 4);
    QCOMPARE(sqlite("SELECT other_properties FROM audio_samples WHERE sample_id = 1;"), QString("kept as it is\n"));
}

void TestDatabaseSchema::fileFromBeforeSettingsOpensUnchanged()
{
    // An older file with only the three tables; sessions 1 and 2 both use sample 1.
    QCOMPARE(sqlite(QString::fromLatin1(schemaBeforeSettings) + R"(
insert into audio_samples values (1, 'a.wav', '/music/a.wav', null);
insert into test_sessions values (1, 1, 5, '2025-06-01T10:00:00.000', '2025-06-01T10:01:40.500');
insert into test_sessions values (2, 1, 5, '2025-06-02T10:00:00.000', null);
insert into trials values (1, 1, 'A', 'A', 1500);
insert into trials values (2, 1, 'B', 'A', 2500);
insert into trials values (3, 2, 'A', 'B', 700);
)"),
             QString());
    const QString rowsQuery = "SELECT * FROM audio_samples; SELECT * FROM test_sessions; SELECT * FROM trials;";
    const QString oldTables = "SELECT name, sql FROM sqlite_master WHERE type = 'table' "
                              "AND name IN ('audio_samples', 'test_sessions', 'trials') ORDER BY name;";
    const QString rowsBefore = sqlite(rowsQuery);
    const QString tablesBefore = sqlite(oldTables);

    const std::unique_ptr<DatabaseManager> database = setUpDatabase();
    QVERIFY(database);
    // setUp adds the two later tables but leaves the old rows and the old table SQL as they were.
    QCOMPARE(sqlite(rowsQuery), rowsBefore);
    QCOMPARE(sqlite(oldTables), tablesBefore);
    QCOMPARE(sqlite("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name;"),
             QString("audio_samples\nsession_settings\ntest_sessions\ntrial_gains\ntrials\n"));
    // No settings are invented for old sessions.
    QCOMPARE(sqlite("SELECT count(*) FROM session_settings;"), QString("0\n"));

    StatisticsQueries statistics(*database);
    QCOMPARE(statistics.sessionsWithDuration().size(), 2);
    // 10:00:00.000 to 10:01:40.500 is 100.5 seconds, read as 100.
    QCOMPARE(statistics.sessionsWithDuration().first().duration, 100);
    QCOMPARE(statistics.trialsOfSession(1).size(), 2);
    for (int sessionId : {1, 2}) {
        // Both sessions, with and without an end time, read as having no settings.
        QCOMPARE(SessionSettingsLine::describe(statistics.settingsOfSession(sessionId)),
                 QString("Settings not recorded"));
    }

    QString error;
    const QList<TestSessionData> rows = ExportQueries(*database).rowsOfAllSessions(&error);
    QCOMPARE(error, QString());
    const QString csvPath = directory->filePath("old.csv");
    QVERIFY(CSVExporter().exportToCSV(rows, csvPath));
    QFile csv(csvPath);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(csv.readAll()).split('\n');
    // The last piece is empty because the file ends with a newline, the first line is the header,
    // and sorting removes any dependence on row order.
    QCOMPARE(lines.takeLast(), QString());
    lines.removeFirst();
    lines.sort();
    // One line per trial; session 2 has no end time, so its end field is empty and its duration 0,
    // and the fields after the response time stay empty.
    QCOMPARE(lines, (QStringList{
                        "1,2025-06-01T10:00:00.000,2025-06-01T10:01:40.500,a.wav,100,1,A,A,1500,,,,,,,,,,,,,,",
                        "1,2025-06-01T10:00:00.000,2025-06-01T10:01:40.500,a.wav,100,2,B,A,2500,,,,,,,,,,,,,,",
                        "2,2025-06-02T10:00:00.000,,a.wav,0,3,A,B,700,,,,,,,,,,,,,,",
                    }));
}

QTEST_GUILESS_MAIN(TestDatabaseSchema)
#include "tst_databaseschema.moc"
