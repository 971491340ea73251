#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

using ByteVector = std::vector<uint8_t>;

// Header fields of a WAV "fmt " chunk. Negative derived fields are computed
// from the others, as a well-formed file has them.
struct WavFields {
    uint16_t format = 1;
    uint16_t channels = 2;
    uint32_t sampleRate = 44100;
    uint16_t bitDepth = 16;
    int64_t bytesPerSecond = -1;
    int32_t bytesPerBlock = -1;
    ByteVector extra; // appended after the 16 fixed bytes
};

// Fields of an AIFF "COMM" chunk. The rate is given as its 10 stored bytes;
// the default is 44100 Hz.
struct AiffFields {
    bool aifc = false;
    int16_t channels = 2;
    uint32_t frames = 0;
    uint16_t bitDepth = 16;
    std::array<uint8_t, 10> rateBytes = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
    const char* compression = "NONE"; // AIFF-C only
};

// Assembles WAV (RIFF) and AIFF (FORM) file images byte by byte, so tests can
// write exactly the headers they need, broken ones included.
class ChunkBuilder {
public:
    static void appendId(ByteVector& out, const char* fourChars);
    static void append16(ByteVector& out, uint16_t value, bool bigEndian);
    static void append32(ByteVector& out, uint32_t value, bool bigEndian);
    static void put32(ByteVector& out, size_t index, uint32_t value, bool bigEndian);

    // id, size, body and, for an odd size, a pad byte unless told otherwise.
    static ByteVector chunk(const char* id, const ByteVector& body, bool bigEndian, bool pad = true);
    static ByteVector riff(const std::vector<ByteVector>& chunks);
    static ByteVector form(const char* type, const std::vector<ByteVector>& chunks);

    static ByteVector fmtBody(const WavFields& fields);
    // The WAVE_FORMAT_EXTENSIBLE part of a "fmt " body (WavFields::extra):
    // valid bits, channel mask and the SubFormat GUID opening with the code.
    static ByteVector extensibleTail(uint16_t validBits, uint16_t subFormat);
    static ByteVector commBody(const AiffFields& fields);
    static ByteVector ssndBody(const ByteVector& sampleBytes, uint32_t offset = 0);

    // "fmt " then "data": the 44-byte canonical header, samples from byte 44.
    static ByteVector wav(const WavFields& fields, const ByteVector& sampleBytes);
    // "COMM" then "SSND"; for plain AIFF the samples start at byte 54.
    static ByteVector aiff(const AiffFields& fields, const ByteVector& sampleBytes);
};
