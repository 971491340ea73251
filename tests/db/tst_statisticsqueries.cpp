/*
 * Tests the statistics queries behind the statistics screen: the list of sessions with their
 * durations in whole seconds, one session's trials and per-trial gains, and averages over a
 * session list. Each slot starts from a fresh scratch database, writes sessions and trials through
 * the real session store, then reads them back through StatisticsQueries. The averages helper
 * always passes the output of sessionsWithDuration to averagesOver, so the average tests also
 * exercise how sessions are listed. Most cases are data-driven, with one row per rule about
 * rounding, pooling or text comparison.
 */
#include "db/statisticsqueries.h"

#include "db/databasemanager.h"
#include "db/databasesessionstore.h"

#include "scratchdatabase.h"

#include <QtTest>

#include <memory>

namespace {

// One trial to store: the correct answer, the answer given and the response time in milliseconds.
struct Answer {
    const char* correct;
    const char* given;
    int milliseconds;
};

} // namespace

// What the statistics screen reads: sessions with their durations, the
// averages over all of them, and one session's trials and gains.
class TestStatisticsQueries : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void unstoppedSessionHasZeroDuration();
    void durationIsWholeSecondsBetweenStoredTimes_data();
    void durationIsWholeSecondsBetweenStoredTimes();
    void trialsBelongToTheirSession();
    void trialGainsBelongToTheirSession();

    void averagesOverEmptyDatabaseAreZero();
    void averageTrialsCountsChosenTrials();
    void averageResponseTimeIsPooledMeanInSeconds_data();
    void averageResponseTimeIsPooledMeanInSeconds();
    void averageSuccessIsPooledPercentage_data();
    void averageSuccessIsPooledPercentage();
    void averageSuccessComparesAnswerTextsExactly_data();
    void averageSuccessComparesAnswerTextsExactly();
    void averageDurationCountsUnstoppedSessions();
    void averagesLeaveOutTrialsOfUnknownSessions();

private:
    // Creates a session with maxTrials chosen, sample id 1 and default settings, then stores each
    // answer as a trial without a gain.
    int addSession(int maxTrials, const QList<Answer>& answers);
    void setTimes(int sessionId, const QString& start, const QString& end);
    // Averages over every session in the database.
    SessionAverages averages();

    std::unique_ptr<ScratchDatabase> database;
    std::unique_ptr<DatabaseSessionStore> store;
    std::unique_ptr<StatisticsQueries> statistics;
};

void TestStatisticsQueries::init()
{
    database = std::make_unique<ScratchDatabase>();
    QVERIFY(database->isValid());
    store = std::make_unique<DatabaseSessionStore>(&database->manager());
    statistics = std::make_unique<StatisticsQueries>(database->manager());
}

void TestStatisticsQueries::cleanup()
{
    statistics.reset();
    store.reset();
    database.reset();
}

int TestStatisticsQueries::addSession(int maxTrials, const QList<Answer>& answers)
{
    const int sessionId = store->createSession(1, maxTrials, SessionSettings()).value_or(-1);
    for (const Answer& answer : answers)
        store->storeTrial(sessionId, {answer.correct, answer.given, answer.milliseconds, std::nullopt});
    return sessionId;
}

void TestStatisticsQueries::setTimes(int sessionId, const QString& start, const QString& end)
{
    // A null end becomes an unquoted SQL NULL, standing for a session that was never stopped; any
    // other end is quoted, even text that is not a time, such as yesterday below.
    const QString endValue = end.isNull() ? QString("NULL") : QString("'%1'").arg(end);
    QVERIFY(database->manager().exec(QString("UPDATE test_sessions SET start_time = '%1', end_time = %2 "
                                             "WHERE session_id = %3")
                                         .arg(start, endValue)
                                         .arg(sessionId)));
}

SessionAverages TestStatisticsQueries::averages()
{
    return statistics->averagesOver(statistics->sessionsWithDuration());
}

void TestStatisticsQueries::unstoppedSessionHasZeroDuration()
{
    const int sessionId = addSession(10, {});
    // Start is set and end is left NULL; the duration must come out as 0.
    setTimes(sessionId, "2024-03-01T10:00:00.000", QString());

    const QList<TestingSession> sessions = statistics->sessionsWithDuration();
    QCOMPARE(sessions.size(), 1);
    QCOMPARE(sessions[0].duration, 0);
}

void TestStatisticsQueries::durationIsWholeSecondsBetweenStoredTimes_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("duration");

    // 10:00:00.900 to 10:01:05.100 is 64.2 seconds, but dropping the milliseconds first gives
    // 10:01:05 minus 10:00:00, which is 65.
    QTest::newRow("milliseconds dropped before subtracting")
        << "2024-03-01T10:00:00.900" << "2024-03-01T10:01:05.100" << 65;
    // 30 seconds before midnight plus 10 after gives 40, so the date part must count, not just the
    // clock.
    QTest::newRow("across midnight") << "2024-03-01T23:59:30.000" << "2024-03-02T00:00:10.000" << 40;
    // One hour, two minutes and five seconds: 3600 + 120 + 5 = 3725.
    QTest::newRow("over an hour") << "2024-03-01T10:00:00.000" << "2024-03-01T11:02:05.000" << 3725;
    // A clock set back between start and stop: a duration is never negative.
    QTest::newRow("end before start") << "2024-03-01T10:00:10.000" << "2024-03-01T10:00:00.000" << 0;
    // An end that does not parse gives 0 rather than a failed query or a negative number.
    QTest::newRow("unreadable end") << "2024-03-01T10:00:00.000" << "yesterday" << 0;
}

