#include "db/databasemanager.h"

#include "db/dblog.h"
#include "session/filtertypekey.h"
#include "session/sessionduration.h"

#include <QDateTime>
#include <QSqlError>
#include <QRegularExpression>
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

// One row per test session, written in the same transaction as its
// test_sessions row. The columns after file_frames are for procedures beyond
// the fixed ABX test and stay NULL for it.
const char* const createSessionSettingsTable =
    "CREATE TABLE IF NOT EXISTS session_settings ("
    "session_id INTEGER PRIMARY KEY, "
    "filter_type TEXT, "
    "gain_db REAL, "
    "frequency_hz INTEGER, "
    "volume_percent INTEGER, "
    "server_sample_rate INTEGER, "
    "file_name TEXT, "
    "file_sha256 TEXT, "
    "file_sample_rate INTEGER, "
    "file_channels INTEGER, "
    "file_frames INTEGER, "
    "procedure TEXT DEFAULT 'fixed', "
    "threshold_db REAL, "
    "threshold_sd REAL, "
    "loop_start_frame INTEGER, "
    "loop_end_frame INTEGER, "
    "keep_position INTEGER, "
    "loudness_match_db REAL, "
    "unheard_answers INTEGER, "
    "FOREIGN KEY (session_id) REFERENCES test_sessions(session_id))";

// The gain of each trial, for procedures that change it from trial to trial.
const char* const createTrialGainsTable =
    "CREATE TABLE IF NOT EXISTS trial_gains ("
    "trial_id INTEGER PRIMARY KEY, "
    "gain_db REAL, "
    "FOREIGN KEY (trial_id) REFERENCES trials(trial_id))";

// The settings columns in the order readSettings expects them.
const char* const settingsColumns =
    "session_settings.session_id, session_settings.filter_type, session_settings.gain_db, "
    "session_settings.frequency_hz, session_settings.volume_percent, session_settings.server_sample_rate, "
    "session_settings.file_name, session_settings.file_sha256, session_settings.file_sample_rate, "
    "session_settings.file_channels, session_settings.file_frames, session_settings.procedure, "
    "session_settings.threshold_db, session_settings.threshold_sd, session_settings.loop_start_frame, "
    "session_settings.loop_end_frame, session_settings.keep_position, session_settings.loudness_match_db, "
    "session_settings.unheard_answers";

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

// Durations are computed in code from the stored texts (see SessionDuration):
// SQLite's strftime would read the local times as UTC. A file without the
// settings table (an older one that could not take it) exports empty settings.
QString exportSelect(bool withSettings, bool withGains)
{
    QString settings = QLatin1String(settingsColumns);
    if (!withSettings)
        settings.replace(QRegularExpression(QStringLiteral("session_settings\\.\\w+")), QStringLiteral("NULL"));
    return QStringLiteral("SELECT test_sessions.session_id, test_sessions.start_time, test_sessions.end_time, "
                          "audio_samples.file_name, "
                          "trials.trial_id, trials.correct_response, trials.user_response, trials.response_time, ")
           + settings + (withGains ? QStringLiteral(", trial_gains.gain_db") : QStringLiteral(", NULL"))
           + QStringLiteral(" FROM test_sessions "
                            "INNER JOIN trials ON test_sessions.session_id = trials.session_id "
                            "INNER JOIN audio_samples ON test_sessions.sample_id = audio_samples.sample_id")
           + (withSettings ? QStringLiteral(" LEFT JOIN session_settings "
                                            "ON session_settings.session_id = test_sessions.session_id")
                           : QString())
           + (withGains ? QStringLiteral(" LEFT JOIN trial_gains ON trial_gains.trial_id = trials.trial_id")
                        : QString());
}

template <typename Value>
std::optional<Value> optionalValue(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    return value.value<Value>();
}

QVariant nullable(const std::optional<double>& value)
{
    return value ? QVariant(*value) : QVariant(QMetaType(QMetaType::Double));
}

