#pragma once

#include "dsp/filtertype.h"

#include <QString>

// What the listener chose for a test session: the file, the procedure, the
// filter of the last training and the playback options.
struct SessionRequest {
    int audioFileId = -1;
    QString path;
    QString fileName;
    // "fixed" or "threshold"; a fixed session has `trials` trials.
    QString procedure = QStringLiteral("fixed");
    int trials = 5;
    FilterType filterType = FilterType::HighShelf;
    double gainDb = 6.0;
    int frequencyHz = 8000;
    bool keepPosition = false;
    bool matchLoudness = false;
    // An empty range is the whole file.
    double loopStartSeconds = 0.0;
    double loopEndSeconds = 0.0;
};
