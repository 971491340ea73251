/*
 * Stores a session through the DatabaseManager it is given, which may be swapped or absent. Every
 * public write first checks for a manager and opens it, then calls the private insert helpers.
 * createSession must come first, since the id it returns is what storeTrial, storeEndTime and
 * storeOutcome take. The session and settings rows, and a trial and its gain, are each written in
 * one transaction, so a failure leaves neither of the pair.
 */
#include "db/databasesessionstore.h"

#include "db/audiofilelist.h"
#include "db/databasemanager.h"
#include "session/filtertypekey.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QVariant>

namespace {

// Nothing becomes a null of the column's type, so SQLite stores NULL rather than a number; 2.5 is
// bound as the REAL 2.5.
QVariant nullable(const std::optional<double>& value)
{
    return value ? QVariant(*value) : QVariant(QMetaType(QMetaType::Double));
}

QVariant nullable(const std::optional<qint64>& value)
{
    return value ? QVariant(*value) : QVariant(QMetaType(QMetaType::LongLong));
}

} // namespace

DatabaseSessionStore::DatabaseSessionStore(DatabaseManager* database)
    : database(database)
{
}

void DatabaseSessionStore::setDatabase(DatabaseManager* newDatabase)
{
    database = newDatabase;
}

bool DatabaseSessionStore::isFileListed(int audioFileId, const QString& path)
{
    if (!database)
        return false;
    // The whole list is read and searched. A match needs both the id and the same path text, so an
    // id now given to another file does not match.
    for (const AudioSample& sample : AudioFileList(*database).all()) {
        if (sample.sampleId == audioFileId && sample.path == path)
            return true;
    }
    return false;
}

std::optional<int> DatabaseSessionStore::createSession(int audioFileId, int maxTrials,
                                                       const SessionSettings& settings)
{
    if (!database || !database->open())
        return std::nullopt;
    // Both rows or neither: a session without its settings could not be told
    // apart from one made with other settings.
    int sessionId = -1;
    const bool stored = database->inTransaction([&] {
        // A -1 from the insert ends the lambda with false, so the settings row is never tried and
        // the transaction rolls back.
        sessionId = insertSessionRow(audioFileId, maxTrials);
        return sessionId != -1 && insertSettingsRow(sessionId, settings);
    });
    return stored ? std::optional<int>(sessionId) : std::nullopt;
}

bool DatabaseSessionStore::storeTrial(int sessionId, const Trial& trial)
{
    if (!database || !database->open())
        return false;
    // A trial without a gain is a single insert and needs no transaction.
    if (!trial.gainDb)
        return insertTrialRow(sessionId, trial) != -1;
    // A trial without its gain would leave a gap in the session's staircase.
    return database->inTransaction([&] {
        // The gain row takes the trial's new id as its key, so the trial insert must succeed
        // first.
        const int trialId = insertTrialRow(sessionId, trial);
        return trialId != -1 && insertTrialGainRow(trialId, *trial.gainDb);
    });
}

bool DatabaseSessionStore::storeEndTime(int sessionId)
{
    if (!database || !database->open())
        return false;
    QSqlQuery query = database->prepare("UPDATE test_sessions SET end_time = ? WHERE session_id = ?");
    // Local time of the machine, like start_time; exports compute durations from the two texts.
    query.addBindValue(QDateTime::currentDateTime());
    query.addBindValue(sessionId);
    return database->exec(query);
}

bool DatabaseSessionStore::storeOutcome(int sessionId, const SessionOutcome& outcome)
{
    if (!database || !database->open())
        return false;
    QSqlQuery query = database->prepare("UPDATE session_settings SET unheard_answers = ?, threshold_db = ?, "
                                        "threshold_sd = ? WHERE session_id = ?");
    query.addBindValue(outcome.unheardAnswers);
    query.addBindValue(nullable(outcome.thresholdDb));
    query.addBindValue(nullable(outcome.thresholdSd));
    query.addBindValue(sessionId);
    // An UPDATE that matches no row still succeeds. The count of changed rows is what sets apart a
    // session without a settings row: 0 rows gives false.
    return database->exec(query) && query.numRowsAffected() == 1;
}

int DatabaseSessionStore::insertSessionRow(int audioFileId, int maxTrials)
{
    QSqlQuery query = database->prepare("INSERT INTO test_sessions (sample_id, max_trials, start_time) "
                                        "VALUES (?, ?, ?)");
    query.addBindValue(audioFileId);
    query.addBindValue(maxTrials);
    query.addBindValue(QDateTime::currentDateTime());
    if (!database->exec(query))
        return -1;
    // lastInsertId is the new row's INTEGER PRIMARY KEY, which SQLite assigns.
    return query.lastInsertId().toInt();
}

bool DatabaseSessionStore::insertSettingsRow(int sessionId, const SessionSettings& settings)
{
    QSqlQuery query = database->prepare(
        "INSERT INTO session_settings (session_id, filter_type, gain_db, frequency_hz, volume_percent, "
        "server_sample_rate, file_name, file_sha256, file_sample_rate, file_channels, file_frames, procedure, "
        "threshold_db, threshold_sd, loop_start_frame, loop_end_frame, keep_position, loudness_match_db, "
        "unheard_answers) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // Values are bound by position, in the order of the column list above; a new column needs both
    // a name there and a bind in the same place.
    query.addBindValue(sessionId);
    query.addBindValue(FilterTypeKey::of(settings.filterType));
    query.addBindValue(settings.gainDb);
    query.addBindValue(settings.frequencyHz);
    query.addBindValue(settings.volumePercent);
    query.addBindValue(settings.serverSampleRate);
    query.addBindValue(settings.fileName);
    query.addBindValue(settings.fileSha256);
    query.addBindValue(settings.fileSampleRate);
    query.addBindValue(settings.fileChannels);
    query.addBindValue(settings.fileFrames);
    query.addBindValue(settings.procedure);
    query.addBindValue(nullable(settings.thresholdDb));
    query.addBindValue(nullable(settings.thresholdSd));
    query.addBindValue(nullable(settings.loopStartFrame));
    query.addBindValue(nullable(settings.loopEndFrame));
    // keep_position is bound as 0 or 1 when set, and as a null when unset.
    query.addBindValue(settings.keepPosition ? QVariant(int(*settings.keepPosition))
                                             : QVariant(QMetaType(QMetaType::LongLong)));
    query.addBindValue(nullable(settings.loudnessMatchDb));
    query.addBindValue(settings.unheardAnswers);
    return database->exec(query);
}

int DatabaseSessionStore::insertTrialRow(int sessionId, const Trial& trial)
{
    QSqlQuery query = database->prepare("INSERT INTO trials (session_id, correct_response, user_response, "
                                        "response_time) VALUES (?, ?, ?, ?)");
    query.addBindValue(sessionId);
    query.addBindValue(trial.correctResponse);
    query.addBindValue(trial.userResponse);
    query.addBindValue(trial.responseTime);
    if (!database->exec(query))
        return -1;
    return query.lastInsertId().toInt();
}

bool DatabaseSessionStore::insertTrialGainRow(int trialId, double gainDb)
{
    QSqlQuery query = database->prepare("INSERT INTO trial_gains (trial_id, gain_db) VALUES (?, ?)");
    query.addBindValue(trialId);
    query.addBindValue(gainDb);
    return database->exec(query);
}
