#pragma once

#include "db/sessionaverages.h"
#include "db/sessiontrial.h"
#include "db/testingsession.h"
#include "session/sessionsettings.h"

#include <QList>
#include <QMap>

#include <optional>

class DatabaseManager;

// What the statistics screen reads: the recorded sessions with their
// durations, the averages over all of them, and one session's trials,
// settings and trial gains. Each is empty (or zero) when it cannot be read.
class StatisticsQueries {
public:
    explicit StatisticsQueries(DatabaseManager& database);

    QList<TestingSession> sessionsWithDuration();
    // The four averages over `sessions` as sessionsWithDuration lists them;
    // the trials of every session are added up once, by SQLite.
    SessionAverages averagesOver(const QList<TestingSession>& sessions);
    QList<SessionTrial> trialsOfSession(int sessionId);
    // None for a session without a settings row (recorded before settings were).
    std::optional<SessionSettings> settingsOfSession(int sessionId);
    // Trial id to gain in dB, for the trials of the session that have one.
    QMap<int, double> trialGainsOfSession(int sessionId);

private:
    DatabaseManager& database;
};
