#pragma once

#include "dsp/filtertype.h"
#include "session/thresholdestimate.h"

#include <QString>

// The one-line result of a threshold session for the statistics screen.
class ThresholdVerdict {
public:
    // "Threshold 2.6 dB (± 0.7) at 8000 Hz, high shelf, after 43 trials";
    // without the ± when a single reversal gave no spread, and without an
    // estimate it says so instead of showing a number.
    static QString describe(const ThresholdEstimate& estimate, double frequencyHz, FilterType filterType,
                            int trialCount);
};
