#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Decodes the compressed formats that libsndfile reads (FLAC, Ogg Vorbis,
// Opus, MP3) into one vector of float samples per channel, scaled as
// libsndfile scales them (integers by their full range, so 16-bit -32768
// is -1.0). Reads the file with ordinary reads.
class SndFileDecoder {
public:
    struct Shape {
        int channels = 0;
        int sampleRate = 0;
        int64_t frames = 0; // for MP3 without a length tag, libsndfile's estimate
    };
    struct Decoded {
        std::vector<std::vector<float>> channels;
        uint32_t sampleRate = 0;
        std::string error; // libsndfile's reason when it failed, empty otherwise
    };

    // From the header alone; nothing when libsndfile cannot open the file.
    static std::optional<Shape> shape(const std::string& path);
    static Decoded decode(const std::string& path);
};
