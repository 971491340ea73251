#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads an audio file as the program plays it. The file's first bytes, not
// its name, pick the decoder: WAV and AIFF/AIFF-C go to AudioFile, FLAC, Ogg
// (Vorbis, Opus) and MP3 to libsndfile. Takes the SHA-256 of the file's
// bytes too, and counts a file that changed meanwhile as unreadable, so the
// samples and the hash are of one version of the file.
class AudioDecoder {
public:
    enum class Decoder { Own, SndFile, None };
    // How many of the file's first bytes `decoderFor` looks at.
    static constexpr std::size_t contentBytes = 12;
    // `size` is less than contentBytes only for a shorter file.
    static Decoder decoderFor(const uint8_t* firstBytes, std::size_t size);

    struct Result {
        enum class Outcome { Decoded, Unreadable, Unsupported };
        Outcome outcome = Outcome::Unreadable;
        std::string reason; // why no decoder accepts the file
        std::vector<std::vector<float>> channels;
        uint32_t sampleRate = 0;
        std::string sha256; // lower-case hex, as `sha256sum` prints it
    };
    static Result decode(const std::string& path);
};
