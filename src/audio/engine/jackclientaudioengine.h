#pragma once

#include "dsp/filtertype.h"
#include "audio/engine/jackaudioio.h"
#include "audio/engine/sourcetype.h"
#include "audio/engine/playableaudio.h"
#include "audiofile/audiofile.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

// The application's JACK client "JACK External Client" (ports input0, input1,
// output0, output1). Every period it plays either the loaded audio, looped
// over its loop range (the whole file by default), or the live input,
// straight ("reference") or through the shelf filter and the loudness-match
// gain ("modified"), times the volume. Each output channel has a filter of
// its own, all of the same settings, designed at the server's sample rate.
//
// Hand-over between the GUI thread (setters) and the real-time callback:
// - Volume and source are atomics, read once per period.
// - Everything else belongs to the callback and changes only at a period
//   boundary, through commands in a lock-free single-producer/single-consumer
//   queue. One command carries everything that must change together: a play
//   request brings the audio, its restart at the loop range's start (or, for
//   the same audio, its kept position and crossfade) and the track type
//   (reference or modified) in one; a new setting brings the filters of all
//   channels; a loop range its two frames. At the start of a period the
//   callback applies what arrived and sends what it replaced back through a
//   second queue, from which the GUI thread frees it (reclaimReplaced(), also run by every setter). So the
//   callback only ever sees complete objects, and never allocates, frees,
//   locks or blocks; it never drops the last reference to shared audio.
// - Every command gets exactly one answer, and the GUI thread keeps no more
//   commands in flight than the answer queue holds, so the callback never
//   finds a queue full. When the callback stalls and the limit is reached,
//   the newest request waits on the GUI side and goes with the next call.
class JackClientAudioEngine : public JackCpp::AudioIO {
public:
    // Opens the client (may throw "cannot create client jack server not
    // running?") and reads the server's sample rate; does not activate or
    // connect it.
    JackClientAudioEngine();
    // Stops the callback first, then frees the audio and filters and
    // whatever is still queued.
    ~JackClientAudioEngine() override;

    // Real-time. Always returns 0. Writes silence where it has nothing to
    // play. Denormals are flushed to zero while it runs.
    int audioCallback(unsigned int frames, const std::vector<float*>& inBufs,
                      const std::vector<float*>& outBufs) override;

    // GUI thread, from here on.
    void setVolumeLevel(int level); // factor level × 0.01
    // Switches the track type at once (no crossfade), keeping the position.
    void setIsPlayingModified(bool isPlayingModified);
    void setAudioSource(SourceType source);
    void setActiveFilterType(FilterType type);
    // Frequency in Hz, gain in dB.
    void setFilterConfig(int frequency, double gain);
    // One play request: from the next period on, `audio` plays from the loop
    // range's start as the modified or the reference track, both in the same period.
    // Hands over a reference, no samples. A mono file plays on both outputs.
    void playFromStart(SharedAudio audio, bool modified);
    // Seamless switch: when `audio` is the one playing, it continues at the
    // same frame and crossfades from the old track type to `modified` over
    // crossfadeFrames() (equal power); otherwise like playFromStart().
    void playKeepingPosition(SharedAudio audio, bool modified);
    // Plays `audio` from the loop range's start, keeping the track type.
    void setAudioFile(SharedAudio audio);
    // The same for a decoded file, copied respectively taken over.
    void setAudioFile(const AudioFile<float>& file);
    void setAudioFile(AudioFile<float>&& file);

    // Playback loops over the frames [start, end) of the file, from the next
    // period on; the position stays if inside, else jumps to `start`. An empty
    // range, or one starting at or past the file's end, means the whole file;
    // an end past the file's end is the file's end.
    void setLoopRange(std::size_t start, std::size_t end);
    // Loudness match: the modified signal only, times 10^(gainDb / 20), from
    // the next period on. 0 dB leaves it untouched.
    void setModifiedGainDb(double gainDb);

