#pragma once

#include "session/sessionprocedure.h"

// The ABX test as the listener chose it: a number of trials, all at one gain.
class FixedGainProcedure : public SessionProcedure {
public:
    static inline const QString procedureName = QStringLiteral("fixed");

    FixedGainProcedure(double gainDb, int trials);

    QString name() const override { return procedureName; }
    int trialLimit() const override { return trials; }
    double nextGainDb() const override { return gainDb; }
    bool hasGainPerTrial() const override { return false; }
    void recordAnswer(bool) override {}
    // Ends with its last trial, never before.
    bool isFinished() const override { return false; }
    void addOutcome(SessionOutcome&) const override {}

private:
    double gainDb;
    int trials;
};
