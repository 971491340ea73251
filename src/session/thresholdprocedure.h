#pragma once

#include "session/sessionprocedure.h"
#include "session/staircase.h"

// Finds the smallest gain the listener hears: a staircase sets every trial's
// gain and ends the session once it has its estimate.
class ThresholdProcedure : public SessionProcedure {
public:
    static inline const QString procedureName = QStringLiteral("threshold");

    explicit ThresholdProcedure(double startingGainDb);

    QString name() const override { return procedureName; }
    int trialLimit() const override { return Staircase::trialsToFinish; }
    double nextGainDb() const override { return staircase.currentGain(); }
    bool hasGainPerTrial() const override { return true; }
    void recordAnswer(bool correct) override { staircase.recordAnswer(correct); }
    bool isFinished() const override { return staircase.isFinished(); }
    // The estimate once the staircase has one; a session stopped before its
    // first reversal has none.
    void addOutcome(SessionOutcome& outcome) const override;

private:
    Staircase staircase;
};
