/*
 * Builds the CSV export rows with one SQL join over sessions, trials and audio files. The settings
 * and trial gain columns are added only where the open file has those tables. readRows runs the
 * statement, finds the column positions once through ExportColumns, and turns each result row into
 * a TestSessionData with readRow. The session duration is computed from the two stored time texts.
 */
#include "db/exportqueries.h"

#include "db/databasemanager.h"
#include "db/databaseschema.h"
#include "db/sessionsettingsreader.h"
#include "session/sessionduration.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace {

// The columns of an export row, looked up once per query.
struct ExportColumns {
    explicit ExportColumns(const QSqlRecord& columns)
        : sessionId(columns.indexOf("session_id"))
        , startTime(columns.indexOf("start_time"))
        , endTime(columns.indexOf("end_time"))
        , sampleFileName(columns.indexOf("sample_file_name"))
        , trialId(columns.indexOf("trial_id"))
        , correctResponse(columns.indexOf("correct_response"))
        , userResponse(columns.indexOf("user_response"))
        , responseTime(columns.indexOf("response_time"))
        , trialGainDb(columns.indexOf("trial_gain_db"))
        , settings(columns)
    {
    }

    int sessionId;
    int startTime;
    int endTime;
    int sampleFileName;
    int trialId;
    int correctResponse;
    int userResponse;
    int responseTime;
    int trialGainDb; // -1 in a file without trial gains
    // Finds its own columns in the same record and reads no settings when the settings columns are
    // absent.
    SessionSettingsReader settings;
};

TestSessionData readRow(const QSqlQuery& query, const ExportColumns& columns)
{
    TestSessionData row;
    row.sessionId = query.value(columns.sessionId).toInt();
    row.sessionStartDate = query.value(columns.startTime).toString();
    row.sessionEndDate = query.value(columns.endTime).toString();
    row.sampleFileName = query.value(columns.sampleFileName).toString();
    // Derived rather than read: a session that never ended has a null end time, read here as an
    // empty text, and SessionDuration decides what that gives.
    row.sessionDuration = SessionDuration::seconds(row.sessionStartDate, row.sessionEndDate);
    row.trialId = query.value(columns.trialId).toInt();
    row.correctResponse = query.value(columns.correctResponse).toString();
    row.userResponse = query.value(columns.userResponse).toString();
    row.responseTime = query.value(columns.responseTime).toInt();
    row.settings = columns.settings.read(query);
    // A trial stored without a gain row comes back as NULL from the left join and leaves
    // trialGainDb unset, as does a select without that column.
    if (columns.trialGainDb >= 0 && !query.value(columns.trialGainDb).isNull())
        row.trialGainDb = query.value(columns.trialGainDb).toDouble();
    return row;
}

} // namespace

ExportQueries::ExportQueries(DatabaseManager& database)
    : database(database)
{
}

QList<TestSessionData> ExportQueries::rowsOfAllSessions(QString* error)
{
    return readRows(std::nullopt, error);
}

QList<TestSessionData> ExportQueries::rowsOfSession(int sessionId, QString* error)
{
    return readRows(sessionId, error);
}

QList<TestSessionData> ExportQueries::readRows(std::optional<int> sessionId, QString* error)
{
    // Cleared first so that a successful read, even one without rows, leaves *error empty.
    if (error)
        error->clear();
    if (!database.open()) {
        if (error)
            *error = database.connection().lastError().text();
        return {};
    }
    QSqlQuery query =
        database.prepare(sessionId ? select() + QStringLiteral(" WHERE test_sessions.session_id = ?") : select());
    if (sessionId)
        query.addBindValue(*sessionId);
    if (!database.exec(query, error))
        return {};
    QList<TestSessionData> rows;
    // Positions are taken from the result's record, so the optional columns resolve to -1 when the
    // select left them out.
    const ExportColumns columns(query.record());
    while (query.next())
        rows.append(readRow(query, columns));
    // A read that stops part way is a failure, not a shorter export.
    if (query.lastError().isValid()) {
        if (error)
            *error = query.lastError().text();
        return {};
    }
    return rows;
}

// Durations are computed in code from the stored texts (see SessionDuration):
// SQLite's strftime would read the local times as UTC. A file without the
// newer tables (an older one that could not take them) exports without
// settings and trial gains.
QString ExportQueries::select()
{
    DatabaseSchema schema(database);
    const bool withSettings = schema.hasSessionSettings();
    const bool withGains = schema.hasTrialGains();
    QString sql = QStringLiteral("SELECT test_sessions.session_id AS session_id, "
                                 "test_sessions.start_time AS start_time, test_sessions.end_time AS end_time, "
                                 "audio_samples.file_name AS sample_file_name, trials.trial_id AS trial_id, "
                                 "trials.correct_response AS correct_response, "
                                 "trials.user_response AS user_response, trials.response_time AS response_time");
    // Added only when the table exists: naming a missing table would make the prepare fail, and
    // the whole export with it.
    if (withSettings)
        sql += QStringLiteral(", ") + SessionSettingsReader::selectList();
    if (withGains)
        sql += QStringLiteral(", trial_gains.gain_db AS trial_gain_db");
    sql += QStringLiteral(" FROM test_sessions "
                          "INNER JOIN trials ON test_sessions.session_id = trials.session_id "
                          "INNER JOIN audio_samples ON test_sessions.sample_id = audio_samples.sample_id");
    // Left joins keep the trials of sessions recorded without a settings row or without gains;
    // those columns read as NULL.
    if (withSettings)
        sql += QStringLiteral(" LEFT JOIN session_settings ON session_settings.session_id = test_sessions.session_id");
    if (withGains)
        sql += QStringLiteral(" LEFT JOIN trial_gains ON trial_gains.trial_id = trials.trial_id");
    return sql;
}
