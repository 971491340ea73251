#pragma once

#include "dsp/filtertype.h"
#include "audio/jackaudioio.h"
#include "audio/sourcetype.h"
#include "audiofile/audiofile.h"
#include "dsp/basefilter.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

// The application's JACK client "JACK External Client" (ports input0, input1,
// output0, output1). Every period it plays either the loaded file, looped,
// or the live input, straight ("reference") or through the shelf filter
// ("modified"), times the volume.
//
// Hand-over between the GUI thread (setters) and the real-time callback:
// - Volume, modified flag and source are atomics, read once per period (the
//   modified flag again per frame while it is set).
// - The file and the filter belong to the callback. A setter never edits
//   them: it builds a new object and sends it in a command through a
//   lock-free single-producer/single-consumer queue; a new file carries the
//   reset of the play position with it. At the start of a period the
//   callback installs what arrived and sends what it replaced back through a
//   second queue, from which the GUI thread frees it (reclaimReplaced(), also
//   run by every setter). So the callback only ever sees complete objects,
//   and never allocates, frees, locks or blocks.
// - Every command gets exactly one answer, and the GUI thread keeps no more
//   commands in flight than the answer queue holds, so the callback never
//   finds a queue full. When the callback stalls and the limit is reached,
//   the newest file and filter wait on the GUI side and go with the next call.
class JackClientAudioEngine : public JackCpp::AudioIO {
public:
    // Opens the client (may throw "cannot create client jack server not
    // running?"); does not activate or connect it.
    JackClientAudioEngine();
    // Stops the callback first, then frees the file and filter and whatever
    // is still queued.
    ~JackClientAudioEngine() override;

    // Real-time. Always returns 0. Writes silence where it has nothing to play.
    int audioCallback(unsigned int frames, const std::vector<float*>& inBufs,
                      const std::vector<float*>& outBufs) override;

    // GUI thread, from here on.
    void setVolumeLevel(int level); // factor level × 0.01
    void setIsPlayingModified(bool isPlayingModified);
    void setAudioSource(SourceType source);
    void setActiveFilterType(FilterType type);
    void setFilterConfig(int frequency, int gain);
    // Plays the file from its first frame, from the next period on. A mono
    // file plays on both outputs.
    void setAudioFile(const AudioFile<float>& file);
    // The same, taking the samples over instead of copying them.
    void setAudioFile(AudioFile<float>&& file);

    // Frees the files and filters the callback replaced, and sends one that
    // had to wait. Cheap; the worker also runs it periodically.
    void reclaimReplaced();
    // Commands sent to the callback whose replaced file or filter has not
    // been freed yet (0 once the callback took them all and reclaimReplaced()
    // ran), plus one if a file or filter waits to be sent.
    std::size_t commandsInFlight() const;

    // Prints the notice and raises the flag below; called on a libjack thread.
    void jackShutdownCallback() override;
    // Whether the server went away under this client. Any thread.
    bool serverHasShutDown() const;

    float getVolume() const;
    bool isPlayingModified() const;
    SourceType getAudioSource() const;
    FilterType getFilterType() const;
    int getFrequency() const;
    int getGain() const;
    // Next frame of the file to play, as of the last period.
    std::size_t getPosition() const;

private:
    struct PlayableFile;
    struct Command {
        PlayableFile* file;
        BaseFilter* filter;
    };

    std::unique_ptr<BaseFilter> makeFilter() const;
    void send(std::unique_ptr<PlayableFile> file, std::unique_ptr<BaseFilter> filter);
    void sendHeld();
    void takeCommands();
    void playFile(unsigned int frames, const std::vector<float*>& outBufs, float gainFactor);
    void playInput(unsigned int frames, const std::vector<float*>& inBufs,
                   const std::vector<float*>& outBufs, float gainFactor);

    std::unique_ptr<BaseFilter> filter; // the callback's
    const int filterSampleRate = 44100;
    std::atomic<float> volume{0.5f};
    int frequency = 10000;
    int gain = 12;
    std::atomic<std::size_t> position{0}; // written by the callback only
    std::unique_ptr<PlayableFile> audioFile; // the callback's
    std::atomic<bool> modified{false};
    std::atomic<SourceType> source{SourceType::File};
    FilterType filterType = FilterType::HighShelf;

    JackCpp::RingBuffer<Command> commands;
    JackCpp::RingBuffer<Command> answers;
    std::size_t commandsAwaitingAnswer = 0;
    std::unique_ptr<PlayableFile> heldFile;
    std::unique_ptr<BaseFilter> heldFilter;
    std::atomic<bool> serverShutDown{false};
};
