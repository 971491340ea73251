#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// The shape of a WAV or AIFF/AIFF-C file, read from its header alone, so the
// memory a decode will need is known before decoding. Validates no more than
// that: the decoder has the last word on whether the file plays.
class AudioFileProbe {
public:
    struct Shape {
        int channels = 0;
        double sampleRate = 0;
        std::uint64_t frames = 0;
        std::uint64_t fileBytes = 0;
    };

    // Nothing when the file cannot be read or its header is not understood.
    static std::optional<Shape> probe(const QString& path);
};