    // Frees the audio and filters the callback replaced, and sends a request
    // that had to wait. Cheap; the worker also runs it periodically.
    void reclaimReplaced();
    // Commands sent to the callback whose replaced objects have not been
    // freed yet (0 once the callback took them all and reclaimReplaced()
    // ran), plus one if a request waits to be sent.
    std::size_t commandsInFlight() const;

    // Prints the notice and raises the flag below; called on a libjack thread.
    void jackShutdownCallback() override;
    // Whether the server went away under this client. Any thread.
    bool serverHasShutDown() const;

    float getVolume() const;
    // The track type last requested.
    bool isPlayingModified() const;
    SourceType getAudioSource() const;
    FilterType getFilterType() const;
    int getFrequency() const;
    double getGain() const;
    // The sample rate the filters are designed for: the server's.
    int getFilterSampleRate() const;
    // Next frame of the audio to play, as of the last period.
    std::size_t getPosition() const;
    // Sample rate of the audio last handed over, 0 before any.
    int getAudioSampleRate() const;
    double getModifiedGainDb() const;
    std::size_t getLoopStart() const;
    std::size_t getLoopEnd() const;
    // Length of the seamless switch's crossfade: 10 ms at the server's rate.
    std::size_t crossfadeFrames() const;

private:
    struct ChannelFilters;
    static constexpr signed char keepTrackType = -1;
    static constexpr std::size_t wholeFile = static_cast<std::size_t>(-1);
    struct Command {
        SharedAudio* audio = nullptr;        // null: keep; else restart it at the range's start
        ChannelFilters* filters = nullptr;   // null: keep
        signed char modified = keepTrackType; // keepTrackType, 0 or 1
        bool keepPosition = false;           // with the same audio: keep its frame, crossfade
        bool setsRange = false;
        std::size_t rangeStart = 0;
        std::size_t rangeEnd = wholeFile;
    };

    std::unique_ptr<ChannelFilters> makeFilters() const;
    void send(Command command);
    void sendHeld();
    bool holdsRequest() const;
    void takeCommands();
    void switchTrackType(bool modified, bool seamless);
    void prerollFilters(const float* left, const float* right, std::size_t begin, std::size_t p);
    void playFile(unsigned int frames, const std::vector<float*>& outBufs, float gainFactor);
    void playInput(unsigned int frames, const std::vector<float*>& inBufs,
                   const std::vector<float*>& outBufs, float gainFactor);
    static void deleteObjects(const Command& command);

    // GUI side: the settings the filters are built from.
    int filterSampleRate = 44100;
    int frequency = 10000;
    double gain = 12.0;
    FilterType filterType = FilterType::HighShelf;
    bool requestedModified = false;
    int audioSampleRate = 0;
    std::size_t loopStart = 0;
    std::size_t loopEnd = wholeFile;
    double modifiedGainDb = 0.0;

    // Built by the constructor, read-only after. Equal-power fade-in gains
    // sin(π/2 · (i + ½) / n); read backwards they are the fade-out's cos, so
    // the two always sum to unit power.
    std::vector<float> fadeGains;

    // Callback side.
    std::unique_ptr<ChannelFilters> filters;
    std::unique_ptr<SharedAudio> audio;
    bool playingModified = false;
    std::size_t rangeStart = 0;
    std::size_t rangeEnd = wholeFile;
    // Frames of the crossfade done; fadeGains.size() when not fading. The
    // fade runs towards playingModified.
    std::size_t fadeIndex = 0;
    // The filters idled while reference played: warm them up on the frames
    // before the switch, so the modified signal fades in without a transient.
    bool prerollPending = false;
    std::atomic<std::size_t> position{0}; // written by the callback only
    std::atomic<float> modifiedGainFactor{1.0f};

    std::atomic<float> volume{0.5f};
    std::atomic<SourceType> source{SourceType::File};

    JackCpp::RingBuffer<Command> commands;
    JackCpp::RingBuffer<Command> answers;
    std::size_t commandsAwaitingAnswer = 0;
    Command held;
    std::atomic<bool> serverShutDown{false};
};
