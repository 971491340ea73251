/*
 * Builds WAV and AIFF file images byte by byte for tests. chunk() writes a four-character id, a
 * 32-bit body size, the body and an optional pad byte. container() puts the chunks behind a RIFF
 * or FORM header and patches the header's size field only after every chunk has been appended. The
 * body helpers produce the fmt, COMM and SSND contents, and wav() and aiff() join them. The byte
 * order is chosen per call: little-endian for RIFF, big-endian for FORM.
 */
#include "chunkbuilder.h"

#include <cstring>

void ChunkBuilder::appendId(ByteVector& out, const char* fourChars)
{
    // Exactly four bytes are copied, with no terminator, so the caller must pass at least four
    // readable characters.
    out.insert(out.end(), fourChars, fourChars + 4);
}

void ChunkBuilder::append16(ByteVector& out, uint16_t value, bool bigEndian)
{
    // Big-endian writes the high byte first, so 0x1234 becomes 12 34; little-endian gives 34 12.
    if (bigEndian)
        out.insert(out.end(), {uint8_t(value >> 8), uint8_t(value)});
    else
        out.insert(out.end(), {uint8_t(value), uint8_t(value >> 8)});
}

void ChunkBuilder::append32(ByteVector& out, uint32_t value, bool bigEndian)
{
    // The value is built from two 16-bit halves, so 0x00010203 becomes 00 01 02 03 big-endian or
    // 03 02 01 00 little-endian.
    if (bigEndian) {
        append16(out, uint16_t(value >> 16), true);
        append16(out, uint16_t(value), true);
    } else {
        append16(out, uint16_t(value), false);
        append16(out, uint16_t(value >> 16), false);
    }
}

void ChunkBuilder::put32(ByteVector& out, size_t index, uint32_t value, bool bigEndian)
{
    ByteVector bytes;
    append32(bytes, value, bigEndian);
    // This overwrites bytes in place and never grows out, so out must already hold at least index
    // + 4 bytes.
    std::memcpy(out.data() + index, bytes.data(), 4);
}

ByteVector ChunkBuilder::chunk(const char* id, const ByteVector& body, bool bigEndian, bool pad)
{
    ByteVector out;
    appendId(out, id);
    // The size counts only the body, never the pad byte. A 3-byte body gives size 3 and an 8 + 3 +
    // 1 = 12-byte chunk.
    append32(out, uint32_t(body.size()), bigEndian);
    out.insert(out.end(), body.begin(), body.end());
    // Passing pad = false lets a test build a chunk that lacks its required pad byte.
    if (pad && body.size() % 2 != 0)
        out.push_back(0);
    return out;
}

static ByteVector container(const char* id, const char* type, const std::vector<ByteVector>& chunks, bool bigEndian)
{
    ByteVector out;
    ChunkBuilder::appendId(out, id);
    // The zero is a placeholder, overwritten by put32 at offset 4 once all chunks are in place.
    ChunkBuilder::append32(out, 0, bigEndian);
    ChunkBuilder::appendId(out, type);
    for (const ByteVector& c : chunks)
        out.insert(out.end(), c.begin(), c.end());
    // The size covers everything after the id and the size field, form type included. A 12-byte
    // header followed by 36 bytes of chunks gives 40.
    ChunkBuilder::put32(out, 4, uint32_t(out.size() - 8), bigEndian);
    return out;
}

ByteVector ChunkBuilder::riff(const std::vector<ByteVector>& chunks)
{
    return container("RIFF", "WAVE", chunks, false);
}

ByteVector ChunkBuilder::form(const char* type, const std::vector<ByteVector>& chunks)
{
    return container("FORM", type, chunks, true);
}

ByteVector ChunkBuilder::fmtBody(const WavFields& fields)
{
    // Negative fields are derived. With the defaults, the block is 2 × (16/8) = 4 bytes and the
    // rate is 2 × 44100 × 16 / 8 = 176400 bytes per second.
    const uint32_t bytesPerBlock = fields.bytesPerBlock >= 0 ? uint32_t(fields.bytesPerBlock)
                                                             : fields.channels * (fields.bitDepth / 8u);
    const uint32_t bytesPerSecond = fields.bytesPerSecond >= 0
                                        ? uint32_t(fields.bytesPerSecond)
                                        : fields.channels * fields.sampleRate * fields.bitDepth / 8u;
    ByteVector out;
    append16(out, fields.format, false);
    append16(out, fields.channels, false);
    append32(out, fields.sampleRate, false);
    append32(out, bytesPerSecond, false);
    // Only the low 16 bits of the block size fit the field.
    append16(out, uint16_t(bytesPerBlock), false);
    append16(out, fields.bitDepth, false);
    out.insert(out.end(), fields.extra.begin(), fields.extra.end());
    return out;
}

ByteVector ChunkBuilder::extensibleTail(uint16_t validBits, uint16_t subFormat)
{
    ByteVector out;
    // The 22 bytes are 2 of valid bits, 4 of channel mask and the 16-byte GUID: 2 bytes of code
    // plus the 14 fixed bytes below.
    append16(out, 22, false); // size of the extension
    append16(out, validBits, false);
    append32(out, 3, false); // front left and right
    append16(out, subFormat, false);
    out.insert(out.end(), {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
    return out;
}

ByteVector ChunkBuilder::commBody(const AiffFields& fields)
{
    ByteVector out;
    // The cast keeps the bit pattern, so a negative channel count is written as is (−1 becomes FF
    // FF).
    append16(out, uint16_t(fields.channels), true);
    append32(out, fields.frames, true);
    append16(out, fields.bitDepth, true);
    // The rate goes in as its raw 10 bytes, with no conversion.
    out.insert(out.end(), fields.rateBytes.begin(), fields.rateBytes.end());
    if (fields.aifc) {
        appendId(out, fields.compression);
        out.insert(out.end(), {0, 0}); // empty compression name, padded
    }
    return out;
}

ByteVector ChunkBuilder::ssndBody(const ByteVector& sampleBytes, uint32_t offset)
{
    ByteVector out;
    append32(out, offset, true);
    append32(out, 0, true); // block size
    // offset zero bytes are inserted between the 8-byte header and the samples, so the body is 8 +
    // offset + sample bytes long.
    out.insert(out.end(), offset, 0);
    out.insert(out.end(), sampleBytes.begin(), sampleBytes.end());
    return out;
}

ByteVector ChunkBuilder::wav(const WavFields& fields, const ByteVector& sampleBytes)
{
    // With no extra bytes the fmt chunk is 8 + 16 bytes. Together with the 12-byte RIFF header and
    // the 8-byte data header, the samples start at byte 44.
    return riff({chunk("fmt ", fmtBody(fields), false), chunk("data", sampleBytes, false)});
}

ByteVector ChunkBuilder::aiff(const AiffFields& fields, const ByteVector& sampleBytes)
{
    // A plain COMM body is 2 + 4 + 2 + 10 = 18 bytes, which is even and so unpadded. The header
    // then takes 12 + 26 + 16 bytes, putting the samples at 54. AIFF-C adds 6 bytes to COMM.
    return form(fields.aifc ? "AIFC" : "AIFF",
                {chunk("COMM", commBody(fields), true), chunk("SSND", ssndBody(sampleBytes), true)});
}