// The settings columns from `first` on; none when the session has no row.
std::optional<SessionSettings> readSettings(const QSqlQuery& query, int first)
{
    if (query.value(first).isNull())
        return std::nullopt;
    SessionSettings settings;
    settings.filterType = FilterTypeKey::parse(query.value(first + 1).toString()).value_or(FilterType::HighShelf);
    settings.gainDb = query.value(first + 2).toDouble();
    settings.frequencyHz = query.value(first + 3).toInt();
    settings.volumePercent = query.value(first + 4).toInt();
    settings.serverSampleRate = query.value(first + 5).toInt();
    settings.fileName = query.value(first + 6).toString();
    settings.fileSha256 = query.value(first + 7).toString();
    settings.fileSampleRate = query.value(first + 8).toInt();
    settings.fileChannels = query.value(first + 9).toInt();
    settings.fileFrames = query.value(first + 10).toLongLong();
    if (!query.value(first + 11).isNull())
        settings.procedure = query.value(first + 11).toString();
    settings.thresholdDb = optionalValue<double>(query.value(first + 12));
    settings.thresholdSd = optionalValue<double>(query.value(first + 13));
    settings.loopStartFrame = optionalValue<qint64>(query.value(first + 14));
    settings.loopEndFrame = optionalValue<qint64>(query.value(first + 15));
    settings.keepPosition = optionalValue<bool>(query.value(first + 16));
    settings.loudnessMatchDb = optionalValue<double>(query.value(first + 17));
    settings.unheardAnswers = query.value(first + 18).toInt();
    return settings;
}

QList<TestSessionData> readExportRows(QSqlQuery& query)
{
    QList<TestSessionData> rows;
    while (query.next()) {
        TestSessionData row;
        row.sessionId = query.value(0).toInt();
        row.sessionStartDate = query.value(1).toString();
        row.sessionEndDate = query.value(2).toString();
        row.sampleFileName = query.value(3).toString();
        row.sessionDuration = SessionDuration::seconds(row.sessionStartDate, row.sessionEndDate);
        row.trialId = query.value(4).toInt();
        row.correctResponse = query.value(5).toString();
        row.userResponse = query.value(6).toString();
        row.responseTime = query.value(7).toInt();
        row.settings = readSettings(query, 8);
        row.trialGainDb = optionalValue<double>(query.value(27));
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

// Opened once and kept: opening again would close the file first, costing
// more than most queries and ending any running transaction. A file that
// could not be opened is tried again at the next call.
bool DatabaseManager::openDatabase()
{
    if (db.isOpen())
        return true;
    const bool opened = db.open();
    if (!opened)
        qCWarning(lcDb).noquote() << QStringLiteral("Error opening database: ") + db.lastError().text();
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
        qCWarning(lcDb).noquote() << QStringLiteral("Database error: ") + query.lastError().text();
    return ok;
}

bool DatabaseManager::executeQuery(QSqlQuery& query)
{
    // A failed prepare leaves its reason here; exec() would only add "No query".
    const QSqlError prepareError = query.lastError();
    const bool ok = query.exec();
    if (!ok) {
        const QSqlError error = prepareError.isValid() ? prepareError : query.lastError();
        qCWarning(lcDb).noquote() << QStringLiteral("Database error: ") + error.text();
    }
    return ok;
}

bool DatabaseManager::setupDatabase()
{
    if (!openDatabase()) {
        qCWarning(lcDb) << "Error: Unable to open database.";
        return false;
    }
    for (const char* createTable : {createAudioSamplesTable, createTestSessionsTable, createTrialsTable}) {
        if (!executeQuery(QString::fromLatin1(createTable)))
            return false;
    }
    // An older file that cannot take the newer tables (read-only) still
    // shows and exports what it holds; new sessions need them.
    executeQuery(QString::fromLatin1(createSessionSettingsTable));
    executeQuery(QString::fromLatin1(createTrialGainsTable));
    // Only a speed-up: a file that cannot take it (read-only) still works.
    executeQuery(QString::fromLatin1(createTrialsSessionIndex));
    return true;
}

bool DatabaseManager::dropAndRecreateTables()
{
    if (!openDatabase())
        return false;
    bool dropped = true;
    for (const char* table : {"audio_samples", "test_sessions", "trials", "session_settings", "trial_gains"})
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
    // Read once in order: no copy of every row kept for going back.
    query.setForwardOnly(true);
    query.prepare("SELECT session_id, sample_id, max_trials, start_time, end_time FROM test_sessions");
    if (!executeQuery(query))
        return sessions;
    while (query.next()) {
        TestingSession session;
        session.sessionId = query.value(0).toInt();
        session.sampleId = query.value(1).toInt();
        session.maxTrials = query.value(2).toInt();
        session.duration = SessionDuration::seconds(query.value(3).toString(), query.value(4).toString());
        sessions.append(session);
    }
    return sessions;
}

bool DatabaseManager::insertTrial(int sessionId, const QString& correctResponse, const QString& userResponse,
                                  int responseTime)
{
    if (!openDatabase())
        return false;
    return insertTrialRow(sessionId, correctResponse, userResponse, responseTime) != -1;
}

int DatabaseManager::insertTrialRow(int sessionId, const QString& correctResponse, const QString& userResponse,
                                    int responseTime)
{
    QSqlQuery query(db);
    query.prepare("INSERT INTO trials (session_id, correct_response, user_response, response_time) "
                  "VALUES (?, ?, ?, ?)");
    query.addBindValue(sessionId);
    query.addBindValue(correctResponse);
    query.addBindValue(userResponse);
    query.addBindValue(responseTime);
    if (!executeQuery(query))
        return -1;
    return query.lastInsertId().toInt();
}

bool DatabaseManager::insertTrialWithGain(int sessionId, const QString& correctResponse,
                                          const QString& userResponse, int responseTime, double gainDb)
{
    if (!openDatabase())
        return false;
    // A trial without its gain would leave a gap in the session's staircase.
    if (!db.transaction()) {
        qCWarning(lcDb).noquote() << QStringLiteral("Database error: ") + db.lastError().text();
        return false;
    }
    const int trialId = insertTrialRow(sessionId, correctResponse, userResponse, responseTime);
    const bool stored = trialId != -1 && insertTrialGainRow(trialId, gainDb);
    if (!stored || !db.commit()) {
        if (stored)
            qCWarning(lcDb).noquote() << QStringLiteral("Database error: ") + db.lastError().text();
        db.rollback();
        return false;
    }
    return true;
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
    return meanResponseSeconds(getTrialTotalsOfEverySession());
}

double DatabaseManager::getAverageDurationPerSession()
{
    return meanOverSessions(getSessionsWithDuration(), &TestingSession::duration);
}

double DatabaseManager::getAverageSuccessPerSession()
{
    return successPercent(getTrialTotalsOfEverySession());
}

SessionAverages DatabaseManager::getAverages(const QList<TestingSession>& sessions)
{
    const TrialTotals totals = getTrialTotalsOfEverySession();
    SessionAverages averages;
    averages.trialsPerSession = meanOverSessions(sessions, &TestingSession::maxTrials);
    averages.responseTimePerTrial = meanResponseSeconds(totals);
    averages.durationPerSession = meanOverSessions(sessions, &TestingSession::duration);
    averages.successPerSession = successPercent(totals);
    return averages;
}

double DatabaseManager::meanResponseSeconds(const TrialTotals& totals)
{
    return meanOverTrials(totals.responseTime, totals.count) / 1000.0;
}

double DatabaseManager::successPercent(const TrialTotals& totals)
{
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
                qCWarning(lcDb).noquote() << "Failed to execute query:" << query.lastError().text();
                continue;
            }
            if (query.next())
                counts[actual][predicted] = query.value(0).toInt();
        }
    }
    return counts;
}

