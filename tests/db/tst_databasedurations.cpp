// Session durations as the statistics and the export read them, for sessions
// across the daylight-saving changes of Europe/Berlin (the test's TZ).
#include "db/exportqueries.h"
#include "db/statisticsqueries.h"

#include "scratchdatabase.h"
#include "sessiondatabasewriter.h"

#include <QtTest>

class TestDatabaseDurations : public QObject {
    Q_OBJECT
private slots:
    void durationsFollowTheLocalRules();
};

void TestDatabaseDurations::durationsFollowTheLocalRules()
{
    ScratchDatabase database;
    QVERIFY(database.isValid());
    {
        SessionDatabaseWriter writer(database.path());
        const int file = writer.addAudioFile("/data/tone.wav", "tone.wav");
        // 1 h across the spring change, 20 min in the repeated autumn hour,
        // 3 h across the autumn change.
        const int spring = writer.addSession(file, 5, "2026-03-29T01:30:00.000", "2026-03-29T03:30:00.000");
        const int repeated = writer.addSession(file, 5, "2026-10-25T02:50:00.000", "2026-10-25T02:10:00.000");
        const int autumn = writer.addSession(file, 5, "2026-10-25T01:30:00.000", "2026-10-25T03:30:00.000");
        for (int session : {spring, repeated, autumn})
            writer.addTrial(session, "A", "A", 1000);
        QVERIFY(writer.commit());
    }

    StatisticsQueries statistics(database.manager());
    const QList<TestingSession> sessions = statistics.sessionsWithDuration();
    QCOMPARE(sessions.size(), 3);
    QCOMPARE(sessions[0].duration, 3600);
    QCOMPARE(sessions[1].duration, 1200);
    QCOMPARE(sessions[2].duration, 10800);
    QCOMPARE(statistics.averagesOver(sessions).durationPerSession, (3600.0 + 1200.0 + 10800.0) / 3.0);

    ExportQueries exports(database.manager());
    QMap<int, int> exported;
    for (const TestSessionData& row : exports.rowsOfAllSessions())
        exported.insert(row.sessionId, row.sessionDuration);
    QCOMPARE(exported, (QMap<int, int>{{1, 3600}, {2, 1200}, {3, 10800}}));
    QCOMPARE(exports.rowsOfSession(2).value(0).sessionDuration, 1200);
}

QTEST_GUILESS_MAIN(TestDatabaseDurations)
#include "tst_databasedurations.moc"
