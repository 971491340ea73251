#pragma once

#include "session/sessionstore.h"

class DatabaseManager;

// A listening session's store in the program's database. Without a database
// every write fails, so no session starts.
class DatabaseSessionStore : public SessionStore {
public:
    explicit DatabaseSessionStore(DatabaseManager* database = nullptr);

    void setDatabase(DatabaseManager* database);

    bool isAvailable() const override { return database != nullptr; }
    bool isFileListed(int audioFileId, const QString& path) override;
    std::optional<int> createSession(int audioFileId, int maxTrials, const SessionSettings& settings) override;
    bool storeTrial(int sessionId, const Trial& trial) override;
    bool storeEndTime(int sessionId) override;
    bool storeOutcome(int sessionId, const SessionOutcome& outcome) override;

private:
    DatabaseManager* database;
};
