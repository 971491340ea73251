/*
 * Plays a shared audio buffer, or the JACK inputs, to two outputs, either as they are or as a
 * modified signal: shelf-filtered and scaled by its own gain. The control thread never touches
 * what the real-time side uses. It sends new audio, new filters, a track type or a loop range as
 * one Command through a ring buffer. The callback swaps them in at the start of a period and
 * returns what they replaced through a second ring buffer, for the control thread to delete. A
 * request that cannot be sent yet is merged into one held command and sent on a later call. A type
 * switch that keeps the same audio crossfades over precomputed equal-power gains.
 */
#include "audio/engine/jackclientaudioengine.h"

#include "dsp/flushtozeroscope.h"
#include "dsp/shelffilter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

// Capacity of both the command queue and the answer queue.
constexpr std::size_t queueCapacity = 256;
// libjack keeps one byte of a ring buffer free: one item less fits.
constexpr std::size_t maxCommandsInFlight = queueCapacity - 1;
// The file path writes only two channels; any further output buffers get silence.
constexpr std::size_t outputChannels = 2;
// The seamless switch's crossfade. Long enough that the gain change makes
// no click (a 10 ms quarter-sine edge keeps its spectrum below about 100 Hz;
// under 5 ms it starts to tick on loud low notes), short enough to sound
// immediate and to keep brief the stretch where the reference and the
// phase-shifted modified signal overlap and may comb. Equal power suits
// the unlike signals of a switch; on two nearly equal ones the sum swells
// smoothly by up to 3 dB mid-fade.
constexpr double crossfadeSeconds = 0.010;

void writeSilence(const std::vector<float*>& outBufs, std::size_t firstChannel, unsigned int frames)
{
    if (frames == 0)
        return;
    // Clears only channels from firstChannel on, so each caller silences what it did not write.
    for (std::size_t k = firstChannel; k < outBufs.size(); ++k)
        std::memset(outBufs[k], 0, frames * sizeof(float));
}

} // namespace

// One filter per output channel, all of one setting, replaced together.
// Called by their concrete type: no virtual call per sample.
struct JackClientAudioEngine::ChannelFilters {
    ChannelFilters(double sampleRate, double frequency, double gain, FilterType type)
        : channel{ShelfFilter(sampleRate, frequency, gain, type), ShelfFilter(sampleRate, frequency, gain, type)}
    {
    }
    float process(std::size_t k, float sample) { return channel[k].ShelfFilter::process_sample(sample); }

    std::array<ShelfFilter, outputChannels> channel;
};

JackClientAudioEngine::JackClientAudioEngine()
    : JackCpp::AudioIO("JACK External Client", 2, 2, true),
      commands(queueCapacity),
      answers(queueCapacity)
{
    // The filters are designed for the server's rate when libjack reports one; otherwise
    // filterSampleRate keeps its initial value.
    if (const auto serverRate = static_cast<int>(getSampleRate()); serverRate > 0)
        filterSampleRate = serverRate;
    filters = makeFilters();
    // At least one frame: at 48000 Hz this gives lround(0.010 * 48000) = 480 gains.
    const auto fadeLength =
        std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(crossfadeSeconds * filterSampleRate)));
    fadeGains.resize(fadeLength);
    const double quarterTurn = std::acos(0.0);
    for (std::size_t i = 0; i < fadeLength; ++i)
        fadeGains[i] = static_cast<float>(std::sin(quarterTurn * (static_cast<double>(i) + 0.5) / fadeLength));
    // A fade index equal to the length means no fade is running.
    fadeIndex = fadeLength;
}

JackClientAudioEngine::~JackClientAudioEngine()
{
    // The callback must have stopped before anything it reads goes away.
    closeClientQuietly();
    Command command;
    // Whatever is still queued or held has not been deleted by anyone else; the engine owns every
    // object once it is sent.
    while (commands.read(command))
        deleteObjects(command);
    while (answers.read(command))
        deleteObjects(command);
    deleteObjects(held);
}

void JackClientAudioEngine::deleteObjects(const Command& command)
{
    delete command.audio;
    delete command.filters;
}

std::unique_ptr<JackClientAudioEngine::ChannelFilters> JackClientAudioEngine::makeFilters() const
{
    return std::make_unique<ChannelFilters>(filterSampleRate, frequency, gain, filterType);
}

void JackClientAudioEngine::setVolumeLevel(int level)
{
    // Level 100 gives factor 1.0 and 50 gives 0.5; the callback reads it once per period.
    volume.store(static_cast<float>(level) * 0.01f, std::memory_order_relaxed);
}

void JackClientAudioEngine::setIsPlayingModified(bool isPlayingModified)
{
    requestedModified = isPlayingModified;
    // The track type travels as 0 or 1; keepTrackType marks a command that leaves it unchanged.
    send(Command{nullptr, nullptr, static_cast<signed char>(isPlayingModified)});
}

