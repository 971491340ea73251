#pragma once

// One answered trial of a staircase.
struct StaircaseTrial {
    double gainSize = 0.0; // dB, positive
    bool correct = false;
    bool reversal = false; // this trial's answer turned the gain track
};
