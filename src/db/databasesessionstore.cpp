#include "db/databasesessionstore.h"

#include "db/databasemanager.h"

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
    for (const AudioSample& sample : database->getAudioFiles()) {
        if (sample.sampleId == audioFileId && sample.path == path)
            return true;
    }
    return false;
}

std::optional<int> DatabaseSessionStore::createSession(int audioFileId, int maxTrials,
                                                       const SessionSettings& settings)
{
    if (!database)
        return std::nullopt;
    const int id = database->createTestSession(audioFileId, maxTrials, settings);
    return id == -1 ? std::nullopt : std::optional<int>(id);
}

bool DatabaseSessionStore::storeTrial(int sessionId, const Trial& trial)
{
    if (!database)
        return false;
    if (trial.gainDb) {
        return database->insertTrialWithGain(sessionId, trial.correctResponse, trial.userResponse,
                                             trial.responseTime, *trial.gainDb);
    }
    return database->insertTrial(sessionId, trial.correctResponse, trial.userResponse, trial.responseTime);
}

bool DatabaseSessionStore::storeEndTime(int sessionId)
{
    return database && database->updateTestSessionEndTime(sessionId);
}

bool DatabaseSessionStore::storeOutcome(int sessionId, const SessionOutcome& outcome)
{
    return database && database->updateSessionOutcome(sessionId, outcome);
}
