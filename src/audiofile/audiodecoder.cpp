/*
 * Picks a decoder from a file's first bytes, decodes with AudioFile or libsndfile, then hashes the
 * file. decode takes file stamps before and after; a missing or differing stamp, or a failed hash
 * after a good decode, turns the whole result into a default Unreadable one with no samples.
 */
#include "audiofile/audiodecoder.h"

#include "audiofile/audiofile.h"
#include "audiofile/bytewindow.h"
#include "audiofile/filedigest.h"
#include "audiofile/filestamp.h"
#include "audiofile/sndfiledecoder.h"

#include <algorithm>
#include <cstring>

namespace {

// Matches only when the buffer holds the whole magic, so a file shorter than it never matches.
bool startsWith(const uint8_t* bytes, std::size_t size, const char* magic)
{
    const std::size_t length = std::strlen(magic);
    return size >= length && std::memcmp(bytes, magic, length) == 0;
}

// A decoder's message as part of a sentence: without the "ERROR: " that
// AudioFile puts first, the full stop that libsndfile puts last, or the
// path on a line of its own.
std::string plainReason(std::string text)
{
    const std::string prefix = "ERROR: ";
    if (text.compare(0, prefix.size(), prefix) == 0)
        text.erase(0, prefix.size());
    // When there is no newline, find gives npos and the whole text stays; e.g. "ERROR: bad
    // header\n/x.wav" becomes "bad header".
    text = text.substr(0, text.find('\n'));
    while (!text.empty() && (text.back() == '.' || text.back() == ' '))
        text.pop_back();
    return text;
}

} // namespace

AudioDecoder::Decoder AudioDecoder::decoderFor(const uint8_t* firstBytes, std::size_t size)
{
    if (startsWith(firstBytes, size, "RIFF") || startsWith(firstBytes, size, "FORM"))
        return Decoder::Own;
    if (startsWith(firstBytes, size, "fLaC") || startsWith(firstBytes, size, "OggS")
        || startsWith(firstBytes, size, "ID3"))
        return Decoder::SndFile;
    // An MPEG audio frame with no tag before it: eleven sync bits, then a
    // layer other than the reserved 0 (which AAC's ADTS frames have).
    if (size >= 2 && firstBytes[0] == 0xFF && (firstBytes[1] & 0xE0) == 0xE0 && (firstBytes[1] & 0x06) != 0)
        return Decoder::SndFile;
    return Decoder::None;
}

AudioDecoder::Result AudioDecoder::decode(const std::string& path)
{
    Result result;
    const std::optional<FileStamp> before = FileStamp::ofPath(path);
    Decoder decoder = Decoder::None;
    {
        ByteWindow file(path);
        if (!before || file.status() != ByteWindow::Status::Ok)
            return result;
        const uint64_t size = std::min<uint64_t>(file.size(), contentBytes);
        // An empty file passes a null pointer with size 0, which decoderFor answers with None.
        const uint8_t* firstBytes = size > 0 ? file.span(0, size) : nullptr;
        if (size > 0 && !firstBytes)
            return result;
        decoder = decoderFor(firstBytes, size);
    }

    bool decoded = false;
    switch (decoder) {
    case Decoder::Own: {
        AudioFile<float> file;
        // Its reason goes to the caller instead.
        file.shouldLogErrorsToConsole(false);
        decoded = file.load(path);
        if (decoded) {
            result.channels = std::move(file.samples);
            result.sampleRate = file.getSampleRate();
        } else {
            result.reason = plainReason(file.getLastError());
        }
        break;
    }
    case Decoder::SndFile: {
        SndFileDecoder::Decoded file = SndFileDecoder::decode(path);
        decoded = file.error.empty();
        if (decoded) {
            result.channels = std::move(file.channels);
            result.sampleRate = file.sampleRate;
        } else {
            result.reason = plainReason(file.error);
        }
        break;
    }
    case Decoder::None:
        result.reason = "its content is none of WAV, AIFF, FLAC, Ogg Vorbis, Opus or MP3";
        break;
    }
    // Hashed only after a successful decode, so a rejected file keeps an empty sha256 without
    // being counted unreadable.
    if (decoded)
        result.sha256 = FileDigest::sha256(path);

    const std::optional<FileStamp> after = FileStamp::ofPath(path);
    if (!after || *after != *before || (decoded && result.sha256.empty()))
        return Result();
    // Unsupported covers both a decoder that rejected the file and content no decoder recognises;
    // reason tells which.
    result.outcome = decoded ? Result::Outcome::Decoded : Result::Outcome::Unsupported;
    return result;
}
