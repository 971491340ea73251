#pragma once

#include <QString>

// One answered trial (a row of trials). responseTime comes before the texts.
struct SessionTrial {
    int trialId = 0;
    int sessionId = 0;
    int responseTime = 0; // milliseconds
    QString correctResponse; // "A" or "B"
    QString userResponse;    // "A" or "B"
};
