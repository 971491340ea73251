#include "audiofile/audiofile.h"

#include "audiofile/bytewindow.h"
#include "audiofile/pageprefaulter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <iostream>
#include <new>
#include <optional>
#include <queue>

#include <sys/mman.h>

namespace {

// Every offset a file claims is handled as a 64-bit value, so sums of claimed
// sizes can neither wrap nor reach past what the file really holds unnoticed.
bool hasBytes(const ByteWindow& data, uint64_t index, uint64_t count)
{
    return index <= data.size() && count <= data.size() - index;
}

uint32_t readU32(ByteWindow& data, uint64_t index, bool bigEndian)
{
    const uint8_t* p = data.span(index, 4);
    if (!p)
        return 0;
    if (bigEndian)
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

uint16_t readU16(ByteWindow& data, uint64_t index, bool bigEndian)
{
    const uint8_t* p = data.span(index, 2);
    if (!p)
        return 0;
    return bigEndian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
}

bool idAt(ByteWindow& data, uint64_t index, const char* id)
{
    const uint8_t* p = data.span(index, 4);
    return p && std::memcmp(p, id, 4) == 0;
}

bool looksLikeChunkId(ByteWindow& data, uint64_t index)
{
    const uint8_t* p = data.span(index, 4);
    return p && std::all_of(p, p + 4, [](uint8_t c) { return c >= 0x20 && c <= 0x7E; });
}

// At most this many places after odd-sized chunks are kept to look at, so
// that a file of made-up sizes cannot make the search hold on to many.
constexpr size_t maxChunkPaths = 32;

// Walks the chunk list from byte 12; a chunk counts as found only with its
// whole 8-byte header. A chunk of odd size is normally followed by a pad
// byte, but some writers leave it out. So where both places, with and
// without the pad, hold something that looks like a chunk id, the walk
// follows both; where only the padded one does, that one; otherwise the
// unpadded one, as the size says. Sizes are signed; one that would not move
// forward ends that path. Every path moves forward, so looking at the places
// in increasing order visits each once, and the first match is the earliest
// chunk with that id on any path.
std::optional<uint64_t> findChunk(ByteWindow& data, const char* id, bool bigEndian)
{
    const int64_t length = int64_t(data.size());
    std::priority_queue<int64_t, std::vector<int64_t>, std::greater<int64_t>> pending;
    pending.push(12);
    int64_t previous = -1;
    while (!pending.empty()) {
        const int64_t index = pending.top();
        pending.pop();
        if (index == previous)
            continue;
        previous = index;
        if (index >= length - 4)
            break;
        if (idAt(data, index, id)) {
            if (index + 8 <= length)
                return index;
            continue;
        }
        if (index + 8 >= length)
            continue;
        const int64_t size = int32_t(readU32(data, index + 4, bigEndian));
        const int64_t unpadded = index + 8 + size;
        if (unpadded <= index)
            continue;
        const int64_t padded = unpadded + 1;
        const bool mayBePadded = size % 2 != 0 && looksLikeChunkId(data, padded);
        const bool mayBeUnpadded = !mayBePadded || looksLikeChunkId(data, unpadded);
        if (mayBeUnpadded)
            pending.push(unpadded);
        if (mayBePadded && (!mayBeUnpadded || pending.size() < maxChunkPaths))
            pending.push(padded);
    }
    return std::nullopt;
}

uint32_t chunkSize(ByteWindow& data, uint64_t chunk, bool bigEndian)
{
    return readU32(data, chunk + 4, bigEndian);
}

// The chunk's body as text, cut off where the data ends.
std::string chunkText(ByteWindow& data, uint64_t chunk, bool bigEndian)
{
    const uint64_t start = chunk + 8;
    if (start >= data.size())
        return {};
    const uint64_t length = std::min<uint64_t>(chunkSize(data, chunk, bigEndian), data.size() - start);
    const uint8_t* text = data.span(start, length);
    return text ? std::string(reinterpret_cast<const char*>(text), length) : std::string();
}

// The 80-bit extended-precision encoding of a whole sample rate, big-endian,
// as AIFF stores it: sign 0, biased exponent, then the 64-bit mantissa with
// its explicit leading one.
using ExtendedBytes = std::array<uint8_t, 10>;

constexpr ExtendedBytes encodeExtended(uint32_t rate)
{
    int exponent = 31;
    while (exponent > 0 && (rate >> exponent) == 0)
        --exponent;
    const uint64_t mantissa = uint64_t(rate) << (63 - exponent);
    const uint32_t biased = 16383 + exponent;
    ExtendedBytes bytes{};
    bytes[0] = uint8_t(biased >> 8);
    bytes[1] = uint8_t(biased);
    for (int i = 0; i < 8; ++i)
        bytes[2 + i] = uint8_t(mantissa >> (56 - 8 * i));
    return bytes;
}

struct RateEncoding {
    uint32_t rate;
    ExtendedBytes bytes;
};

constexpr std::array<uint32_t, 19> aiffRates = {
    8000, 11025, 16000, 22050, 32000, 37800, 44056, 44100, 47250, 48000,
    50000, 50400, 88200, 96000, 176400, 192000, 352800, 2822400, 5644800,
};

constexpr std::array<RateEncoding, aiffRates.size()> makeRateTable()
{
    std::array<RateEncoding, aiffRates.size()> table{};
    for (size_t i = 0; i < aiffRates.size(); ++i)
        table[i] = {aiffRates[i], encodeExtended(aiffRates[i])};
    return table;
}

constexpr auto aiffRateTable = makeRateTable();
static_assert(aiffRateTable[7].rate == 44100 && aiffRateTable[7].bytes[0] == 0x40 && aiffRateTable[7].bytes[1] == 0x0E
              && aiffRateTable[7].bytes[2] == 0xAC && aiffRateTable[7].bytes[3] == 0x44
              && aiffRateTable[7].bytes[4] == 0);

// The rate whose encoding equals the 10 bytes at the index; 0 for none.
uint32_t aiffSampleRateAt(ByteWindow& data, uint64_t index)
{
    const uint8_t* bytes = data.span(index, 10);
    if (!bytes)
        return 0;
    for (const RateEncoding& entry : aiffRateTable) {
        if (std::equal(entry.bytes.begin(), entry.bytes.end(), bytes))
            return entry.rate;
    }
    return 0;
}

// Asks for huge pages behind a large buffer that is about to be filled:
// first-touch page faults on 4 KiB pages otherwise cost more than decoding.
void adviseHugePages(const void* buffer, size_t bytes)
{
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t hugePage = uintptr_t(2) << 20;
    if (bytes < 2 * hugePage)
        return;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(buffer) + hugePage - 1) & ~(hugePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(buffer) + bytes) & ~(hugePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)buffer;
    (void)bytes;
#endif
}

enum class SampleCoding { UnsignedByte, SignedByte, Int16, Int24, Int32, Float32 };

struct SampleLayout {
    SampleCoding coding;
    bool bigEndian;
    int bytesPerSample;
};

// How each stored sample becomes a T: `read` takes the raw value from its
// bytes, `convert` scales it. Kept apart so conversion runs over whole blocks.
template <class T, bool BigEndian>
struct Codings {
    // Whole-word loads, swapped where the file's byte order is not the
    // machine's: assembling words byte by byte costs more than the rest of
    // the decoding.
    static constexpr bool swapped = BigEndian != (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__);
    static uint32_t bytes16(const uint8_t* p)
    {
        uint16_t word;
        std::memcpy(&word, p, sizeof word);
        return swapped ? __builtin_bswap16(word) : word;
    }
    static uint32_t bytes32(const uint8_t* p)
    {
        uint32_t word;
        std::memcpy(&word, p, sizeof word);
        return swapped ? __builtin_bswap32(word) : word;
    }

