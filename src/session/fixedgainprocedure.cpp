/*
 * Holds the one gain and trial count that its overrides report.
 */
#include "session/fixedgainprocedure.h"

FixedGainProcedure::FixedGainProcedure(double gainDb, int trials)
    : gainDb(gainDb)
    , trials(trials)
{
}
