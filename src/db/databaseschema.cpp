#include "db/databaseschema.h"

#include "db/databasemanager.h"
#include "db/dblog.h"

#include <QStringList>

namespace {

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

// The statistics read the trials of every session; without this index each
// read scans the whole table.
const char* const createTrialsSessionIndex =
    "CREATE INDEX IF NOT EXISTS trials_session_id ON trials(session_id)";

} // namespace

DatabaseSchema::DatabaseSchema(DatabaseManager& database)
    : database(database)
{
}

bool DatabaseSchema::setUp()
{
    if (!database.open()) {
        qCWarning(lcDb) << "Error: Unable to open database.";
        return false;
    }
    for (const char* createTable : {createAudioSamplesTable, createTestSessionsTable, createTrialsTable}) {
        if (!database.exec(QString::fromLatin1(createTable)))
            return false;
    }
    // New sessions need these; a file that cannot take them still works.
    database.exec(QString::fromLatin1(createSessionSettingsTable));
    database.exec(QString::fromLatin1(createTrialGainsTable));
    database.exec(QString::fromLatin1(createTrialsSessionIndex));
    return true;
}

bool DatabaseSchema::hasSessionSettings()
{
    return hasTable("session_settings");
}

bool DatabaseSchema::hasTrialGains()
{
    return hasTable("trial_gains");
}

bool DatabaseSchema::hasTable(const char* name)
{
    return database.connection().tables().contains(QLatin1String(name));
}