    template <int Divisor>
    struct Scaled {
        using Raw = int32_t;
        static T convert(Raw value) { return static_cast<T>(value) / static_cast<T>(Divisor); }
    };
    struct UnsignedByte : Scaled<127> {
        static int32_t read(const uint8_t* p) { return int32_t(p[0]) - 128; }
    };
    struct SignedByte : Scaled<127> {
        static int32_t read(const uint8_t* p) { return int8_t(p[0]); }
    };
    struct Int16 : Scaled<32767> {
        static int32_t read(const uint8_t* p) { return int16_t(bytes16(p)); }
    };
    struct Int24 : Scaled<8388607> {
        // One 4-byte load that takes the byte before the sample along, then
        // an arithmetic shift that drops it and extends the sign. That byte
        // is always inside the image: every sample follows a chunk header.
        static int32_t read(const uint8_t* p)
        {
            const uint32_t word = bytes32(p - 1);
            return BigEndian ? int32_t(word << 8) >> 8 : int32_t(word) >> 8;
        }
    };
    struct Int32 {
        using Raw = int32_t;
        static int32_t read(const uint8_t* p) { return int32_t(bytes32(p)); }
        static T convert(Raw value) { return static_cast<T>(value) / static_cast<T>(2147483648.0); }
    };
    struct Float32 {
        using Raw = float;
        static float read(const uint8_t* p)
        {
            const uint32_t bits = bytes32(p);
            float value;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }
        static T convert(Raw value) { return static_cast<T>(value); }
    };
};

// Frames are decoded this many at a time: the frames read for one channel
// are then still in the cache for the next.
constexpr uint64_t blockFrames = 256;

// A file's samples are read about this many bytes at a time: few enough
// reads, and each one still in the cache when it is decoded.
constexpr uint64_t stretchBytes = 128 << 10;

// Converts `count` (at most blockFrames) samples that lie `stride` bytes
// apart and appends them to `channel`, which has room reserved for them.
template <class T, class Coding>
void appendBlock(const uint8_t* first, uint64_t count, uint64_t stride, std::vector<T>& channel)
{
    // The strided reads go to a small buffer first, so that the conversion
    // of a full block runs over contiguous values and vectorises.
    typename Coding::Raw raw[blockFrames];
    T decoded[blockFrames];
    for (uint64_t j = 0; j < count; ++j)
        raw[j] = Coding::read(first + j * stride);
    if (count == blockFrames) {
        for (uint64_t j = 0; j < blockFrames; ++j)
            decoded[j] = Coding::convert(raw[j]);
    } else {
        for (uint64_t j = 0; j < count; ++j)
            decoded[j] = Coding::convert(raw[j]);
    }
    channel.insert(channel.end(), decoded, decoded + count);
}

// Decodes up to `frames` interleaved frames starting at `start` into one
// vector per channel. Only frames that lie wholly inside the data are sized
// for, so a claimed length cannot make it allocate more than the file holds.
// Returns false when the data ends before the last frame; the channels then
// hold every sample that was complete.
template <class T, class Coding>
bool decodeFrames(ByteWindow& data, uint64_t start, uint64_t frames, int bytesPerSample,
                  std::vector<std::vector<T>>& channels)
{
    const uint64_t numChannels = channels.size();
    const uint64_t bytesPerFrame = uint64_t(bytesPerSample) * numChannels;
    if (bytesPerFrame == 0)
        return frames == 0;
    const uint64_t available = start < data.size() ? data.size() - start : 0;
    const uint64_t wholeFrames = std::min(frames, available / bytesPerFrame);

    // Every allocation happens here, before a second thread starts; the one
    // spare place holds a sample of a frame cut short, which would otherwise
    // make its channel grow to twice the size.
    const uint64_t capacity = wholeFrames < frames ? wholeFrames + 1 : wholeFrames;
    for (std::vector<T>& channel : channels) {
        channel.reserve(capacity);
        adviseHugePages(channel.data(), wholeFrames * sizeof(T));
    }
    {
        std::vector<const void*> buffers;
        for (const std::vector<T>& channel : channels)
            buffers.push_back(channel.data());
        const PagePrefaulter prefaulter(buffers, wholeFrames * sizeof(T));
        const uint64_t stretchFrames = std::max<uint64_t>(1, stretchBytes / bytesPerFrame / blockFrames) * blockFrames;
        for (uint64_t first = 0; first < wholeFrames; first += stretchFrames) {
            const uint64_t stretch = std::min(stretchFrames, wholeFrames - first);
            const uint8_t* bytes = data.span(start + first * bytesPerFrame, stretch * bytesPerFrame);
            if (!bytes)
                return false;
            for (uint64_t done = 0; done < stretch; done += blockFrames) {
                const uint64_t count = std::min(blockFrames, stretch - done);
                const uint8_t* frame = bytes + done * bytesPerFrame;
                for (uint64_t k = 0; k < numChannels; ++k)
                    appendBlock<T, Coding>(frame + k * bytesPerSample, count, bytesPerFrame, channels[k]);
            }
        }
    }
    if (wholeFrames == frames)
        return true;

    const uint64_t partialFrame = start + wholeFrames * bytesPerFrame;
    for (uint64_t k = 0; k < numChannels; ++k) {
        const uint8_t* sample = data.span(partialFrame + k * bytesPerSample, bytesPerSample);
        if (!sample)
            break;
        channels[k].push_back(Coding::convert(Coding::read(sample)));
    }
    return false;
}

template <class T, bool BigEndian>
bool decodeFramesAs(ByteWindow& data, uint64_t start, uint64_t frames, SampleCoding coding, int bytesPerSample,
                    std::vector<std::vector<T>>& channels)
{
    using C = Codings<T, BigEndian>;
    switch (coding) {
    case SampleCoding::UnsignedByte:
        return decodeFrames<T, typename C::UnsignedByte>(data, start, frames, bytesPerSample, channels);
    case SampleCoding::SignedByte:
        return decodeFrames<T, typename C::SignedByte>(data, start, frames, bytesPerSample, channels);
    case SampleCoding::Int16:
        return decodeFrames<T, typename C::Int16>(data, start, frames, bytesPerSample, channels);
    case SampleCoding::Int24:
        return decodeFrames<T, typename C::Int24>(data, start, frames, bytesPerSample, channels);
    case SampleCoding::Int32:
        return decodeFrames<T, typename C::Int32>(data, start, frames, bytesPerSample, channels);
    case SampleCoding::Float32:
        return decodeFrames<T, typename C::Float32>(data, start, frames, bytesPerSample, channels);
    }
    return false;
}

template <class T>
bool decodeSamples(ByteWindow& data, uint64_t start, uint64_t frames, int numChannels, const SampleLayout& layout,
                   std::vector<std::vector<T>>& channels)
{
    channels.clear();
    channels.resize(numChannels);
    if (layout.bigEndian)
        return decodeFramesAs<T, true>(data, start, frames, layout.coding, layout.bytesPerSample, channels);
    return decodeFramesAs<T, false>(data, start, frames, layout.coding, layout.bytesPerSample, channels);
}

SampleCoding integerCoding(int bitDepth, SampleCoding eightBit)
{
    switch (bitDepth) {
    case 8:
        return eightBit;
    case 16:
        return SampleCoding::Int16;
    case 24:
        return SampleCoding::Int24;
    default:
        return SampleCoding::Int32;
    }
}

std::string printableId(ByteWindow& data, uint64_t index)
{
    std::string id;
    for (uint64_t i = index; i < index + 4; ++i) {
        const uint8_t* byte = data.span(i, 1);
        const uint8_t c = byte ? *byte : 0;
        id += (c >= 0x20 && c <= 0x7E) ? char(c) : '?';
    }
    return id;
}

template <class T>
constexpr int sampleTypeBits = int(sizeof(T) * 8);

std::string sampleTypeTooNarrow(int fileBits, int typeBits)
{
    return "ERROR: you are trying to read a " + std::to_string(fileBits) + "-bit file using a "
           + std::to_string(typeBits) + "-bit sample type";
}

constexpr uint16_t wavPcm = 1;
constexpr uint16_t wavFloat = 3;
constexpr uint16_t wavExtensible = 0xFFFE;
// The SubFormat GUID starts 24 bytes into the "fmt " body. The standard ones
// are the format code followed by the same 14 bytes.
constexpr uint64_t wavSubFormatOffset = 8 + 24;
constexpr std::array<uint8_t, 14> wavSubFormatTail = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                      0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The format code that an extensible "fmt " chunk at `chunk` names by its
// SubFormat GUID; 0 when the chunk holds none or one of no standard format.
uint16_t extensibleSubFormat(ByteWindow& data, uint64_t chunk)
{
    if (chunkSize(data, chunk, false) < wavSubFormatOffset - 8 + 16)
        return 0;
    const uint8_t* guid = data.span(chunk + wavSubFormatOffset, 16);
    if (!guid || !std::equal(wavSubFormatTail.begin(), wavSubFormatTail.end(), guid + 2))
        return 0;
    return uint16_t(guid[0] | guid[1] << 8);
}

const char* const readErrorText =
    "ERROR: read file error as the metadata indicates more samples than there are in the file data";

} // namespace