void JackClientAudioEngine::setAudioSource(SourceType newSource)
{
    source.store(newSource, std::memory_order_relaxed);
}

void JackClientAudioEngine::setActiveFilterType(FilterType type)
{
    filterType = type;
    // A new filter pair is built here, off the real-time thread, from the current type, frequency
    // and gain.
    send(Command{nullptr, makeFilters().release(), keepTrackType});
}

void JackClientAudioEngine::setFilterConfig(int newFrequency, double newGain)
{
    frequency = newFrequency;
    gain = newGain;
    send(Command{nullptr, makeFilters().release(), keepTrackType});
}

void JackClientAudioEngine::playFromStart(SharedAudio newAudio, bool modified)
{
    requestedModified = modified;
    audioSampleRate = newAudio ? newAudio->sampleRate() : 0;
    // The shared pointer is wrapped on the heap so the callback can take it without allocating and
    // hand back the old one to be deleted here.
    send(Command{new SharedAudio(std::move(newAudio)), nullptr, static_cast<signed char>(modified)});
}

void JackClientAudioEngine::playKeepingPosition(SharedAudio newAudio, bool modified)
{
    requestedModified = modified;
    audioSampleRate = newAudio ? newAudio->sampleRate() : 0;
    Command command{new SharedAudio(std::move(newAudio)), nullptr, static_cast<signed char>(modified)};
    // Asks for a seamless switch; takeCommands grants it only when the audio is the same.
    command.keepPosition = true;
    send(command);
}

void JackClientAudioEngine::setAudioFile(SharedAudio newAudio)
{
    audioSampleRate = newAudio ? newAudio->sampleRate() : 0;
    send(Command{new SharedAudio(std::move(newAudio)), nullptr, keepTrackType});
}

void JackClientAudioEngine::setLoopRange(std::size_t start, std::size_t end)
{
    // An empty or reversed range means the whole file: 500 to 500 becomes 0 to wholeFile.
    if (start >= end) {
        start = 0;
        end = wholeFile;
    }
    loopStart = start;
    loopEnd = end;
    Command command;
    command.setsRange = true;
    command.rangeStart = start;
    command.rangeEnd = end;
    send(command);
}

void JackClientAudioEngine::setModifiedGainDb(double gainDb)
{
    modifiedGainDb = gainDb;
    // dB to amplitude: +6 dB gives about 1.995, -6 dB about 0.501.
    modifiedGainFactor.store(static_cast<float>(std::pow(10.0, gainDb / 20.0)), std::memory_order_relaxed);
}

void JackClientAudioEngine::setAudioFile(const AudioFile<float>& file)
{
    setAudioFile(std::make_shared<const PlayableAudio>(file.samples, static_cast<int>(file.getSampleRate())));
}

void JackClientAudioEngine::setAudioFile(AudioFile<float>&& file)
{
    setAudioFile(std::make_shared<const PlayableAudio>(std::move(file)));
}

void JackClientAudioEngine::send(Command command)
{
    // Deletes what the callback returned first, which may free room to send an older held request
    // before this one is merged.
    reclaimReplaced();
    // A held request never reached the callback: what the newer one brings
    // replaces it, the rest of it still goes.
    if (command.audio) {
        // A restart still waiting stays a restart.
        held.keepPosition = held.audio ? held.keepPosition && command.keepPosition : command.keepPosition;
        // The superseded audio never reached the callback, so it is deleted here.
        delete held.audio;
        held.audio = command.audio;
    }
    if (command.filters) {
        delete held.filters;
        held.filters = command.filters;
    }
    if (command.modified != keepTrackType)
        held.modified = command.modified;
    if (command.setsRange) {
        held.setsRange = true;
        held.rangeStart = command.rangeStart;
        held.rangeEnd = command.rangeEnd;
    }
    // After merging, the whole held request goes out as one command if there is room.
    sendHeld();
}

void JackClientAudioEngine::sendHeld()
{
    // At most maxCommandsInFlight commands await an answer, so the answer queue, of the same
    // capacity, is never full when the callback writes to it.
    if (!holdsRequest() || commandsAwaitingAnswer >= maxCommandsInFlight)
        return;
    if (!commands.write(held))
        return;
    // Cleared only after a successful write, so a full queue keeps the request held for the next
    // call.
    held = Command{};
    ++commandsAwaitingAnswer;
}

void JackClientAudioEngine::reclaimReplaced()
{
    Command answer;
    while (answers.read(answer)) {
        deleteObjects(answer);
        // One answer comes back for each command taken, even one carrying nothing to delete.
        --commandsAwaitingAnswer;
    }
    sendHeld();
}

