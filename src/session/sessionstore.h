#pragma once

#include "session/sessionsettings.h"

#include <QString>

#include <optional>

// Where a listening session keeps what it records. Every call is one write
// that is stored whole or not at all; false or none means nothing was stored.
class SessionStore {
public:
    // One answered trial; `gainDb` is set when the trial played at a gain of
    // its own.
    struct Trial {
        QString correctResponse;
        QString userResponse;
        int responseTime = 0; // milliseconds
        std::optional<double> gainDb;
    };

    virtual ~SessionStore() = default;

    // False when nothing can be stored at all: no session starts then.
    virtual bool isAvailable() const = 0;
    // True while the file with this id and path is still in the file list:
    // the id of a cleared file may already name another one.
    virtual bool isFileListed(int audioFileId, const QString& path) = 0;
    // The session row with its settings; the new session's id.
    virtual std::optional<int> createSession(int audioFileId, int maxTrials, const SessionSettings& settings) = 0;
    virtual bool storeTrial(int sessionId, const Trial& trial) = 0;
    virtual bool storeEndTime(int sessionId) = 0;
    virtual bool storeOutcome(int sessionId, const SessionOutcome& outcome) = 0;
};
