/*
 * Reads the statistics screen's data through DatabaseManager. Each public method opens the
 * connection, prepares and runs one query, looks up the result columns by name once, and copies
 * each row into a plain struct. If the open or the run fails, the method returns the empty value
 * it has built so far. averagesOver takes its per-session means from the list it is given. Its
 * per-trial means come from one aggregate query over every session that has trials, so they do not
 * depend on which sessions the caller passes.
 */
#include "db/statisticsqueries.h"

#include "db/databasemanager.h"
#include "db/sessionsettingsreader.h"
#include "session/sessionduration.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace {

// The trials of every recorded session added up by SQLite in one pass:
// reading them into records, or running a query per session, takes seconds
// with thousands of sessions. A missing answer text compares as empty, as
// it reads into a record.
const char* const sumTrialsOfEverySession =
    "SELECT COUNT(*) AS trial_count, SUM(trials.response_time) AS response_time, "
    "SUM(COALESCE(trials.correct_response, '') = COALESCE(trials.user_response, '')) AS correct_count "
    "FROM trials INNER JOIN test_sessions ON trials.session_id = test_sessions.session_id";

// Over the trials of every session: how many, their summed response times
// in milliseconds, and how many were answered correctly.
struct TrialTotals {
    qint64 count = 0;
    qint64 responseTime = 0;
    qint64 correct = 0;
};

// The mean of one field over all sessions; 0.0 without sessions.
double meanOverSessions(const QList<TestingSession>& sessions, int TestingSession::*field)
{
    if (sessions.isEmpty())
        return 0.0;
    // The total is summed in 64 bits, so adding many int fields cannot wrap the way an int total
    // could. For example, maxTrials of 10, 20 and 30 sum to 60, and the mean is 60 / 3 = 20.0.
    qint64 total = 0;
    for (const TestingSession& session : sessions)
        total += session.*field;
    return double(total) / double(sessions.size());
}

// One mean pooled over the trials of all sessions (not a mean of session
// means); 0.0 without trials.
double meanOverTrials(qint64 total, qint64 trialCount)
{
    // This is a pooled mean. For example, 3000 ms summed over 4 trials gives 750.0, whichever
    // sessions those trials belong to.
    return trialCount == 0 ? 0.0 : double(total) / double(trialCount);
}

TrialTotals trialTotalsOfEverySession(DatabaseManager& database)
{
    TrialTotals totals;
    // Zero totals here make every per-trial average in averagesOver come out as 0.0.
    if (!database.open())
        return totals;
    QSqlQuery query = database.prepare(sumTrialsOfEverySession);
    // An aggregate without GROUP BY returns exactly one row. With no trials, COUNT is 0 and the
    // SUMs are NULL, and toLongLong reads those NULLs as 0.
    if (!database.exec(query) || !query.next())
        return totals;
    const QSqlRecord columns = query.record();
    // The columns are found by the AS aliases given in sumTrialsOfEverySession.
    totals.count = query.value(columns.indexOf("trial_count")).toLongLong();
    totals.responseTime = query.value(columns.indexOf("response_time")).toLongLong();
    totals.correct = query.value(columns.indexOf("correct_count")).toLongLong();
    return totals;
}

} // namespace

// Only a reference is kept, so the DatabaseManager must outlive this object.
StatisticsQueries::StatisticsQueries(DatabaseManager& database)
    : database(database)
{
}

QList<TestingSession> StatisticsQueries::sessionsWithDuration()
{
    QList<TestingSession> sessions;
    if (!database.open())
        return sessions;
    QSqlQuery query =
        database.prepare("SELECT session_id, sample_id, max_trials, start_time, end_time FROM test_sessions");
    if (!database.exec(query))
        return sessions;
    // The indexes are resolved once before the loop, so each row is then read by position.
    const QSqlRecord columns = query.record();
    const int sessionId = columns.indexOf("session_id");
    const int sampleId = columns.indexOf("sample_id");
    const int maxTrials = columns.indexOf("max_trials");
    const int startTime = columns.indexOf("start_time");
    const int endTime = columns.indexOf("end_time");
    while (query.next()) {
        TestingSession session;
        // A NULL column reads as 0 through toInt.
        session.sessionId = query.value(sessionId).toInt();
        session.sampleId = query.value(sampleId).toInt();
        session.maxTrials = query.value(maxTrials).toInt();
        session.duration = SessionDuration::seconds(query.value(startTime).toString(), query.value(endTime).toString());
        sessions.append(session);
    }
    return sessions;
}