QList<TestSessionData> DatabaseManager::returnExportDataForAllSessions(QString* error)
{
    QSqlQuery query(db);
    query.prepare(exportSelect(hasSessionSettingsTable(), hasTrialGainsTable()));
    return runExportQuery(query, error);
}

QList<TestSessionData> DatabaseManager::returnExportDataForSession(int sessionId, QString* error)
{
    QSqlQuery query(db);
    query.prepare(exportSelect(hasSessionSettingsTable(), hasTrialGainsTable())
                  + " WHERE test_sessions.session_id = :sessionId");
    query.bindValue(":sessionId", sessionId);
    return runExportQuery(query, error);
}

bool DatabaseManager::hasSessionSettingsTable()
{
    return db.tables().contains(QStringLiteral("session_settings"));
}

bool DatabaseManager::hasTrialGainsTable()
{
    return db.tables().contains(QStringLiteral("trial_gains"));
}

// An empty list is also a valid export; `error` tells the two apart.
QList<TestSessionData> DatabaseManager::runExportQuery(QSqlQuery& query, QString* error)
{
    if (error)
        error->clear();
    const QSqlError prepareError = query.lastError();
    if (!query.exec()) {
        const QString reason = (prepareError.isValid() ? prepareError : query.lastError()).text();
        qCWarning(lcDb).noquote() << QStringLiteral("Database error: ") + reason;
        if (error)
            *error = reason;
        return QList<TestSessionData>();
    }
    QList<TestSessionData> rows = readExportRows(query);
    if (query.lastError().isValid()) {
        if (error)
            *error = query.lastError().text();
        return QList<TestSessionData>();
    }
    return rows;
}

int DatabaseManager::createTestSession(int sampleId, int maxTrials, const SessionSettings& settings)
{
    if (!openDatabase())
        return -1;
    // Both rows or neither: a session without its settings could not be told
    // apart from one made with other settings.
    if (!db.transaction()) {
        qCWarning(lcDb).noquote() << QStringLiteral("Database error: ") + db.lastError().text();
        return -1;
    }
    const int sessionId = insertSessionRows(sampleId, maxTrials, settings);
    if (sessionId == -1 || !db.commit()) {
        if (sessionId != -1)
            qCWarning(lcDb).noquote() << QStringLiteral("Database error: ") + db.lastError().text();
        db.rollback();
        return -1;
    }
    return sessionId;
}

