#include "audio/loading/loudnessanalyser.h"

#include <atomic>
#include <mutex>

namespace {
// Files, ranges and settings a listener moves between in one sitting.
const std::size_t cacheSize = 32;
// How soon a finished measurement reaches the screen.
constexpr int collectPollMs = 20;
} // namespace

// What a measurement on the worker shares with the analyser: the
// measurements finished since it last looked, and the newest request, so
// that a stale one not yet started is skipped.
struct LoudnessAnalyser::Inbox {
    std::mutex mutex;
    std::vector<Entry> finished;
    std::atomic<std::uint64_t> newestGeneration{0};
};

bool LoudnessAnalyser::Key::sameFrames(const Key& other) const
{
    return !audio.expired() && !audio.owner_before(other.audio) && !other.audio.owner_before(audio)
        && start == other.start && end == other.end;
}

bool LoudnessAnalyser::Key::matches(const Key& other) const
{
    return sameFrames(other) && filter == other.filter;
}

LoudnessAnalyser::LoudnessAnalyser(QObject* parent) : QObject(parent), inbox(std::make_shared<Inbox>())
{
    collectPoll.setInterval(collectPollMs);
    connect(&collectPoll, &QTimer::timeout, this, &LoudnessAnalyser::collect);
}

// The worker goes first (last member), dropping queued measurements and
// waiting for the one that runs; it keeps its audio until it ends.
LoudnessAnalyser::~LoudnessAnalyser() = default;

std::optional<LoudnessComparison> LoudnessAnalyser::request(const SharedAudio& audio, std::size_t start,
                                                            std::size_t end, const LoudnessComparison::Filter& filter)
{
    if (!audio) {
        newestPending = false;
        inbox->newestGeneration.store(++generation);
        return LoudnessComparison();
    }
    const Key key{audio, start, end, filter};
    if (newestPending && newest.matches(key))
        return std::nullopt;
    const std::uint64_t thisGeneration = ++generation;
    inbox->newestGeneration.store(thisGeneration);
    newest = key;
    if (auto known = recall(key)) {
        newestPending = false;
        return known;
    }
    newestPending = true;

    const auto knownReference = recallReference(key);
    collectPoll.start();
    worker.post([shared = inbox, audio, key, thisGeneration, knownReference]() {
        if (shared->newestGeneration.load() != thisGeneration)
            return;
        const auto& channels = audio->channels();
        const int rate = audio->sampleRate();
        const LoudnessComparison comparison(
            knownReference ? *knownReference : LoudnessComparison::measureReference(channels, rate, key.start, key.end),
            LoudnessComparison::measureModified(channels, rate, key.start, key.end, key.filter));
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->finished.push_back({key, comparison});
    });
    return std::nullopt;
}

bool LoudnessAnalyser::isMeasuring() const
{
    // A request whose audio is gone will not be answered.
    return newestPending && !newest.audio.expired();
}

void LoudnessAnalyser::collect()
{
    std::vector<Entry> finished;
    {
        std::lock_guard<std::mutex> lock(inbox->mutex);
        finished.swap(inbox->finished);
    }
    for (const Entry& entry : finished)
        deliver(entry.key, entry.comparison);
    if (!newestPending)
        collectPoll.stop();
}

void LoudnessAnalyser::deliver(const Key& key, const LoudnessComparison& comparison)
{
    remember(key, comparison);
    if (newestPending && newest.matches(key)) {
        newestPending = false;
        emit measured(comparison);
    }
}

void LoudnessAnalyser::remember(const Key& key, const LoudnessComparison& comparison)
{
    if (recall(key))
        return;
    cache.push_front({key, comparison});
    if (cache.size() > cacheSize)
        cache.pop_back();
}

std::optional<LoudnessComparison> LoudnessAnalyser::recall(const Key& key)
{
    for (auto it = cache.begin(); it != cache.end();) {
        if (it->key.audio.expired()) {
            it = cache.erase(it);
        } else if (it->key.matches(key)) {
            const LoudnessComparison found = it->comparison;
            cache.erase(it);
            cache.push_front({key, found});
            return found;
        } else {
            ++it;
        }
    }
    return std::nullopt;
}

std::optional<std::optional<double>> LoudnessAnalyser::recallReference(const Key& key) const
{
    for (const Entry& entry : cache) {
        if (entry.key.sameFrames(key))
            return entry.comparison.referenceLoudness();
    }
    return std::nullopt;
}
