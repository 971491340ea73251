/*
 * Runs the database layer against three broken files: a directory that refuses new files, a file
 * of bytes that are not a database, and a finished database whose file and directory are
 * read-only. Each test gets a fresh scratch directory from init, which cleanup drops, so nothing
 * carries over between tests. verifyWritesFail runs the same five writes in every case. Before
 * each step, QTest::ignoreMessage announces the exact warnings the layer must log, and QTest fails
 * a test when an announced message never appears, so these counts fix how many operations report
 * their error.
 */
#include "db/audiofilelist.h"
#include "db/databasemanager.h"
#include "db/databaseschema.h"
#include "db/databasesessionstore.h"
#include "db/exportqueries.h"
#include "db/statisticsqueries.h"

#include "scratchdirectory.h"
#include "unprivilegedscope.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

namespace {

// Returns an empty array when the file cannot be opened, which also covers a file that was never
// created.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Each ignoreMessage call absorbs one matching warning, so count must equal the number of such
// warnings the following calls log.
void expectWarnings(int count, const QString& pattern)
{
    for (int i = 0; i < count; ++i)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(pattern));
}

// Matches a warning that starts with the layer's error prefix and names the driver's reason
// anywhere after it.
void expectDatabaseErrors(int count, const QString& reason)
{
    expectWarnings(count, "^Database error: .*" + reason);
}

} // namespace

// A database that cannot be opened, is not a database, or is read-only: every
// operation returns its failure value, says why, and the file keeps its
// content.
class TestDatabaseFaults : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void unwritableDirectory();
    void fileThatIsNotADatabase();
    void readOnlyDatabaseKeepsItsRows();
    void readOnlyDatabaseWithoutIndexStillOpens();

private:
    // Leaves one file and one finished session with two trials: the first answered correctly in
    // 800 ms, the second wrongly in 1200 ms. The read-only tests check their averages against
    // these rows.
    void fillWithRows();
    // The five writes of the file list and the session store, each failing.
    void verifyWritesFail(DatabaseManager& database);
    QString path() const { return directory->filePath("abxshelf.db"); }

    std::unique_ptr<ScratchDirectory> directory;
};

void TestDatabaseFaults::init()
{
    directory = std::make_unique<ScratchDirectory>();
    QVERIFY(directory->isValid());
}

void TestDatabaseFaults::cleanup()
{
    directory.reset();
}

void TestDatabaseFaults::fillWithRows()
{
    DatabaseManager database(path());
    QVERIFY(DatabaseSchema(database).setUp());
    QVERIFY(AudioFileList(database).insert("/music/a.wav", "a.wav"));
    DatabaseSessionStore store(&database);
    const int sessionId = store.createSession(1, 5, SessionSettings()).value_or(-1);
    QVERIFY(store.storeTrial(sessionId, {"A", "A", 800, std::nullopt}));
    QVERIFY(store.storeTrial(sessionId, {"B", "A", 1200, std::nullopt}));
    QVERIFY(store.storeEndTime(sessionId));
}

void TestDatabaseFaults::verifyWritesFail(DatabaseManager& database)
{
    QCOMPARE(AudioFileList(database).insert("/music/new.wav", "new.wav"), false);
    QCOMPARE(AudioFileList(database).clear(), false);
    DatabaseSessionStore store(&database);
    QCOMPARE(store.createSession(1, 5, SessionSettings()), std::nullopt);
    QCOMPARE(store.storeEndTime(1), false);
    QCOMPARE(store.storeTrial(1, {"A", "B", 10, std::nullopt}), false);
}

void TestDatabaseFaults::unwritableDirectory()
{
    // Only the directory is made read-only, so the database file cannot be created in it; the
    // isEffective check stops the test instead of letting it pass when the scope did not take
    // hold.
    QVERIFY(directory->makeReadOnly());
    UnprivilegedScope unprivileged;
    QVERIFY(unprivileged.isEffective());

    DatabaseManager database(path());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Error opening database: \\S"));
    QTest::ignoreMessage(QtWarningMsg, "Error: Unable to open database.");
    QCOMPARE(DatabaseSchema(database).setUp(), false);

    // Each call below tries to open the file again.
    expectWarnings(10, "^Error opening database: ");
    verifyWritesFail(database);
    StatisticsQueries statistics(database);
    // Reads on a connection that never opened return empty lists, and averages over an empty list
    // are 0.
    QVERIFY(AudioFileList(database).all().isEmpty());
    QVERIFY(statistics.sessionsWithDuration().isEmpty());
    QVERIFY(statistics.trialsOfSession(1).isEmpty());
    QCOMPARE(statistics.averagesOver({}).successPerSession, 0.0);
    QString error;
    QVERIFY(ExportQueries(database).rowsOfAllSessions(&error).isEmpty());
    QVERIFY(!error.isEmpty());

    // No failed open may leave an empty file behind.
    QVERIFY(!QFile::exists(path()));
}