void TestStatisticsQueries::durationIsWholeSecondsBetweenStoredTimes()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(int, duration);

    const int sessionId = addSession(10, {});
    setTimes(sessionId, start, end);
    const QList<TestingSession> sessions = statistics->sessionsWithDuration();
    QCOMPARE(sessions.size(), 1);
    QCOMPARE(sessions[0].duration, duration);
}

void TestStatisticsQueries::trialsBelongToTheirSession()
{
    // Two sessions with trials in a known order, so each query can be checked for picking up the
    // other session's trials.
    const int first = addSession(5, {{"A", "A", 1}, {"B", "B", 2}});
    const int second = addSession(5, {{"B", "A", 3}});

    const QList<SessionTrial> firstTrials = statistics->trialsOfSession(first);
    QCOMPARE(firstTrials.size(), 2);
    QCOMPARE(firstTrials[0].responseTime, 1);
    QCOMPARE(firstTrials[1].responseTime, 2);
    // Trials come back in insertion order, by increasing trial id.
    QVERIFY(firstTrials[0].trialId < firstTrials[1].trialId);
    const QList<SessionTrial> secondTrials = statistics->trialsOfSession(second);
    QCOMPARE(secondTrials.size(), 1);
    QCOMPARE(secondTrials[0].responseTime, 3);
    QVERIFY(statistics->trialsOfSession(second + 1).isEmpty());
}

void TestStatisticsQueries::trialGainsBelongToTheirSession()
{
    const int sessionId = addSession(5, {});
    const int other = addSession(5, {});
    // Trials are stored interleaved across the two sessions, so ids run from 1 to 4 in the fresh
    // database: 1 and 3 belong to sessionId, 2 belongs to other, and 4 has no gain.
    QVERIFY(store->storeTrial(sessionId, {"A", "A", 10, 6.0}));
    QVERIFY(store->storeTrial(other, {"A", "A", 10, 5.0}));
    QVERIFY(store->storeTrial(sessionId, {"B", "A", 10, 4.5}));
    QVERIFY(store->storeTrial(sessionId, {"B", "B", 10, std::nullopt}));
    // Keys are trial ids; a trial without a gain has no entry at all.
    QCOMPARE(statistics->trialGainsOfSession(sessionId), (QMap<int, double>{{1, 6.0}, {3, 4.5}}));
    QCOMPARE(statistics->trialGainsOfSession(other), (QMap<int, double>{{2, 5.0}}));
}

void TestStatisticsQueries::averagesOverEmptyDatabaseAreZero()
{
    const SessionAverages empty = averages();
    // With no sessions, each average is 0 rather than a division by zero.
    QCOMPARE(empty.trialsPerSession, 0.0);
    QCOMPARE(empty.responseTimePerTrial, 0.0);
    QCOMPARE(empty.durationPerSession, 0.0);
    QCOMPARE(empty.successPerSession, 0.0);
}

void TestStatisticsQueries::averageTrialsCountsChosenTrials()
{
    addSession(1, {{"A", "A", 10}});
    QCOMPARE(averages().trialsPerSession, 1.0);
    // The chosen counts, not the answered trials.
    addSession(100, {});
    addSession(6, {{"A", "A", 10}});
    // The chosen counts 1, 100 and 6 over three sessions give 107 / 3, although only two trials
    // were answered.
    QCOMPARE(averages().trialsPerSession, 107.0 / 3.0);
}

void TestStatisticsQueries::averageResponseTimeIsPooledMeanInSeconds_data()
{
    QTest::addColumn<QList<QList<int>>>("sessions");
    QTest::addColumn<double>("seconds");

    QTest::newRow("one short answer") << QList<QList<int>>{{10}} << 0.010;
    QTest::newRow("just under a second") << QList<QList<int>>{{999}} << 0.999;
    // Pooled, 13000 ms over four trials is 3.25 s, where the mean of the session means, 2 s and 7
    // s, would be 4.5 s.
    QTest::newRow("pooled, not mean of session means") << QList<QList<int>>{{1000, 2000, 3000}, {7000}} << 3.25;
    // 1500 + 2500 ms over two trials is 2 s; the empty session neither adds a trial nor counts as
    // zero.
    QTest::newRow("session without trials adds nothing") << QList<QList<int>>{{1500}, {}, {2500}} << 2.0;
    QTest::newRow("no trials at all") << QList<QList<int>>{{}, {}} << 0.0;
    // The two times sum to 4e9 ms, beyond a 32-bit int, yet their mean must come out as 2,000,000
    // s.
    QTest::newRow("sum beyond 32 bits") << QList<QList<int>>{{2000000000, 2000000000}} << 2000000.0;
}

