#pragma once

// A staircase's estimate of the smallest gain a listener can tell.
struct ThresholdEstimate {
    double threshold = 0.0;         // dB, gain size
    double standardDeviation = 0.0; // of the reversals used; 0 for one
    int reversalsUsed = 0;
    bool isValid() const { return reversalsUsed > 0; }
};
