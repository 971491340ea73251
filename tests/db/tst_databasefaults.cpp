#include "db/databasemanager.h"

#include "temporaryworkingdirectory.h"
#include "unprivilegedscope.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

void expectDatabaseErrors(int count, const QString& reason)
{
    for (int i = 0; i < count; ++i)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Database error: .*" + reason));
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

    void unwritableWorkingDirectory();
    void fileThatIsNotADatabase();
    void readOnlyDatabaseKeepsItsRows();
    void readOnlyDatabaseWithoutIndexStillOpens();

private:
    void fillWithRows();
    void verifyWritesFail(DatabaseManager& database);

    std::unique_ptr<TemporaryWorkingDirectory> workingDirectory;
};

void TestDatabaseFaults::init()
{
    workingDirectory = std::make_unique<TemporaryWorkingDirectory>();
    QVERIFY(workingDirectory->isValid());
}

void TestDatabaseFaults::cleanup()
{
    workingDirectory.reset();
}

void TestDatabaseFaults::fillWithRows()
{
    DatabaseManager database;
    QVERIFY(database.setupDatabase());
    QVERIFY(database.insertAudioFile("/music/a.wav", "a.wav"));
    const int sessionId = database.createTestSession(1, 5);
    QVERIFY(database.insertTrial(sessionId, "A", "A", 800));
    QVERIFY(database.insertTrial(sessionId, "B", "A", 1200));
    QVERIFY(database.updateTestSessionEndTime(sessionId));
}

void TestDatabaseFaults::verifyWritesFail(DatabaseManager& database)
{
    QCOMPARE(database.insertAudioFile("/music/new.wav", "new.wav"), false);
    QCOMPARE(database.clearAudioFiles(), false);
    QCOMPARE(database.createTestSession(1, 5), -1);
    QCOMPARE(database.updateTestSessionEndTime(1), false);
    QCOMPARE(database.insertTrial(1, "A", "B", 10), false);
}

void TestDatabaseFaults::unwritableWorkingDirectory()
{
    QVERIFY(workingDirectory->makeReadOnly());
    UnprivilegedScope unprivileged;
    QVERIFY(unprivileged.isEffective());

    DatabaseManager database;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Error opening database: \\S"));
    QTest::ignoreMessage(QtWarningMsg, "Error: Unable to open database.");
    QCOMPARE(database.setupDatabase(), false);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Error opening database: "));
    QCOMPARE(database.dropAndRecreateTables(), false);
    for (int i = 0; i < 9; ++i)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Error opening database: "));
    verifyWritesFail(database);
    QVERIFY(database.getAudioFiles().isEmpty());
    QVERIFY(database.getSessionsWithDuration().isEmpty());
    QVERIFY(database.getTrialsForSession(1).isEmpty());
    QCOMPARE(database.getAverageTrialsPerSession(), 0.0);

    QVERIFY(!QFile::exists(workingDirectory->filePath("audio_testing.db")));
}

void TestDatabaseFaults::fileThatIsNotADatabase()
{
    QByteArray garbage;
    for (int i = 0; i < 8192; ++i)
        garbage.append(char((i * 7919) % 251));
    const QString path = workingDirectory->filePath("audio_testing.db");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(garbage), qint64(garbage.size()));
    }

    DatabaseManager database;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Database error: .*not a database"));
    QCOMPARE(database.setupDatabase(), false);

    // Three drops and the first create.
    expectDatabaseErrors(4, "not a database");
    QCOMPARE(database.dropAndRecreateTables(), false);
    expectDatabaseErrors(5, "not a database");
    verifyWritesFail(database);
    expectDatabaseErrors(3, "not a database");
    QVERIFY(database.getAudioFiles().isEmpty());
    QVERIFY(database.getSessionsWithDuration().isEmpty());
    QVERIFY(database.getTrialsForSession(1).isEmpty());
    expectDatabaseErrors(1, "not a database");
    QCOMPARE(database.getAverageSuccessPerSession(), 0.0);
    for (int i = 0; i < 4; ++i)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Failed to execute query: \\S"));
    QVERIFY(database.getConfusionMatrixCountsForSession(1).isEmpty());
    QVERIFY(database.returnExportDataForAllSessions().isEmpty());
    QVERIFY(database.returnExportDataForSession(1).isEmpty());

    QCOMPARE(readFile(path), garbage);
}

void TestDatabaseFaults::readOnlyDatabaseKeepsItsRows()
{
    fillWithRows();
    const QString path = workingDirectory->filePath("audio_testing.db");
    const QByteArray before = readFile(path);
    QVERIFY(workingDirectory->makeFileReadOnly("audio_testing.db"));
    QVERIFY(workingDirectory->makeReadOnly());

    {
        UnprivilegedScope unprivileged;
        QVERIFY(unprivileged.isEffective());
        DatabaseManager database;
        QVERIFY(database.setupDatabase());

        expectDatabaseErrors(5, "readonly");
        verifyWritesFail(database);
        expectDatabaseErrors(3, "readonly");
        QCOMPARE(database.dropAndRecreateTables(), false);

        const QList<AudioSample> files = database.getAudioFiles();
        QCOMPARE(files.size(), 1);
        QCOMPARE(files[0].path, QString("/music/a.wav"));
        QCOMPARE(database.getSessionsWithDuration().size(), 1);
        QCOMPARE(database.getTrialsForSession(1).size(), 2);
        QCOMPARE(database.getAverageResponseTimePerTrial(), 1.0);
        QCOMPARE(database.getAverageSuccessPerSession(), 50.0);
        QCOMPARE(database.getConfusionMatrixCountsForSession(1)["B"]["A"], 1);
        QCOMPARE(database.returnExportDataForAllSessions().size(), 2);
    }

    QCOMPARE(readFile(path), before);
}

void TestDatabaseFaults::readOnlyDatabaseWithoutIndexStillOpens()
{
    fillWithRows();
    {
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "older-version");
        other.setDatabaseName(workingDirectory->filePath("audio_testing.db"));
        QVERIFY(other.open());
        QSqlQuery dropIndex(other);
        QVERIFY(dropIndex.exec("DROP INDEX trials_session_id"));
    }
    QSqlDatabase::removeDatabase("older-version");
    QVERIFY(workingDirectory->makeFileReadOnly("audio_testing.db"));
    QVERIFY(workingDirectory->makeReadOnly());

    UnprivilegedScope unprivileged;
    QVERIFY(unprivileged.isEffective());
    DatabaseManager database;
    // The index is only a speed-up; the file still works.
    expectDatabaseErrors(1, "readonly");
    QVERIFY(database.setupDatabase());
    QCOMPARE(database.getTrialsForSession(1).size(), 2);
}

QTEST_GUILESS_MAIN(TestDatabaseFaults)
#include "tst_databasefaults.moc"