template <class T>
AudioFile<T>::AudioFile()
{
    samples.resize(1);
}

template <class T>
uint32_t AudioFile<T>::getSampleRate() const
{
    return sampleRate;
}

template <class T>
int AudioFile<T>::getBitDepth() const
{
    return bitDepth;
}

template <class T>
int AudioFile<T>::getNumChannels() const
{
    return int(samples.size());
}

template <class T>
int64_t AudioFile<T>::getNumSamplesPerChannel() const
{
    return samples.empty() ? 0 : int64_t(samples[0].size());
}

template <class T>
FileFormat AudioFile<T>::getFileFormat() const
{
    return audioFileFormat;
}

template <class T>
const std::string& AudioFile<T>::getLastError() const
{
    return lastError;
}

template <class T>
void AudioFile<T>::shouldLogErrorsToConsole(bool logErrors)
{
    logErrorsToConsole = logErrors;
}

template <class T>
bool AudioFile<T>::load(std::string filePath)
{
    ByteWindow file(filePath);
    if (file.status() == ByteWindow::Status::CannotOpen) {
        reportError("ERROR: File doesn't exist or otherwise can't load file\n" + filePath);
        return false;
    }
    if (file.size() < 12) {
        reportError("ERROR: File is not a valid audio file\n" + filePath);
        return false;
    }
    const bool decoded = decodeImage(file);
    // Samples from a file that changed while it was read may mix versions
    // of it, or stop short.
    if (!file.unchanged()) {
        reportError("ERROR: Couldn't read entire file\n" + filePath);
        return false;
    }
    return decoded;
}

