#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ByteWindow;

enum class FileFormat : int {
    Invalid = 0,
    Unloaded = 1,
    Wav = 2,
    Aiff = 3,
};

// A WAV or AIFF/AIFF-C file decoded into one vector of samples per channel,
// scaled to about -1.0 .. 1.0. Read-only; copyable. Instantiated for float.
template <class T>
class AudioFile {
public:
    enum class Endianness : int {
        Little = 0,
        Big = 1,
    };

    AudioFile();

    bool load(std::string filePath);
    bool loadFromMemory(std::vector<uint8_t>& fileData);

    uint32_t getSampleRate() const;
    int getBitDepth() const;
    int getNumChannels() const;
    // 64 bits wide: a long 8-bit mono file holds more than 2^31 frames.
    int64_t getNumSamplesPerChannel() const;
    FileFormat getFileFormat() const;
    // The text of the last error reported, whether logged or not.
    const std::string& getLastError() const;
    void shouldLogErrorsToConsole(bool logErrors);

    // Channel-major sample data: samples[channel][frame].
    std::vector<std::vector<T>> samples;
    // Contents of an "iXML" chunk, if the file has one.
    std::string iXMLChunk;

    uint32_t getAiffSampleRate(std::vector<uint8_t>& fileData, int sampleRateStartIndex);
    int32_t fourBytesToInt(std::vector<uint8_t>& source, int startIndex,
                           Endianness endianness = Endianness::Little);
    void clearAudioBuffer();
    void reportError(std::string errorMessage);

private:
    bool decodeImage(ByteWindow& image);
    bool decodeGuarded(bool (AudioFile::*decode)(ByteWindow&), ByteWindow& image);
    bool decodeWave(ByteWindow& fileData);
    bool decodeAiff(ByteWindow& fileData);

    FileFormat audioFileFormat = FileFormat::Unloaded;
    uint32_t sampleRate = 44100;
    int bitDepth = 16;
    bool logErrorsToConsole = true;
    std::string lastError;
};

extern template class AudioFile<float>;
