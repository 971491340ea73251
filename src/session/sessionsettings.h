#pragma once

#include "dsp/filtertype.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// What a test session played, recorded beside its test_sessions row so that
// a result can be told apart from another one made with a different filter
// or file. Fields after `fileFrames` belong to procedures beyond the fixed
// ABX test and stay empty for it.
struct SessionSettings {
    FilterType filterType = FilterType::HighShelf;
    double gainDb = 0.0;
    int frequencyHz = 0;
    int volumePercent = 0;
    int serverSampleRate = 0;
    QString fileName;
    QString fileSha256; // lower-case hex
    int fileSampleRate = 0;
    int fileChannels = 0;
    qint64 fileFrames = 0;

    QString procedure = QStringLiteral("fixed");
    std::optional<double> thresholdDb;
    std::optional<double> thresholdSd;
    std::optional<qint64> loopStartFrame;
    std::optional<qint64> loopEndFrame;
    std::optional<bool> keepPosition;
    std::optional<double> loudnessMatchDb;
    // Answers given before anything was played; their 1000 ms is made up.
    int unheardAnswers = 0;
};

// The columns of a session's settings known only at its end.
struct SessionOutcome {
    int unheardAnswers = 0;
    std::optional<double> thresholdDb;
    std::optional<double> thresholdSd;
};
