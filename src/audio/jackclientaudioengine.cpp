/*
 * Implements the JACK client that plays either a looped file or the live input, straight or
 * through a shelf filter. Volume, source and the modified flag are atomics that the GUI-thread
 * setters store directly. A new file or filter is built on the GUI thread and pushed as a Command
 * through `commands`. At the start of each period, takeCommands() installs it and returns what it
 * replaced through `answers`, and reclaimReplaced() frees those. commandsAwaitingAnswer counts
 * commands not yet answered and freed; at the limit, the newest file and filter are held and go
 * with a later send or reclaim.
 */
#include "audio/jackclientaudioengine.h"

#include "dsp/shelffilter.h"

#include <algorithm>
#include <cstring>

namespace {

// Both queues get this capacity. Keeping unanswered commands at 255 or fewer means the callback's
// answers.write never meets a full queue.
constexpr std::size_t queueCapacity = 256;
// libjack keeps one byte of a ring buffer free: one item less fits.
constexpr std::size_t maxCommandsInFlight = queueCapacity - 1;

// Zeroes every output channel from firstChannel on. After file playback it is called with 2, which
// on a two-output client touches nothing.
void writeSilence(const std::vector<float*>& outBufs, std::size_t firstChannel, unsigned int frames)
{
    if (frames == 0)
        return;
    for (std::size_t k = firstChannel; k < outBufs.size(); ++k)
        std::memset(outBufs[k], 0, frames * sizeof(float));
}

} // namespace

// A decoded file with the two channels the callback plays worked out once,
// on the GUI thread. Channels of unequal length play as long as the shorter.
struct JackClientAudioEngine::PlayableFile {
    // An empty file, or an empty first channel, leaves left and right null and frames 0, which
    // playFile turns into silence. Channels of 1000 and 900 samples give 900 frames. A mono file
    // points right at left.
    explicit PlayableFile(AudioFile<float> decoded) : file(std::move(decoded))
    {
        const auto& channels = file.samples;
        if (channels.empty() || channels[0].empty())
            return;
        left = channels[0].data();
        if (channels.size() >= 2) {
            right = channels[1].data();
            frames = std::min(channels[0].size(), channels[1].size());
        } else {
            right = left;
            frames = channels[0].size();
        }
    }

    AudioFile<float> file;
    const float* left = nullptr;
    const float* right = nullptr;
    std::size_t frames = 0;
};

// Starts with an empty PlayableFile so the callback always has a non-null file to dereference. The
// client has two inputs and two outputs.
JackClientAudioEngine::JackClientAudioEngine()
    : JackCpp::AudioIO("JACK External Client", 2, 2, true),
      audioFile(std::make_unique<PlayableFile>(AudioFile<float>())),
      commands(queueCapacity),
      answers(queueCapacity)
{
    // Built once the settings it uses are initialised.
    filter = makeFilter();
}

JackClientAudioEngine::~JackClientAudioEngine()
{
    // The callback must have stopped before anything it reads goes away.
    closeClientQuietly();
    // Once the callback is stopped only this thread touches the queues. Commands still queued own
    // their file and filter, and answers hold the replaced ones, so both must be freed here.
    Command command;
    while (commands.read(command)) {
        delete command.file;
        delete command.filter;
    }
    while (answers.read(command)) {
        delete command.file;
        delete command.filter;
    }
}

// Built from the GUI-side frequency, gain and type, and always designed at filterSampleRate,
// 44100.
std::unique_ptr<BaseFilter> JackClientAudioEngine::makeFilter() const
{
    return std::make_unique<ShelfFilter>(filterSampleRate, frequency, gain, filterType);
}

void JackClientAudioEngine::setVolumeLevel(int level)
{
    // Level 50 gives 0.5 and 100 gives 1.0; the level is not clamped.
    volume.store(static_cast<float>(level) * 0.01f, std::memory_order_relaxed);
}

void JackClientAudioEngine::setIsPlayingModified(bool isPlayingModified)
{
    modified.store(isPlayingModified, std::memory_order_relaxed);
}

void JackClientAudioEngine::setAudioSource(SourceType newSource)
{
    source.store(newSource, std::memory_order_relaxed);
}

void JackClientAudioEngine::setActiveFilterType(FilterType type)
{
    filterType = type;
    // The callback's filter is never changed in place: each setting change sends a complete
    // replacement.
    send(nullptr, makeFilter());
}

void JackClientAudioEngine::setFilterConfig(int newFrequency, int newGain)
{
    frequency = newFrequency;
    gain = newGain;
    send(nullptr, makeFilter());
}

void JackClientAudioEngine::setAudioFile(const AudioFile<float>& file)
{
    send(std::make_unique<PlayableFile>(file), nullptr);
}

void JackClientAudioEngine::setAudioFile(AudioFile<float>&& file)
{
    send(std::make_unique<PlayableFile>(std::move(file)), nullptr);
}

// Reclaiming first lowers commandsAwaitingAnswer, which may make room. A held file and a new
// filter then travel together in one command.
void JackClientAudioEngine::send(std::unique_ptr<PlayableFile> file, std::unique_ptr<BaseFilter> newFilter)
{
    reclaimReplaced();
    // A held object never reached the callback: the newer one replaces it.
    if (file)
        heldFile = std::move(file);
    if (newFilter)
        heldFilter = std::move(newFilter);
    sendHeld();
}

