// Feeds arbitrary bytes to the WAV/AIFF decoder. Built as a libFuzzer target
// with clang, and with replay_corpus.cpp as a plain program that replays the
// seed corpus in every build.
#include "audiofile/audiofile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    AudioFile<float> audio;
    audio.shouldLogErrorsToConsole(false);
    if (!audio.loadFromMemory(bytes))
        return 0;

    // A successful decode gives channels of equal length, filled only from
    // bytes that are really in the file.
    const size_t frames = audio.samples.empty() ? 0 : audio.samples[0].size();
    for (const std::vector<float>& channel : audio.samples) {
        if (channel.size() != frames)
            std::abort();
    }
    const size_t bytesPerSample = size_t(audio.getBitDepth() / 8);
    if (audio.samples.empty() || bytesPerSample == 0 || frames * audio.samples.size() * bytesPerSample > size)
        std::abort();
    return 0;
}