SessionAverages StatisticsQueries::averagesOver(const QList<TestingSession>& sessions)
{
    // The totals are read before the means. A failed query gives count 0, and meanOverTrials then
    // returns 0.0 instead of dividing by zero.
    const TrialTotals totals = trialTotalsOfEverySession(database);
    SessionAverages averages;
    averages.trialsPerSession = meanOverSessions(sessions, &TestingSession::maxTrials);
    // Milliseconds are turned into seconds. For example, 3000 ms over 4 trials is 750 ms, which
    // becomes 0.75 s.
    averages.responseTimePerTrial = meanOverTrials(totals.responseTime, totals.count) / 1000.0;
    // Sessions without an end time have a duration of 0, but they still count in the divisor.
    averages.durationPerSession = meanOverSessions(sessions, &TestingSession::duration);
    // The result is a percentage of all trials. For example, 3 correct out of 4 gives 0.75 * 100 =
    // 75.0, and sessions with more trials weigh more.
    averages.successPerSession = meanOverTrials(totals.correct, totals.count) * 100.0;
    return averages;
}

QList<SessionTrial> StatisticsQueries::trialsOfSession(int sessionId)
{
    QList<SessionTrial> trials;
    if (!database.open())
        return trials;
    QSqlQuery query = database.prepare("SELECT trial_id, session_id, correct_response, user_response, response_time "
                                       "FROM trials WHERE session_id = ?");
    // This binds the single positional placeholder in the WHERE clause.
    query.addBindValue(sessionId);
    if (!database.exec(query))
        return trials;
    const QSqlRecord columns = query.record();
    const int trialId = columns.indexOf("trial_id");
    const int trialSessionId = columns.indexOf("session_id");
    const int correctResponse = columns.indexOf("correct_response");
    const int userResponse = columns.indexOf("user_response");
    const int responseTime = columns.indexOf("response_time");
    while (query.next()) {
        SessionTrial trial;
        trial.trialId = query.value(trialId).toInt();
        trial.sessionId = query.value(trialSessionId).toInt();
        // A NULL answer reads as an empty string, which matches the COALESCE to '' used in the
        // aggregate query.
        trial.correctResponse = query.value(correctResponse).toString();
        trial.userResponse = query.value(userResponse).toString();
        trial.responseTime = query.value(responseTime).toInt();
        trials.append(trial);
    }
    return trials;
}

std::optional<SessionSettings> StatisticsQueries::settingsOfSession(int sessionId)
{
    if (!database.open())
        return std::nullopt;
    // The column list is text spliced in with arg, because only values can be bound. The session
    // id is still bound as a value.
    QSqlQuery query = database.prepare(QStringLiteral("SELECT %1 FROM session_settings WHERE session_id = ?")
                                           .arg(SessionSettingsReader::selectList()));
    query.addBindValue(sessionId);
    // Only the first row is read. A session with no settings row yields no row and returns none.
    if (!database.exec(query) || !query.next())
        return std::nullopt;
    // The reader is built from this query's own record, so its column indexes match the row that
    // is read. read itself may still return none.
    return SessionSettingsReader(query.record()).read(query);
}

QMap<int, double> StatisticsQueries::trialGainsOfSession(int sessionId)
{
    QMap<int, double> gains;
    if (!database.open())
        return gains;
    // The aliases give the joined columns plain names, so indexOf("trial_id") finds them.
    QSqlQuery query = database.prepare("SELECT trial_gains.trial_id AS trial_id, trial_gains.gain_db AS gain_db "
                                       "FROM trial_gains INNER JOIN trials ON trials.trial_id = trial_gains.trial_id "
                                       "WHERE trials.session_id = ?");
    query.addBindValue(sessionId);
    if (!database.exec(query))
        return gains;
    const QSqlRecord columns = query.record();
    const int trialId = columns.indexOf("trial_id");
    const int gainDb = columns.indexOf("gain_db");
    while (query.next())
        gains.insert(query.value(trialId).toInt(), query.value(gainDb).toDouble());
    return gains;
}