void TestDatabaseFaults::fileThatIsNotADatabase()
{
    // Fills 8192 bytes with a fixed pattern, so the file exists but the driver reports it as not a
    // database.
    QByteArray garbage;
    for (int i = 0; i < 8192; ++i)
        garbage.append(char((i * 7919) % 251));
    {
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(garbage), qint64(garbage.size()));
    }

    DatabaseManager database(path());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Database error: .*not a database"));
    // Opening logs no error here, so the fault first shows when setUp runs a statement.
    QCOMPARE(DatabaseSchema(database).setUp(), false);

    // The two list writes, the session's first insert, the end time, the trial.
    expectDatabaseErrors(5, "not a database");
    verifyWritesFail(database);
    StatisticsQueries statistics(database);
    // Five more errors are expected across the reads below and two for the two export calls; the
    // missing settings still come back as an empty optional.
    expectDatabaseErrors(5, "not a database");
    QVERIFY(AudioFileList(database).all().isEmpty());
    QVERIFY(statistics.sessionsWithDuration().isEmpty());
    QVERIFY(statistics.trialsOfSession(1).isEmpty());
    QVERIFY(!statistics.settingsOfSession(1));
    QCOMPARE(statistics.averagesOver({}).successPerSession, 0.0);
    expectDatabaseErrors(2, "not a database");
    QString error;
    QVERIFY(ExportQueries(database).rowsOfAllSessions(&error).isEmpty());
    QVERIFY2(error.contains("not a database"), qPrintable(error));
    QVERIFY(ExportQueries(database).rowsOfSession(1).isEmpty());

    // Failed writes must leave every byte of the foreign file as it was.
    QCOMPARE(readFile(path()), garbage);
}

void TestDatabaseFaults::readOnlyDatabaseKeepsItsRows()
{
    fillWithRows();
    const QByteArray before = readFile(path());
    // Both the file and its directory lose write permission, so SQLite can neither change the file
    // nor create files next to it.
    QVERIFY(directory->makeFileReadOnly("abxshelf.db"));
    QVERIFY(directory->makeReadOnly());

    {
        UnprivilegedScope unprivileged;
        QVERIFY(unprivileged.isEffective());
        DatabaseManager database(path());
        QVERIFY(DatabaseSchema(database).setUp());

        expectDatabaseErrors(5, "readonly");
        verifyWritesFail(database);

        const QList<AudioSample> files = AudioFileList(database).all();
        QCOMPARE(files.size(), 1);
        QCOMPARE(files[0].path, QString("/music/a.wav"));
        StatisticsQueries statistics(database);
        const QList<TestingSession> sessions = statistics.sessionsWithDuration();
        QCOMPARE(sessions.size(), 1);
        QCOMPARE(statistics.trialsOfSession(1).size(), 2);
        // Pooled over both trials: (800 + 1200) / 2 = 1000 ms, reported as 1.0 seconds; one
        // correct answer of two gives 50 percent.
        QCOMPARE(statistics.averagesOver(sessions).responseTimePerTrial, 1.0);
        QCOMPARE(statistics.averagesOver(sessions).successPerSession, 50.0);
        QVERIFY(statistics.settingsOfSession(1));
        QCOMPARE(ExportQueries(database).rowsOfAllSessions().size(), 2);
    }

    QCOMPARE(readFile(path()), before);
}

void TestDatabaseFaults::readOnlyDatabaseWithoutIndexStillOpens()
{
    fillWithRows();
    {
        // A second, named connection edits the file as another program would; the block ends the
        // query and the handle before removeDatabase, which Qt expects once nothing uses the
        // connection.
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "older-version");
        other.setDatabaseName(path());
        QVERIFY(other.open());
        QSqlQuery dropIndex(other);
        QVERIFY(dropIndex.exec("DROP INDEX trials_session_id"));
    }
    QSqlDatabase::removeDatabase("older-version");
    QVERIFY(directory->makeFileReadOnly("abxshelf.db"));
    QVERIFY(directory->makeReadOnly());

    UnprivilegedScope unprivileged;
    QVERIFY(unprivileged.isEffective());
    DatabaseManager database(path());
    // The index is only a speed-up; the file still works.
    expectDatabaseErrors(1, "readonly");
    QVERIFY(DatabaseSchema(database).setUp());
    QCOMPARE(StatisticsQueries(database).trialsOfSession(1).size(), 2);
}

QTEST_GUILESS_MAIN(TestDatabaseFaults)
#include "tst_databasefaults.moc"