void JackClientAudioEngine::sendHeld()
{
    // At the limit, or when nothing is held, the held objects stay where they are. A later send or
    // reclaimReplaced() retries.
    if ((!heldFile && !heldFilter) || commandsAwaitingAnswer >= maxCommandsInFlight)
        return;
    if (!commands.write(Command{heldFile.get(), heldFilter.get()}))
        return;
    // Ownership passes to the queue only after a successful write; a failed write leaves it with
    // the held pointers.
    heldFile.release();
    heldFilter.release();
    ++commandsAwaitingAnswer;
}

void JackClientAudioEngine::reclaimReplaced()
{
    Command answer;
    // Each answer matches exactly one command, so each one read lowers the count by one.
    while (answers.read(answer)) {
        delete answer.file;
        delete answer.filter;
        --commandsAwaitingAnswer;
    }
    sendHeld();
}

std::size_t JackClientAudioEngine::commandsInFlight() const
{
    // For example, 3 unanswered commands plus a held filter give 4.
    return commandsAwaitingAnswer + ((heldFile || heldFilter) ? 1 : 0);
}

void JackClientAudioEngine::jackShutdownCallback()
{
    JackCpp::AudioIO::jackShutdownCallback();
    // Release pairs with the acquire in serverHasShutDown(), so a thread that sees true also sees
    // what the shutdown handler did before it.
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
    return modified.load(std::memory_order_relaxed);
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

int JackClientAudioEngine::getGain() const
{
    return gain;
}

std::size_t JackClientAudioEngine::getPosition() const
{
    return position.load(std::memory_order_relaxed);
}

// ---- Real-time side: no allocation, no freeing, no locks, no libjack. ----

void JackClientAudioEngine::takeCommands()
{
    Command command;
    while (commands.read(command)) {
        // An answer is written for every command, even one that carries only a filter. This keeps
        // one answer per command, which the GUI side's count relies on.
        Command replaced{nullptr, nullptr};
        if (command.file) {
            replaced.file = audioFile.release();
            audioFile.reset(command.file);
            // The position resets in the same step as the swap, so the next period never indexes
            // the new file with the old file's position.
            position.store(0, std::memory_order_relaxed);
        }
        if (command.filter) {
            replaced.filter = filter.release();
            filter.reset(command.filter);
        }
        // Never full: the GUI side limits the commands in flight.
        answers.write(replaced);
    }
}

int JackClientAudioEngine::audioCallback(unsigned int frames, const std::vector<float*>& inBufs,
                                         const std::vector<float*>& outBufs)
{
    // Commands are installed first, so a file or filter that arrives plays from this very period.
    takeCommands();
    const float gainFactor = volume.load(std::memory_order_relaxed);
    if (source.load(std::memory_order_relaxed) == SourceType::JackInput)
        playInput(frames, inBufs, outBufs, gainFactor);
    else
        playFile(frames, outBufs, gainFactor);
    return 0;
}

void JackClientAudioEngine::playFile(unsigned int frames, const std::vector<float*>& outBufs,
                                     float gainFactor)
{
    const PlayableFile& file = *audioFile;
    if (file.frames == 0 || frames == 0 || outBufs.size() < 2) {
        writeSilence(outBufs, 0, frames);
        return;
    }
    const float* left = file.left;
    const float* right = file.right;
    float* out0 = outBufs[0];
    float* out1 = outBufs[1];
    BaseFilter& shelf = *filter;
    std::size_t p = position.load(std::memory_order_relaxed);
    // This wrap guards against a position beyond the current file's length. For example, with 1000
    // frames, a stored 998 and a 4-frame period, the period plays 998, 999, 0 and 1, and stores 2.
    if (p >= file.frames)
        p = 0;
    bool playModified = modified.load(std::memory_order_relaxed);
    for (unsigned int i = 0; i < frames; ++i) {
        // Once the flag clears mid-period, the rest of the period plays straight. A flag set
        // mid-period takes effect only from the next period.
        if (playModified)
            playModified = modified.load(std::memory_order_relaxed);
        if (playModified) {
            // One filter for both channels, left first: its history interleaves them.
            out0[i] = shelf.process_sample(left[p]) * gainFactor;
            out1[i] = shelf.process_sample(right[p]) * gainFactor;
        } else {
            out0[i] = left[p] * gainFactor;
            out1[i] = right[p] * gainFactor;
        }
        if (++p >= file.frames)
            p = 0;
    }
    position.store(p, std::memory_order_relaxed);
    writeSilence(outBufs, 2, frames);
}

void JackClientAudioEngine::playInput(unsigned int frames, const std::vector<float*>& inBufs,
                                      const std::vector<float*>& outBufs, float gainFactor)
{
    // Only as many channels as exist on both sides are processed. Extra outputs are silenced
    // below.
    const std::size_t channels = std::min(inBufs.size(), outBufs.size());
    if (channels == 0 || frames == 0) {
        writeSilence(outBufs, 0, frames);
        return;
    }
    BaseFilter& shelf = *filter;
    bool playModified = modified.load(std::memory_order_relaxed);
    // The one shared filter runs through channel 0's whole period and then channel 1's. A modified
    // flag that clears during channel 0 stays off for channel 1 as well.
    for (std::size_t k = 0; k < channels; ++k) {
        const float* in = inBufs[k];
        float* out = outBufs[k];
        for (unsigned int i = 0; i < frames; ++i) {
            if (playModified)
                playModified = modified.load(std::memory_order_relaxed);
            out[i] = (playModified ? shelf.process_sample(in[i]) : in[i]) * gainFactor;
        }
    }
    writeSilence(outBufs, channels, frames);
}
