#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// Writes small WAV files for tests that need audio on disk.
class TestWav {
public:
    enum class Encoding {
        Int16,   // PCM, each sample rounded from value * 32767 (clamped to -1..1)
        Float32, // IEEE float, values as given
    };

    // Interleaved samples: frame by frame, numChannels values per frame.
    static std::vector<uint8_t> bytes(const std::vector<float>& interleaved, int numChannels,
                                      uint32_t sampleRate = 44100, Encoding encoding = Encoding::Int16);
    static bool write(const QString& path, const std::vector<float>& interleaved, int numChannels,
                      uint32_t sampleRate = 44100, Encoding encoding = Encoding::Int16);
    // One vector per channel, all of the same length.
    static bool write(const QString& path, const std::vector<std::vector<float>>& channels,
                      uint32_t sampleRate = 44100, Encoding encoding = Encoding::Int16);
};
