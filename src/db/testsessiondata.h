#pragma once

#include "session/sessionsettings.h"

#include <QMetaType>
#include <QString>

// One export row: a session joined with its audio file and one of its trials.
struct TestSessionData {
    int sessionId = 0;
    QString sessionStartDate; // as stored
    QString sessionEndDate;   // as stored; empty while the session runs
    QString sampleFileName;
    int sessionDuration = 0;  // whole seconds, 0 for an unfinished session
    int trialId = 0;
    QString correctResponse;
    QString userResponse;
    int responseTime = 0;     // milliseconds
    std::optional<SessionSettings> settings; // none for sessions recorded without
    std::optional<double> trialGainDb;       // for trials played at a gain of their own
};
Q_DECLARE_METATYPE(TestSessionData)
