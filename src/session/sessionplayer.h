#pragma once

#include "dsp/filtertype.h"
#include "session/tracktype.h"

#include <QString>
#include <QtGlobal>

#include <cstddef>

// The audio side of a listening session. Calls return at once; what takes
// time answers later through the session's on...() calls, on the same thread.
class SessionPlayer {
public:
    // What a decoded file is, at its own rate.
    struct FileFacts {
        int sampleRate = 0;
        int channels = 0;
        qint64 frames = 0;
        QString sha256; // of the file's bytes, lower-case hex
    };
    // The filter of one trial.
    struct TrialFilter {
        FilterType type = FilterType::HighShelf;
        double frequencyHz = 0.0;
        double gainDb = 0.0;
    };
    // Frames [start, end) of the file at the rate it plays at.
    struct FrameRange {
        std::size_t start = 0;
        std::size_t end = 0;
    };

    virtual ~SessionPlayer() = default;

    // Decodes the file at its own rate: onFileReady or onFileFailed.
    virtual void loadFile(const QString& path) = 0;
    // The gain that brings the modified signal of `range` (frames at the
    // file's own rate) to the reference's loudness: onMatchGainMeasured.
    virtual void measureMatchGain(FrameRange range, const TrialFilter& filter) = 0;
    // Opens the engine: onEngineRunning or onEngineFailed; onEngineLost when
    // the audio server goes away under it later.
    virtual void startEngine() = 0;
    virtual void stopEngine() = 0;
    // While the engine runs: the playback settings the whole session keeps,
    // and the file converted to the engine's rate for the presses to come.
    virtual void configure(int volumePercent, FrameRange loop, double matchGainDb) = 0;
    // The filter of the next trial, before its first play.
    virtual void setTrialFilter(const TrialFilter& filter) = 0;
    // Plays the file as `track`; with `keepPosition` a switch continues at
    // the frame playing, otherwise the loop range starts again.
    virtual void play(TrackType track, bool keepPosition) = 0;
};