std::size_t JackClientAudioEngine::commandsInFlight() const
{
    // The held request counts as one, however many calls were merged into it.
    return commandsAwaitingAnswer + (holdsRequest() ? 1 : 0);
}

bool JackClientAudioEngine::holdsRequest() const
{
    return held.audio || held.filters || held.modified != keepTrackType || held.setsRange;
}

void JackClientAudioEngine::jackShutdownCallback()
{
    JackCpp::AudioIO::jackShutdownCallback();
    // Release pairs with the acquire in serverHasShutDown, because the shutdown callback runs on a
    // libjack thread.
    serverShutDown.store(true, std::memory_order_release);
}

bool JackClientAudioEngine::serverHasShutDown() const
{
    return serverShutDown.load(std::memory_order_acquire);
}

float JackClientAudioEngine::getVolume() const
{
    return volume.load(std::memory_order_relaxed);
}

bool JackClientAudioEngine::isPlayingModified() const
{
    // What was last requested, not yet necessarily what the callback plays.
    return requestedModified;
}

SourceType JackClientAudioEngine::getAudioSource() const
{
    return source.load(std::memory_order_relaxed);
}

FilterType JackClientAudioEngine::getFilterType() const
{
    return filterType;
}

int JackClientAudioEngine::getFrequency() const
{
    return frequency;
}

double JackClientAudioEngine::getGain() const
{
    return gain;
}

int JackClientAudioEngine::getFilterSampleRate() const
{
    return filterSampleRate;
}

std::size_t JackClientAudioEngine::getPosition() const
{
    // The callback stores it once per period, so it advances in steps of one period.
    return position.load(std::memory_order_relaxed);
}

int JackClientAudioEngine::getAudioSampleRate() const
{
    return audioSampleRate;
}

double JackClientAudioEngine::getModifiedGainDb() const
{
    return modifiedGainDb;
}

std::size_t JackClientAudioEngine::getLoopStart() const
{
    return loopStart;
}

std::size_t JackClientAudioEngine::getLoopEnd() const
{
    return loopEnd;
}

std::size_t JackClientAudioEngine::crossfadeFrames() const
{
    return fadeGains.size();
}

// ---- Real-time side: no allocation, no freeing, no locks, no libjack. ----

void JackClientAudioEngine::takeCommands()
{
    Command command;
    while (commands.read(command)) {
        Command replaced;
        if (command.setsRange) {
            rangeStart = command.rangeStart;
            rangeEnd = command.rangeEnd;
        }
        bool seamless = false;
        if (command.audio) {
            // Seamless only when keeping position and the new shared audio is the very object
            // already playing.
            seamless = command.keepPosition && audio && *audio && command.audio->get() == audio->get();
            // The old audio goes back through the answer queue, because the callback must not free
            // anything.
            replaced.audio = audio.release();
            audio.reset(command.audio);
            // Any other change of audio restarts at the range start and drops a running fade and a
            // pending preroll.
            if (!seamless) {
                // playFile() moves it into the range of the new audio.
                position.store(rangeStart, std::memory_order_relaxed);
                fadeIndex = fadeGains.size();
                prerollPending = false;
            }
        }
        if (command.filters) {
            replaced.filters = filters.release();
            filters.reset(command.filters);
        }
        // Applied after the audio, using its seamless verdict: a command that brings no audio
        // switches at once, without a fade.
        if (command.modified != keepTrackType)
            switchTrackType(command.modified != 0, seamless);
        // Never full: the GUI side limits the commands in flight.
        answers.write(replaced);
    }
}

void JackClientAudioEngine::switchTrackType(bool modified, bool seamless)
{
    const std::size_t fadeLength = fadeGains.size();
    // No change means no fade: sending the same type twice leaves playback untouched.
    if (modified == playingModified)
        return;
    playingModified = modified;
    if (!seamless) {
        fadeIndex = fadeLength;
        prerollPending = false;
        return;
    }
    if (fadeIndex < fadeLength) {
        // Turning back mid-fade: the same gains, read from the other side.
        fadeIndex = fadeLength - 1 - fadeIndex;
        return;
    }
    fadeIndex = 0;
    // Preroll only when fading to the modified signal: the filter first runs over up to one fade
    // length of past samples, so its state has settled when it becomes audible.
    prerollPending = modified;
}

int JackClientAudioEngine::audioCallback(unsigned int frames, const std::vector<float*>& inBufs,
                                         const std::vector<float*>& outBufs)
{
    // Denormals are flushed for the whole period, so decaying filter tails do not slow the
    // arithmetic.
    const FlushToZeroScope noDenormals;
    // Commands are taken first, so this period already plays with what they bring.
    takeCommands();
    const float gainFactor = volume.load(std::memory_order_relaxed);
    if (source.load(std::memory_order_relaxed) == SourceType::JackInput)
        playInput(frames, inBufs, outBufs, gainFactor);
    else
        playFile(frames, outBufs, gainFactor);
    return 0;
}