template <class T>
bool AudioFile<T>::loadFromMemory(std::vector<uint8_t>& fileData)
{
    ByteWindow image(fileData.data(), fileData.size());
    return decodeImage(image);
}

template <class T>
bool AudioFile<T>::decodeImage(ByteWindow& image)
{
    if (idAt(image, 0, "RIFF")) {
        audioFileFormat = FileFormat::Wav;
        return decodeGuarded(&AudioFile::decodeWave, image);
    }
    if (idAt(image, 0, "FORM")) {
        audioFileFormat = FileFormat::Aiff;
        return decodeGuarded(&AudioFile::decodeAiff, image);
    }
    iXMLChunk.clear();
    audioFileFormat = FileFormat::Invalid;
    reportError("Audio File Type: Error");
    return false;
}

// Every decode starts from a clean text, and a header that asks for more
// memory than there is fails like any other bad file instead of throwing.
template <class T>
bool AudioFile<T>::decodeGuarded(bool (AudioFile::*decode)(ByteWindow&), ByteWindow& image)
{
    iXMLChunk.clear();
    try {
        return (this->*decode)(image);
    } catch (const std::bad_alloc&) {
        reportError("ERROR: not enough memory to decode this file");
        return false;
    }
}

template <class T>
bool AudioFile<T>::decodeWave(ByteWindow& fileData)
{
    constexpr bool little = false;
    const auto dataChunk = findChunk(fileData, "data", little);
    const auto formatChunk = findChunk(fileData, "fmt ", little);
    const auto iXMLChunkIndex = findChunk(fileData, "iXML", little);
    // A format chunk shorter than its 16 fixed bytes would have its fields
    // read from whatever follows it.
    if (!dataChunk || !formatChunk || !idAt(fileData, 0, "RIFF") || !idAt(fileData, 8, "WAVE")
        || chunkSize(fileData, *formatChunk, little) < 16) {
        reportError("ERROR: this doesn't seem to be a valid .WAV file");
        return false;
    }

    const uint64_t f = *formatChunk;
    const uint16_t formatCode = readU16(fileData, f + 8, little);
    const uint16_t numChannels = readU16(fileData, f + 10, little);
    const uint32_t fileSampleRate = readU32(fileData, f + 12, little);
    const uint32_t bytesPerSecond = readU32(fileData, f + 16, little);
    const uint16_t bytesPerBlock = readU16(fileData, f + 20, little);
    const uint16_t fileBitDepth = readU16(fileData, f + 22, little);
    sampleRate = fileSampleRate;
    bitDepth = fileBitDepth;

    if (bitDepth > sampleTypeBits<T>) {
        reportError(sampleTypeTooNarrow(bitDepth, sampleTypeBits<T>));
        return false;
    }

    // An extensible file names its real sample format in the SubFormat GUID.
    const uint16_t sampleFormat = formatCode == wavExtensible ? extensibleSubFormat(fileData, f) : formatCode;
    if (sampleFormat != wavPcm && sampleFormat != wavFloat) {
        reportError("ERROR: this .WAV file is encoded in a format that this library does not support at present");
        return false;
    }

    if (numChannels < 1 || numChannels > 128) {
        reportError("ERROR: this WAV file seems to be an invalid number of channels (or corrupted?)");
        return false;
    }

    const uint32_t bytesPerSample = fileBitDepth / 8;
    if (bytesPerSecond != uint32_t(numChannels) * fileSampleRate * fileBitDepth / 8
        || bytesPerBlock != numChannels * bytesPerSample) {
        reportError("ERROR: the header data in this WAV file seems to be inconsistent");
        return false;
    }

    if (bitDepth != 8 && bitDepth != 16 && bitDepth != 24 && bitDepth != 32) {
        reportError("ERROR: this file has a bit depth that is not 8, 16, 24 or 32 bits");
        return false;
    }

    const uint64_t d = *dataChunk;
    const uint64_t frames = chunkSize(fileData, d, little) / bytesPerBlock;
    const SampleCoding coding = bitDepth == 32 && sampleFormat == wavFloat
                                    ? SampleCoding::Float32
                                    : integerCoding(bitDepth, SampleCoding::UnsignedByte);
    if (!decodeSamples(fileData, d + 8, frames, numChannels, {coding, false, int(bytesPerSample)}, samples)) {
        reportError(readErrorText);
        return false;
    }

    if (iXMLChunkIndex)
        iXMLChunk = chunkText(fileData, *iXMLChunkIndex, little);
    return true;
}

