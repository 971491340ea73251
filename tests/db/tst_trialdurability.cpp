#include "db/databasemanager.h"

#include "temporaryworkingdirectory.h"

#include <QProcess>
#include <QtTest>

// Every answer is on disk once insertTrial returns: a process killed right
// after loses none of them.
class TestTrialDurability : public QObject {
    Q_OBJECT

private slots:
    void killedWriterLosesNoTrial_data();
    void killedWriterLosesNoTrial();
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

    TemporaryWorkingDirectory workingDirectory;
    QVERIFY(workingDirectory.isValid());

    QProcess writer;
    writer.setWorkingDirectory(workingDirectory.path());
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    writer.start(TRIAL_WRITER);
    QVERIFY2(writer.waitForStarted(), qPrintable(writer.errorString()));

    QByteArray output;
    int reported = 0;
    int sessionId = -1;
    while (reported < killAfter) {
        if (!writer.canReadLine() && !writer.waitForReadyRead(30000))
            QFAIL(qPrintable("the writer stopped reporting after:\n" + output));
        while (writer.canReadLine()) {
            const QByteArray line = writer.readLine().trimmed();
            output += line + '\n';
            if (line.startsWith("session "))
                sessionId = line.mid(8).toInt();
            else
                reported = line.toInt();
        }
    }
    writer.kill(); // SIGKILL: no clean-up of any kind
    QVERIFY(writer.waitForFinished(30000));
    QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
    // Lines already written before the kill count too.
    for (const QByteArray& line : writer.readAllStandardOutput().split('\n')) {
        if (!line.trimmed().isEmpty())
            reported = line.trimmed().toInt();
    }

    DatabaseManager database;
    QVERIFY(database.setupDatabase());
    const QList<SessionTrial> trials = database.getTrialsForSession(sessionId);
    // At most one more than reported: the insert in flight may have landed.
    QVERIFY2(trials.size() == reported || trials.size() == reported + 1,
             qPrintable(QString("reported %1, stored %2").arg(reported).arg(trials.size())));
    for (int i = 0; i < trials.size(); ++i) {
        QCOMPARE(trials[i].responseTime, i + 1);
        QCOMPARE(trials[i].userResponse, QString((i + 1) % 3 ? "A" : "B"));
    }
}

QTEST_GUILESS_MAIN(TestTrialDurability)
#include "tst_trialdurability.moc"