void JackClientAudioEngine::prerollFilters(const float* left, const float* right, std::size_t begin,
                                           std::size_t p)
{
    ChannelFilters& shelf = *filters;
    // Up to one fade length before p, but not before the range start: with begin 0 and a fade of
    // 480, p 100 gives 0 and p 1000 gives 520.
    const std::size_t from = p - std::min(p - begin, fadeGains.size());
    for (std::size_t q = from; q < p; ++q) {
        shelf.process(0, left[q]);
        shelf.process(1, right[q]);
    }
}

void JackClientAudioEngine::playFile(unsigned int frames, const std::vector<float*>& outBufs,
                                     float gainFactor)
{
    const PlayableAudio* playing = audio ? audio->get() : nullptr;
    const std::size_t length = playing ? playing->frameCount() : 0;
    // Silence when there is no audio, an empty period, or fewer than two output buffers.
    if (length == 0 || frames == 0 || outBufs.size() < outputChannels) {
        writeSilence(outBufs, 0, frames);
        return;
    }
    std::size_t begin = rangeStart;
    std::size_t end = std::min(rangeEnd, length);
    // A range lying beyond the end of the file plays the whole file instead.
    if (begin >= end) {
        begin = 0;
        end = length;
    }
    const float* left = playing->channel(0);
    // Mono audio sends its one channel to both outputs.
    const float* right = playing->channelCount() >= 2 ? playing->channel(1) : left;
    float* out0 = outBufs[0];
    float* out1 = outBufs[1];
    ChannelFilters& shelf = *filters;
    const float modifiedGain = modifiedGainFactor.load(std::memory_order_relaxed);
    const std::size_t fadeLength = fadeGains.size();
    std::size_t p = position.load(std::memory_order_relaxed);
    // A position outside the range, as after a restart or on a shorter file, resumes at the range
    // start.
    if (p < begin || p >= end)
        p = begin;
    if (prerollPending) {
        prerollFilters(left, right, begin, p);
        prerollPending = false;
    }
    for (unsigned int i = 0; i < frames; ++i) {
        if (fadeIndex < fadeLength) {
            // Both signals, only while fading.
            const float in = fadeGains[fadeIndex];
            const float out = fadeGains[fadeLength - 1 - fadeIndex];
            // The side being switched to takes the rising weight and the other side the falling
            // one.
            const float modifiedWeight = playingModified ? in : out;
            const float referenceWeight = playingModified ? out : in;
            const float modifiedLeft = shelf.process(0, left[p]) * modifiedGain;
            const float modifiedRight = shelf.process(1, right[p]) * modifiedGain;
            out0[i] = (left[p] * referenceWeight + modifiedLeft * modifiedWeight) * gainFactor;
            out1[i] = (right[p] * referenceWeight + modifiedRight * modifiedWeight) * gainFactor;
            ++fadeIndex;
        } else if (playingModified) {
            out0[i] = shelf.process(0, left[p]) * modifiedGain * gainFactor;
            out1[i] = shelf.process(1, right[p]) * modifiedGain * gainFactor;
        } else {
            out0[i] = left[p] * gainFactor;
            out1[i] = right[p] * gainFactor;
        }
        // Wraps at the range end, so the loop runs without a gap, also in the middle of a fade.
        if (++p >= end)
            p = begin;
    }
    // Stored once per period; getPosition reads it with relaxed ordering.
    position.store(p, std::memory_order_relaxed);
    writeSilence(outBufs, outputChannels, frames);
}

void JackClientAudioEngine::playInput(unsigned int frames, const std::vector<float*>& inBufs,
                                      const std::vector<float*>& outBufs, float gainFactor)
{
    // At most two channels, fewer when there are fewer inputs or outputs.
    const std::size_t channels = std::min({inBufs.size(), outBufs.size(), outputChannels});
    if (channels == 0 || frames == 0) {
        writeSilence(outBufs, 0, frames);
        return;
    }
    // Live input has no position to keep: a pending fade is dropped.
    fadeIndex = fadeGains.size();
    prerollPending = false;
    ChannelFilters& shelf = *filters;
    const float modifiedGain = modifiedGainFactor.load(std::memory_order_relaxed);
    for (std::size_t k = 0; k < channels; ++k) {
        const float* in = inBufs[k];
        float* out = outBufs[k];
        // No crossfade on live input: a type switch takes effect at the next period.
        if (playingModified) {
            for (unsigned int i = 0; i < frames; ++i)
                out[i] = shelf.process(k, in[i]) * modifiedGain * gainFactor;
        } else {
            for (unsigned int i = 0; i < frames; ++i)
                out[i] = in[i] * gainFactor;
        }
    }
    writeSilence(outBufs, channels, frames);
}
