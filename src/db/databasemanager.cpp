#include "db/databasemanager.h"

#include <QDateTime>
#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace {

const char* const databaseFileName = "audio_testing.db";

// The declarations below are those of every database file already written;
// they must stay as they are so that old files open unchanged.
const char* const createAudioSamplesTable =
    "CREATE TABLE IF NOT EXISTS audio_samples ("
    "sample_id INTEGER PRIMARY KEY, "
    "file_name VARCHAR(255), "
    "path VARCHAR(255), "
    "other_properties VARCHAR(255))";

const char* const createTestSessionsTable =
    "CREATE TABLE IF NOT EXISTS test_sessions ("
    "session_id INTEGER PRIMARY KEY, "
    "sample_id INTEGER, "
    "max_trials INTEGER, "
    "start_time TIMESTAMP, "
    "end_time TIMESTAMP, "
    "FOREIGN KEY (sample_id) REFERENCES audio_samples(sample_id))";

const char* const createTrialsTable =
    "CREATE TABLE IF NOT EXISTS trials ("
    "trial_id INTEGER PRIMARY KEY, "
    "session_id INTEGER, "
    "correct_response VARCHAR(255), "
    "user_response VARCHAR(255), "
    "response_time INTEGER, "
    "FOREIGN KEY (session_id) REFERENCES test_sessions(session_id))";

// The statistics read the trials of every session; without this index each
// read scans the whole table.
const char* const createTrialsSessionIndex =
    "CREATE INDEX IF NOT EXISTS trials_session_id ON trials(session_id)";

const char* const selectTrialsOfSession =
    "SELECT trial_id, session_id, correct_response, user_response, response_time FROM trials WHERE session_id = ?";

// The trials of every recorded session added up by SQLite in one pass:
// reading them into records, or running a query per session, takes seconds
// with thousands of sessions. A missing answer text compares as empty, as
// it reads into a record.
const char* const sumTrialsOfEverySession =
    "SELECT COUNT(*), SUM(trials.response_time), "
    "SUM(COALESCE(trials.correct_response, '') = COALESCE(trials.user_response, '')) "
    "FROM trials INNER JOIN test_sessions ON trials.session_id = test_sessions.session_id";

const char* const exportSelect =
    "SELECT test_sessions.session_id, test_sessions.start_time, test_sessions.end_time, "
    "audio_samples.file_name, "
    "strftime('%s', test_sessions.end_time) - strftime('%s', test_sessions.start_time) AS duration, "
    "trials.trial_id, trials.correct_response, trials.user_response, trials.response_time "
    "FROM test_sessions "
    "INNER JOIN trials ON test_sessions.session_id = trials.session_id "
    "INNER JOIN audio_samples ON test_sessions.sample_id = audio_samples.sample_id";

QList<TestSessionData> readExportRows(QSqlQuery& query)
{
    QList<TestSessionData> rows;
    while (query.next()) {
        TestSessionData row;
        row.sessionId = query.value(0).toInt();
        row.sessionStartDate = query.value(1).toString();
        row.sessionEndDate = query.value(2).toString();
        row.sampleFileName = query.value(3).toString();
        row.sessionDuration = query.value(4).toInt();
        row.trialId = query.value(5).toInt();
        row.correctResponse = query.value(6).toString();
        row.userResponse = query.value(7).toString();
        row.responseTime = query.value(8).toInt();
        rows.append(row);
    }
    return rows;
}

// The mean of one field over all sessions; 0.0 without sessions.
double meanOverSessions(const QList<TestingSession>& sessions, int TestingSession::*field)
{
    if (sessions.isEmpty())
        return 0.0;
    qint64 total = 0;
    for (const TestingSession& session : sessions)
        total += session.*field;
    return double(total) / double(sessions.size());
}

// One mean pooled over the trials of all sessions (not a mean of session
// means); 0.0 without trials.
double meanOverTrials(qint64 total, qint64 trialCount)
{
    return trialCount == 0 ? 0.0 : double(total) / double(trialCount);
}

} // namespace

DatabaseManager::DatabaseManager(QObject* parent)
    : QObject(parent)
{
    db = QSqlDatabase::addDatabase("QSQLITE");
    db.setDatabaseName(databaseFileName);
}

DatabaseManager::~DatabaseManager()
{
    closeDatabase();

    // Give the default connection back, unless a later manager has taken it
    // over in the meantime.
    const bool stillOurs = QSqlDatabase::database(QSqlDatabase::defaultConnection, false).driver() == db.driver();
    db = QSqlDatabase();
    if (stillOurs)
        QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
}

