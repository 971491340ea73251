#pragma once

#include "audio/engine/sourcetype.h"
#include "dsp/filtertype.h"

#include <cstddef>
#include <optional>

class JackClientAudioEngine;

// The settings a worker was given, kept for every engine it opens: a new
// engine gets them before it runs, so that settings given while it connects
// count too. A setting never given leaves the engine's own default.
struct EngineSettings {
    struct FilterConfig {
        int frequency; // Hz
        double gain;   // dB
    };

    SourceType source = SourceType::File;
    std::optional<int> volumeLevel;
    std::optional<FilterType> filterType;
    std::optional<FilterConfig> filterConfig;
    // Frames [loopStart, loopEnd) of the file; empty means the whole file.
    std::size_t loopStart = 0;
    std::size_t loopEnd = 0;
    double modifiedGainDb = 0.0;

    // Calls the engine's setters (the thread that feeds the engine).
    void applyTo(JackClientAudioEngine& engine) const;
    bool operator==(const EngineSettings& other) const;
    bool operator!=(const EngineSettings& other) const { return !(*this == other); }
};