int DatabaseManager::insertSessionRows(int sampleId, int maxTrials, const SessionSettings& settings)
{
    QSqlQuery session(db);
    session.prepare("INSERT INTO test_sessions (sample_id, max_trials, start_time) VALUES (?, ?, ?)");
    session.addBindValue(sampleId);
    session.addBindValue(maxTrials);
    session.addBindValue(QDateTime::currentDateTime());
    if (!executeQuery(session))
        return -1;
    const int sessionId = session.lastInsertId().toInt();

    QSqlQuery row(db);
    row.prepare("INSERT INTO session_settings (session_id, filter_type, gain_db, frequency_hz, volume_percent, "
                "server_sample_rate, file_name, file_sha256, file_sample_rate, file_channels, file_frames, "
                "procedure, threshold_db, threshold_sd, loop_start_frame, loop_end_frame, keep_position, "
                "loudness_match_db, unheard_answers) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    const QVariant nullInteger(QMetaType(QMetaType::LongLong));
    row.addBindValue(sessionId);
    row.addBindValue(FilterTypeKey::of(settings.filterType));
    row.addBindValue(settings.gainDb);
    row.addBindValue(settings.frequencyHz);
    row.addBindValue(settings.volumePercent);
    row.addBindValue(settings.serverSampleRate);
    row.addBindValue(settings.fileName);
    row.addBindValue(settings.fileSha256);
    row.addBindValue(settings.fileSampleRate);
    row.addBindValue(settings.fileChannels);
    row.addBindValue(settings.fileFrames);
    row.addBindValue(settings.procedure);
    row.addBindValue(nullable(settings.thresholdDb));
    row.addBindValue(nullable(settings.thresholdSd));
    row.addBindValue(settings.loopStartFrame ? QVariant(*settings.loopStartFrame) : nullInteger);
    row.addBindValue(settings.loopEndFrame ? QVariant(*settings.loopEndFrame) : nullInteger);
    row.addBindValue(settings.keepPosition ? QVariant(int(*settings.keepPosition)) : nullInteger);
    row.addBindValue(nullable(settings.loudnessMatchDb));
    row.addBindValue(settings.unheardAnswers);
    if (!executeQuery(row))
        return -1;
    return sessionId;
}

std::optional<SessionSettings> DatabaseManager::getSessionSettings(int sessionId)
{
    if (!openDatabase())
        return std::nullopt;
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT %1 FROM session_settings WHERE session_id = ?")
                      .arg(QLatin1String(settingsColumns)));
    query.addBindValue(sessionId);
    if (!executeQuery(query) || !query.next())
        return std::nullopt;
    return readSettings(query, 0);
}

bool DatabaseManager::updateSessionOutcome(int sessionId, const SessionOutcome& outcome)
{
    if (!openDatabase())
        return false;
    QSqlQuery query(db);
    query.prepare("UPDATE session_settings SET unheard_answers = ?, threshold_db = ?, threshold_sd = ? "
                  "WHERE session_id = ?");
    query.addBindValue(outcome.unheardAnswers);
    query.addBindValue(nullable(outcome.thresholdDb));
    query.addBindValue(nullable(outcome.thresholdSd));
    query.addBindValue(sessionId);
    // A session without a settings row (an older one) has nothing to update.
    return executeQuery(query) && query.numRowsAffected() == 1;
}

bool DatabaseManager::insertTrialGain(int trialId, double gainDb)
{
    return openDatabase() && insertTrialGainRow(trialId, gainDb);
}

bool DatabaseManager::insertTrialGainRow(int trialId, double gainDb)
{
    QSqlQuery query(db);
    query.prepare("INSERT INTO trial_gains (trial_id, gain_db) VALUES (?, ?)");
    query.addBindValue(trialId);
    query.addBindValue(gainDb);
    return executeQuery(query);
}

QMap<int, double> DatabaseManager::getTrialGainsForSession(int sessionId)
{
    QMap<int, double> gains;
    if (!openDatabase())
        return gains;
    QSqlQuery query(db);
    query.prepare("SELECT trial_gains.trial_id, trial_gains.gain_db FROM trial_gains "
                  "INNER JOIN trials ON trials.trial_id = trial_gains.trial_id WHERE trials.session_id = ?");
    query.addBindValue(sessionId);
    if (!executeQuery(query))
        return gains;
    while (query.next())
        gains.insert(query.value(0).toInt(), query.value(1).toDouble());
    return gains;
}