bool DatabaseManager::openDatabase()
{
    const bool opened = db.open();
    if (!opened)
        qDebug().noquote() << QStringLiteral("Error opening database: ") + db.lastError().text();
    return opened;
}

void DatabaseManager::closeDatabase()
{
    if (db.isOpen())
        db.close();
}

bool DatabaseManager::executeQuery(const QString& sql)
{
    QSqlQuery query(db);
    const bool ok = query.exec(sql);
    if (!ok)
        qDebug().noquote() << QStringLiteral("Database error: ") + query.lastError().text();
    return ok;
}

bool DatabaseManager::executeQuery(QSqlQuery& query)
{
    // A failed prepare leaves its reason here; exec() would only add "No query".
    const QSqlError prepareError = query.lastError();
    const bool ok = query.exec();
    if (!ok) {
        const QSqlError error = prepareError.isValid() ? prepareError : query.lastError();
        qDebug().noquote() << QStringLiteral("Database error: ") + error.text();
    }
    return ok;
}

bool DatabaseManager::setupDatabase()
{
    if (!openDatabase()) {
        qDebug() << "Error: Unable to open database.";
        return false;
    }
    for (const char* createTable : {createAudioSamplesTable, createTestSessionsTable, createTrialsTable}) {
        if (!executeQuery(QString::fromLatin1(createTable)))
            return false;
    }
    // Only a speed-up: a file that cannot take it (read-only) still works.
    executeQuery(QString::fromLatin1(createTrialsSessionIndex));
    return true;
}

bool DatabaseManager::dropAndRecreateTables()
{
    if (!openDatabase())
        return false;
    bool dropped = true;
    for (const char* table : {"audio_samples", "test_sessions", "trials"})
        dropped = executeQuery(QStringLiteral("DROP TABLE IF EXISTS %1;").arg(QLatin1String(table))) && dropped;
    // Tables that could not be dropped still hold their rows: that is no reset.
    return setupDatabase() && dropped;
}

bool DatabaseManager::insertAudioFile(const QString& filePath, const QString& fileName)
{
    if (!openDatabase())
        return false;
    QSqlQuery query(db);
    query.prepare("SELECT * FROM audio_samples WHERE path = ?");
    query.addBindValue(filePath);
    if (!executeQuery(query))
        return false;
    if (query.next())
        return false;

    query.prepare("INSERT INTO audio_samples (file_name, path) VALUES (?, ?)");
    query.addBindValue(fileName);
    query.addBindValue(filePath);
    return executeQuery(query);
}

QList<AudioSample> DatabaseManager::getAudioFiles()
{
    QList<AudioSample> samples;
    if (!openDatabase())
        return samples;
    QSqlQuery query(db);
    query.prepare("SELECT sample_id, file_name, path FROM audio_samples");
    if (!executeQuery(query))
        return samples;
    while (query.next()) {
        AudioSample sample;
        sample.sampleId = query.value(0).toInt();
        sample.fileName = query.value(1).toString();
        sample.path = query.value(2).toString();
        samples.append(sample);
    }
    return samples;
}

bool DatabaseManager::clearAudioFiles()
{
    if (!openDatabase())
        return false;
    return executeQuery(QStringLiteral("DELETE FROM audio_samples"));
}

int DatabaseManager::createTestSession(int sampleId, int maxTrials)
{
    if (!openDatabase())
        return -1;
    QSqlQuery query(db);
    query.prepare("INSERT INTO test_sessions (sample_id, max_trials, start_time) VALUES (?, ?, ?)");
    query.addBindValue(sampleId);
    query.addBindValue(maxTrials);
    query.addBindValue(QDateTime::currentDateTime());
    if (!executeQuery(query))
        return -1;
    return query.lastInsertId().toInt();
}

bool DatabaseManager::updateTestSessionEndTime(int sessionId)
{
    if (!openDatabase())
        return false;
    QSqlQuery query(db);
    query.prepare("UPDATE test_sessions SET end_time = ? WHERE session_id = ?");
    query.addBindValue(QDateTime::currentDateTime());
    query.addBindValue(sessionId);
    return executeQuery(query);
}

QList<TestingSession> DatabaseManager::getSessionsWithDuration()
{
    QList<TestingSession> sessions;
    if (!openDatabase())
        return sessions;
    QSqlQuery query(db);
    query.prepare("SELECT session_id, sample_id, max_trials, "
                  "strftime('%s', end_time) - strftime('%s', start_time) AS duration FROM test_sessions");
    if (!executeQuery(query))
        return sessions;
    while (query.next()) {
        TestingSession session;
        session.sessionId = query.value(0).toInt();
        session.sampleId = query.value(1).toInt();
        session.maxTrials = query.value(2).toInt();
        session.duration = query.value(3).toInt();
        sessions.append(session);
    }
    return sessions;
}

