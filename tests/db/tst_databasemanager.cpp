/*
 * Checks the connection owner on its own: the file lands at the given path, one connection serves
 * every call until the manager is destroyed, and a failed open can be retried. It also checks that
 * inTransaction keeps either all writes of its callback or none. Each test gets a fresh scratch
 * directory from init, removed in cleanup.
 */
#include "db/databasemanager.h"

#include "db/audiofilelist.h"
#include "db/databaseschema.h"
#include "db/statisticsqueries.h"

#include "scratchdirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

// The connection: the file it is given, opened once and kept.
class TestDatabaseManager : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fileGoesWhereItIsGiven();
    void keepsOneConnectionUntilDestroyed();
    void fileThatCannotBeOpenedIsTriedAgain();
    void transactionKeepsAllWritesOrNone_data();
    void transactionKeepsAllWritesOrNone();

private:
    std::unique_ptr<ScratchDirectory> directory;
};

void TestDatabaseManager::init()
{
    directory = std::make_unique<ScratchDirectory>();
    QVERIFY(directory->isValid());
}

void TestDatabaseManager::cleanup()
{
    directory.reset();
}

void TestDatabaseManager::fileGoesWhereItIsGiven()
{
    const QString path = directory->filePath("elsewhere.db");
    {
        DatabaseManager database(path);
        QVERIFY(DatabaseSchema(database).setUp());
        QVERIFY(AudioFileList(database).insert("/music/a.wav", "a.wav"));
    }
    QVERIFY(QFile::exists(path));
    // A bare file name would resolve against the working directory; no file of that name may
    // appear there.
    QVERIFY(!QFile::exists(QFileInfo(path).fileName()));

    DatabaseManager again(path);
    QCOMPARE(AudioFileList(again).all().size(), 1);
}

// Reopening would cost more than most queries: the connection made at the
// first call serves every later one, and goes with the manager.
void TestDatabaseManager::keepsOneConnectionUntilDestroyed()
{
    const QString path = directory->filePath("abxshelf.db");
    auto database = std::make_unique<DatabaseManager>(path);
    QVERIFY(DatabaseSchema(*database).setUp());
    // A temporary table lives exactly as long as its connection.
    QSqlQuery marker;
    // A QSqlQuery made without a database runs on Qt's default connection; the later SELECT finds
    // the table only if every call in between kept that same connection.
    QVERIFY(marker.exec("CREATE TEMP TABLE connection_marker (x INTEGER)"));
    QVERIFY(AudioFileList(*database).insert("/music/a.wav", "a.wav"));
    StatisticsQueries statistics(*database);
    QCOMPARE(statistics.averagesOver(statistics.sessionsWithDuration()).trialsPerSession, 0.0);
    QCOMPARE(AudioFileList(*database).all().size(), 1);
    QVERIFY2(marker.exec("SELECT COUNT(*) FROM connection_marker"), qPrintable(marker.lastError().text()));
    // Releases the statement so nothing still holds the connection when the manager goes.
    marker.finish();

    database.reset();
    const QString canonicalPath = QFileInfo(path).canonicalFilePath();
    // Linux lists the process's open descriptors under /proc/self/fd as links to their files; none
    // may point at the database file after reset.
    for (const QFileInfo& descriptor : QDir("/proc/self/fd").entryInfoList(QDir::System | QDir::Files))
        QVERIFY2(descriptor.symLinkTarget() != canonicalPath, "the database file is still open");
}

void TestDatabaseManager::fileThatCannotBeOpenedIsTriedAgain()
{
    DatabaseManager database(directory->filePath("later/abxshelf.db"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Error opening database: \\S"));
    // The parent directory does not exist yet, so the open fails and logs a reason.
    QVERIFY(!database.open());

    QVERIFY(QDir(directory->path()).mkdir("later"));
    QVERIFY(database.open());
    QVERIFY(DatabaseSchema(database).setUp());
}

void TestDatabaseManager::transactionKeepsAllWritesOrNone_data()
{
    QTest::addColumn<bool>("secondWriteSucceeds");
    QTest::addColumn<bool>("writesSay");
    QTest::addColumn<int>("kept");

    // Both writes succeed and the callback agrees; the second write fails; or both succeed and the
    // callback still returns false. Only the first keeps rows.
    QTest::newRow("both written") << true << true << 2;
    QTest::newRow("second write fails") << false << false << 0;
    QTest::newRow("given up after both") << true << false << 0;
}

void TestDatabaseManager::transactionKeepsAllWritesOrNone()
{
    QFETCH(bool, secondWriteSucceeds);
    QFETCH(bool, writesSay);
    QFETCH(int, kept);

    DatabaseManager database(directory->filePath("abxshelf.db"));
    QVERIFY(DatabaseSchema(database).setUp());
    if (!secondWriteSucceeds)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Database error: .*no_such_table"));
    const bool committed = database.inTransaction([&] {
        const bool first = database.exec("INSERT INTO audio_samples (path) VALUES ('/a.wav')");
        const bool second = database.exec(secondWriteSucceeds ? "INSERT INTO audio_samples (path) VALUES ('/b.wav')"
                                                              : "INSERT INTO no_such_table VALUES (1)");
        // Both writes run before the result is combined, so a rollback must undo a write that
        // succeeded.
        return first && second && writesSay;
    });
    // inTransaction reports true exactly when rows were kept: 2 rows mean a commit, 0 rows a
    // rollback.
    QCOMPARE(committed, kept > 0);
    QCOMPARE(AudioFileList(database).all().size(), kept);
    // The connection is out of the transaction again.
    QVERIFY(database.inTransaction([] { return true; }));
}

QTEST_GUILESS_MAIN(TestDatabaseManager)
#include "tst_databasemanager.moc"
