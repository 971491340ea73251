#include "db/databasemanager.h"
#include "db/statisticsqueries.h"

#include "scratchdirectory.h"
#include "sqlitecli.h"

#include <QProcess>
#include <QtTest>

namespace {

// Runs the writer with `arguments` until it has reported `killAfter` counts,
// then kills it with SIGKILL. Returns the last count it reported (lines
// written before the kill included), or -1 if it stopped reporting; a line
// "session N" sets *sessionId.
int killWriterAfter(const QStringList& arguments, int killAfter, int* sessionId = nullptr)
{
    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    writer.start(TRIAL_WRITER, arguments);
    if (!writer.waitForStarted())
        return -1;
    int reported = 0;
    const auto readLine = [&](const QByteArray& line) {
        if (line.isEmpty())
            return;
        if (line.startsWith("session ") && sessionId)
            *sessionId = line.mid(8).toInt();
        else
            reported = line.toInt();
    };
    while (reported < killAfter) {
        if (!writer.canReadLine() && !writer.waitForReadyRead(30000))
            return -1;
        while (writer.canReadLine())
            readLine(writer.readLine().trimmed());
    }
    writer.kill(); // SIGKILL: no clean-up of any kind
    if (!writer.waitForFinished(30000) || writer.exitStatus() != QProcess::CrashExit)
        return -1;
    for (const QByteArray& line : writer.readAllStandardOutput().split('\n'))
        readLine(line.trimmed());
    return reported;
}

} // namespace

// Every answer is on disk once the session store has stored it: a process
// killed right after loses none of them.
class TestTrialDurability : public QObject {
    Q_OBJECT

private slots:
    void killedWriterLosesNoTrial_data();
    void killedWriterLosesNoTrial();
    void killedSessionStartLeavesBothRowsOrNeither_data();
    void killedSessionStartLeavesBothRowsOrNeither();
};

void TestTrialDurability::killedWriterLosesNoTrial_data()
{
    QTest::addColumn<int>("killAfter");

    QTest::newRow("first trial") << 1;
    QTest::newRow("a few") << 7;
    QTest::newRow("many") << 300;
}

void TestTrialDurability::killedWriterLosesNoTrial()
{
    QFETCH(int, killAfter);

    ScratchDirectory directory;
    QVERIFY(directory.isValid());
    const QString databasePath = directory.filePath("abxshelf.db");
    int sessionId = -1;
    const int reported = killWriterAfter({databasePath}, killAfter, &sessionId);
    QVERIFY2(reported >= killAfter, "the writer stopped reporting");

    DatabaseManager database(databasePath);
    const QList<SessionTrial> trials = StatisticsQueries(database).trialsOfSession(sessionId);
    // At most one more than reported: the insert in flight may have landed.
    QVERIFY2(trials.size() == reported || trials.size() == reported + 1,
             qPrintable(QString("reported %1, stored %2").arg(reported).arg(trials.size())));
    for (int i = 0; i < trials.size(); ++i) {
        QCOMPARE(trials[i].responseTime, i + 1);
        QCOMPARE(trials[i].userResponse, QString((i + 1) % 3 ? "A" : "B"));
    }
}

void TestTrialDurability::killedSessionStartLeavesBothRowsOrNeither_data()
{
    QTest::addColumn<int>("killAfter");
    QTest::newRow("first session") << 1;
    QTest::newRow("many") << 200;
}

// A session and its settings are one transaction: a kill at any point of a
// start leaves both rows or neither, and every reported start keeps both.
void TestTrialDurability::killedSessionStartLeavesBothRowsOrNeither()
{
    QFETCH(int, killAfter);
    ScratchDirectory directory;
    QVERIFY(directory.isValid());
    const QString databasePath = directory.filePath("abxshelf.db");

    const int reported = killWriterAfter({databasePath, "sessions"}, killAfter);
    QVERIFY2(reported >= killAfter, "the writer stopped reporting");

    bool ok = false;
    const QString unpaired = runSqlite3(databasePath,
                                        "SELECT count(*) FROM test_sessions WHERE session_id NOT IN "
                                        "(SELECT session_id FROM session_settings);"
                                        "SELECT count(*) FROM session_settings WHERE session_id NOT IN "
                                        "(SELECT session_id FROM test_sessions);",
                                        &ok);
    QVERIFY2(ok, qPrintable(unpaired));
    QCOMPARE(unpaired, QString("0\n0\n"));
    const int stored = runSqlite3(databasePath, "SELECT count(*) FROM test_sessions;").trimmed().toInt();
    QVERIFY2(stored == reported || stored == reported + 1,
             qPrintable(QString("reported %1, stored %2").arg(reported).arg(stored)));
}

QTEST_GUILESS_MAIN(TestTrialDurability)
#include "tst_trialdurability.moc"