bool DatabaseManager::insertTrial(int sessionId, const QString& correctResponse, const QString& userResponse,
                                  int responseTime)
{
    if (!openDatabase())
        return false;
    QSqlQuery query(db);
    query.prepare("INSERT INTO trials (session_id, correct_response, user_response, response_time) "
                  "VALUES (?, ?, ?, ?)");
    query.addBindValue(sessionId);
    query.addBindValue(correctResponse);
    query.addBindValue(userResponse);
    query.addBindValue(responseTime);
    return executeQuery(query);
}

QList<SessionTrial> DatabaseManager::getTrialsForSession(int sessionId)
{
    if (!openDatabase())
        return QList<SessionTrial>();
    QSqlQuery query(db);
    query.prepare(selectTrialsOfSession);
    return readTrialsForSession(query, sessionId);
}

// Runs the prepared trials query for one session.
QList<SessionTrial> DatabaseManager::readTrialsForSession(QSqlQuery& trialsQuery, int sessionId)
{
    QList<SessionTrial> trials;
    trialsQuery.bindValue(0, sessionId);
    if (!executeQuery(trialsQuery))
        return trials;
    while (trialsQuery.next()) {
        SessionTrial trial;
        trial.trialId = trialsQuery.value(0).toInt();
        trial.sessionId = trialsQuery.value(1).toInt();
        trial.correctResponse = trialsQuery.value(2).toString();
        trial.userResponse = trialsQuery.value(3).toString();
        trial.responseTime = trialsQuery.value(4).toInt();
        trials.append(trial);
    }
    return trials;
}

DatabaseManager::TrialTotals DatabaseManager::getTrialTotalsOfEverySession()
{
    TrialTotals totals;
    if (!openDatabase())
        return totals;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(sumTrialsOfEverySession);
    if (!executeQuery(query) || !query.next())
        return totals;
    totals.count = query.value(0).toLongLong();
    totals.responseTime = query.value(1).toLongLong();
    totals.correct = query.value(2).toLongLong();
    return totals;
}

double DatabaseManager::getAverageTrialsPerSession()
{
    return meanOverSessions(getSessionsWithDuration(), &TestingSession::maxTrials);
}

double DatabaseManager::getAverageResponseTimePerTrial()
{
    const TrialTotals totals = getTrialTotalsOfEverySession();
    return meanOverTrials(totals.responseTime, totals.count) / 1000.0;
}

double DatabaseManager::getAverageDurationPerSession()
{
    return meanOverSessions(getSessionsWithDuration(), &TestingSession::duration);
}

double DatabaseManager::getAverageSuccessPerSession()
{
    const TrialTotals totals = getTrialTotalsOfEverySession();
    return meanOverTrials(totals.correct, totals.count) * 100.0;
}

QMap<QString, QMap<QString, int>> DatabaseManager::getConfusionMatrixCountsForSession(int sessionId)
{
    QMap<QString, QMap<QString, int>> counts;
    const QStringList labels = {QStringLiteral("A"), QStringLiteral("B")};
    for (const QString& actual : labels) {
        for (const QString& predicted : labels) {
            QSqlQuery query(db);
            query.prepare("SELECT COUNT(*) FROM trials WHERE correct_response = :actual "
                          "AND user_response = :predicted AND session_id = :sessionId");
            query.bindValue(":actual", actual);
            query.bindValue(":predicted", predicted);
            query.bindValue(":sessionId", sessionId);
            if (!query.exec()) {
                qWarning().noquote() << "Failed to execute query:" << query.lastError().text();
                continue;
            }
            if (query.next())
                counts[actual][predicted] = query.value(0).toInt();
        }
    }
    return counts;
}

QList<TestSessionData> DatabaseManager::returnExportDataForAllSessions()
{
    QSqlQuery query(db);
    query.prepare(QString::fromLatin1(exportSelect));
    query.exec();
    return readExportRows(query);
}

QList<TestSessionData> DatabaseManager::returnExportDataForSession(int sessionId)
{
    QSqlQuery query(db);
    query.prepare(QString::fromLatin1(exportSelect) + " WHERE test_sessions.session_id = :sessionId");
    query.bindValue(":sessionId", sessionId);
    query.exec();
    return readExportRows(query);
}
