#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// The shape of an audio file, read from its header alone, so the memory a
// decode will need is known before decoding: WAV and AIFF/AIFF-C by their
// chunks, the formats that libsndfile decodes through it. Validates no more
// than that: the decoder has the last word on whether the file plays.
class AudioFileProbe {
public:
    struct Shape {
        int channels = 0;
        double sampleRate = 0;
        std::uint64_t frames = 0;
    };

    // Nothing when the file cannot be read or its header is not understood.
    static std::optional<Shape> probe(const QString& path);
};