template <class T>
bool AudioFile<T>::decodeAiff(ByteWindow& fileData)
{
    constexpr bool big = true;
    const bool isAiff = idAt(fileData, 8, "AIFF");
    const bool isAifc = idAt(fileData, 8, "AIFC");
    const auto commonChunk = findChunk(fileData, "COMM", big);
    const auto soundChunk = findChunk(fileData, "SSND", big);
    const auto iXMLChunkIndex = findChunk(fileData, "iXML", big);
    // The common chunk holds 18 fixed bytes, AIFF-C adds the compression type.
    const uint32_t minimumCommonSize = isAifc ? 22 : 18;
    if (!commonChunk || !soundChunk || !idAt(fileData, 0, "FORM") || (!isAiff && !isAifc)
        || chunkSize(fileData, *commonChunk, big) < minimumCommonSize) {
        reportError("ERROR: this doesn't seem to be a valid AIFF file");
        return false;
    }

    const uint64_t m = *commonChunk;
    const int numChannels = int16_t(readU16(fileData, m + 8, big));
    const uint32_t frames = readU32(fileData, m + 10, big);
    bitDepth = readU16(fileData, m + 14, big);
    sampleRate = aiffSampleRateAt(fileData, m + 16);

    if (bitDepth > sampleTypeBits<T>) {
        reportError(sampleTypeTooNarrow(bitDepth, sampleTypeBits<T>));
        return false;
    }
    if (sampleRate == 0) {
        reportError("ERROR: this AIFF file has an unsupported sample rate");
        return false;
    }
    if (numChannels < 1 || numChannels > 2) {
        reportError("ERROR: this AIFF file seems to be neither mono nor stereo (perhaps multi-track, or corrupted?)");
        return false;
    }
    if (bitDepth != 8 && bitDepth != 16 && bitDepth != 24 && bitDepth != 32) {
        reportError("ERROR: this file has a bit depth that is not 8, 16, 24 or 32 bits");
        return false;
    }

    SampleLayout layout{integerCoding(bitDepth, SampleCoding::SignedByte), big, bitDepth / 8};
    if (isAifc) {
        const uint64_t type = m + 26;
        if (idAt(fileData, type, "sowt")) {
            layout.bigEndian = false;
        } else if (idAt(fileData, type, "fl32") || idAt(fileData, type, "FL32")) {
            if (bitDepth != 32) {
                reportError("ERROR: this AIFF-C file stores 32-bit floats but gives a bit depth of "
                            + std::to_string(bitDepth));
                return false;
            }
            layout.coding = SampleCoding::Float32;
        } else if (!idAt(fileData, type, "NONE") && !idAt(fileData, type, "twos")) {
            reportError("ERROR: this AIFF-C file uses the compression type '" + printableId(fileData, type)
                        + "', which is not supported");
            return false;
        }
    }

    const uint64_t s = *soundChunk;
    const uint64_t soundSize = chunkSize(fileData, s, big);
    const uint64_t offset = readU32(fileData, s + 8, big);
    const uint64_t bytesPerFrame = uint64_t(layout.bytesPerSample) * numChannels;
    const uint64_t total = frames * bytesPerFrame;
    const uint64_t start = s + 16 + offset;
    // The offset counts towards the chunk size: it is the gap between the
    // chunk's two header fields and the first frame. Writers may count a pad
    // byte or leave bytes after the last frame, so the chunk may be larger
    // than its frames need, but it must hold them and end within the file
    // (a missing pad byte aside).
    const bool chunkHoldsFrames = soundSize >= total + 8 + offset && s + 8 + soundSize <= fileData.size() + 1;
    if (!chunkHoldsFrames || !hasBytes(fileData, start, total)) {
        reportError("ERROR: the metadatafor this file doesn't seem right");
        return false;
    }

    if (!decodeSamples(fileData, start, frames, numChannels, layout, samples)) {
        reportError(readErrorText);
        return false;
    }

    if (iXMLChunkIndex)
        iXMLChunk = chunkText(fileData, *iXMLChunkIndex, big);
    return true;
}

template <class T>
uint32_t AudioFile<T>::getAiffSampleRate(std::vector<uint8_t>& fileData, int sampleRateStartIndex)
{
    if (sampleRateStartIndex < 0)
        return 0;
    ByteWindow image(fileData.data(), fileData.size());
    return aiffSampleRateAt(image, uint64_t(sampleRateStartIndex));
}

template <class T>
int32_t AudioFile<T>::fourBytesToInt(std::vector<uint8_t>& source, int startIndex, Endianness endianness)
{
    if (startIndex < 0)
        return 0;
    ByteWindow image(source.data(), source.size());
    return int32_t(readU32(image, uint64_t(startIndex), endianness == Endianness::Big));
}

template <class T>
void AudioFile<T>::clearAudioBuffer()
{
    samples.clear();
}

template <class T>
void AudioFile<T>::reportError(std::string errorMessage)
{
    lastError = errorMessage;
    if (logErrorsToConsole)
        std::cout << errorMessage << std::endl;
}

template class AudioFile<float>;