void TestStatisticsQueries::averageResponseTimeIsPooledMeanInSeconds()
{
    QFETCH(QList<QList<int>>, sessions);
    QFETCH(double, seconds);

    for (const QList<int>& times : sessions) {
        QList<Answer> answers;
        for (int milliseconds : times)
            answers.append({"A", "A", milliseconds});
        addSession(5, answers);
    }
    QCOMPARE(averages().responseTimePerTrial, seconds);
}

void TestStatisticsQueries::averageSuccessIsPooledPercentage_data()
{
    // For each session, how many correct and wrong trials to store; success is correct trials over
    // all trials, times 100.
    QTest::addColumn<QList<int>>("correctPerSession");
    QTest::addColumn<QList<int>>("wrongPerSession");
    QTest::addColumn<double>("percent");

    QTest::newRow("one right answer") << QList<int>{1} << QList<int>{0} << 100.0;
    QTest::newRow("one wrong answer") << QList<int>{0} << QList<int>{1} << 0.0;
    // 10 correct out of 40 pooled trials is 25%, where averaging the two sessions' 100% and 0%
    // would give 50%.
    QTest::newRow("pooled over sessions") << QList<int>{10, 0} << QList<int>{0, 30} << 25.0;
    // 3 of 4 is 75%; the session without trials does not pull the average down.
    QTest::newRow("session without trials") << QList<int>{3, 0} << QList<int>{1, 0} << 75.0;
}

void TestStatisticsQueries::averageSuccessIsPooledPercentage()
{
    QFETCH(QList<int>, correctPerSession);
    QFETCH(QList<int>, wrongPerSession);
    QFETCH(double, percent);

    for (int i = 0; i < correctPerSession.size(); ++i) {
        QList<Answer> answers;
        for (int n = 0; n < correctPerSession[i]; ++n)
            answers.append({n % 2 ? "A" : "B", n % 2 ? "A" : "B", 500});
        for (int n = 0; n < wrongPerSession[i]; ++n)
            answers.append({n % 2 ? "A" : "B", n % 2 ? "B" : "A", 500});
        addSession(40, answers);
    }
    QCOMPARE(averages().successPerSession, percent);
}

void TestStatisticsQueries::averageSuccessComparesAnswerTextsExactly_data()
{
    QTest::addColumn<QString>("correct");
    QTest::addColumn<QString>("given");
    QTest::addColumn<double>("percent");

    QTest::newRow("same label") << "B" << "B" << 100.0;
    // A difference in case counts as a different answer, and so does a trailing space below.
    QTest::newRow("other case") << "a" << "A" << 0.0;
    QTest::newRow("trailing space") << "A" << "A " << 0.0;
    // A missing text reads as an empty one.
    QTest::newRow("both missing") << QString() << QString() << 100.0;
    QTest::newRow("missing and empty") << QString() << "" << 100.0;
    // A missing correct answer does not match a label.
    QTest::newRow("missing and a label") << QString() << "A" << 0.0;
}

void TestStatisticsQueries::averageSuccessComparesAnswerTextsExactly()
{
    QFETCH(QString, correct);
    QFETCH(QString, given);
    QFETCH(double, percent);

    // One session with a single trial, so the expected percent is either 100 or 0.
    QVERIFY(store->storeTrial(addSession(5, {}), {correct, given, 500, std::nullopt}));
    QCOMPARE(averages().successPerSession, percent);
}

void TestStatisticsQueries::averageDurationCountsUnstoppedSessions()
{
    setTimes(addSession(5, {}), "2024-03-01T10:00:00.000", "2024-03-01T10:00:10.000");
    setTimes(addSession(5, {}), "2024-03-01T11:00:00.000", "2024-03-01T11:00:30.000");
    setTimes(addSession(5, {}), "2024-03-01T12:00:00.000", QString());
    // 10 + 30 + 0 seconds over three sessions: the unstopped session counts with zero duration,
    // giving 40 / 3 rather than 40 / 2.
    QCOMPARE(averages().durationPerSession, 40.0 / 3.0);

    // Stopped right after it started: never negative.
    QVERIFY(database->manager().exec("DELETE FROM test_sessions"));
    QVERIFY(store->storeEndTime(addSession(5, {})));
    QVERIFY(averages().durationPerSession >= 0.0);
}

void TestStatisticsQueries::averagesLeaveOutTrialsOfUnknownSessions()
{
    addSession(5, {{"A", "A", 1000}});
    // Session 99 does not exist, yet the trial is stored; the averages count only the known
    // session's single trial, 1000 ms and correct, so 1.0 s and 100%.
    QVERIFY(store->storeTrial(99, {"A", "B", 9000, std::nullopt}));
    QCOMPARE(averages().responseTimePerTrial, 1.0);
    QCOMPARE(averages().successPerSession, 100.0);
}

QTEST_GUILESS_MAIN(TestStatisticsQueries)
#include "tst_statisticsqueries.moc"
