#pragma once

#include "session/sessionstore.h"

class DatabaseManager;

// A listening session's store in the program's database: the session row
// with its settings row, the trials with their gains, the end time and the
// outcome. Writes that belong together are one transaction. Without a
// database every write fails, so no session starts.
class DatabaseSessionStore : public SessionStore {
public:
    explicit DatabaseSessionStore(DatabaseManager* database = nullptr);

    void setDatabase(DatabaseManager* database);

    bool isAvailable() const override { return database != nullptr; }
    bool isFileListed(int audioFileId, const QString& path) override;
    std::optional<int> createSession(int audioFileId, int maxTrials, const SessionSettings& settings) override;
    // Returns once the trial is on disk: a program killed right after loses
    // none of the answers stored.
    bool storeTrial(int sessionId, const Trial& trial) override;
    // Also true for a session id that names no session.
    bool storeEndTime(int sessionId) override;
    // False for a session without a settings row (recorded before settings were).
    bool storeOutcome(int sessionId, const SessionOutcome& outcome) override;

private:
    // Each within the caller's transaction, where there is one; the new
    // row's id or -1.
    int insertSessionRow(int audioFileId, int maxTrials);
    bool insertSettingsRow(int sessionId, const SessionSettings& settings);
    int insertTrialRow(int sessionId, const Trial& trial);
    bool insertTrialGainRow(int trialId, double gainDb);

    DatabaseManager* database;
};
