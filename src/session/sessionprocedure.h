#pragma once

#include "session/sessionsettings.h"

#include <QString>

// How a session chooses each trial's gain and when it has its answer. The
// session asks for the gain before a trial's first play and reports each
// stored answer.
class SessionProcedure {
public:
    virtual ~SessionProcedure() = default;

    // As stored in the session's settings ("fixed", "threshold").
    virtual QString name() const = 0;
    // The most trials the session can have.
    virtual int trialLimit() const = 0;
    // Signed dB of the trial about to be played.
    virtual double nextGainDb() const = 0;
    // True when each trial plays at a gain of its own, stored beside it.
    virtual bool hasGainPerTrial() const = 0;
    virtual void recordAnswer(bool correct) = 0;
    // True once the procedure has its answer, possibly before the limit.
    virtual bool isFinished() const = 0;
    // Adds what the procedure found to the session's outcome.
    virtual void addOutcome(SessionOutcome& outcome) const = 0;
};
