/*
 * Wraps a staircase for the session; at the end the outcome gets the fitted threshold and reversal
 * spread, or stays untouched.
 */
#include "session/thresholdprocedure.h"

ThresholdProcedure::ThresholdProcedure(double startingGainDb)
    : staircase(startingGainDb)
{
}

void ThresholdProcedure::addOutcome(SessionOutcome& outcome) const
{
    const ThresholdEstimate estimate = staircase.estimate();
    if (!estimate.isValid())
        return;
    outcome.thresholdDb = estimate.threshold;
    outcome.thresholdSd = estimate.standardDeviation;
}
