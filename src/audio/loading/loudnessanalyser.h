#pragma once

#include "audio/engine/playableaudio.h"
#include "audio/serialworker.h"
#include "dsp/loudnesscomparison.h"

#include <QObject>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

// Measures the loudness difference of a shelf off the GUI thread, once per
// audio, frame range and filter: a repeated request answers at once from a
// small cache. Only the newest request is answered by signal; an older one
// still running is stale. Lives on the GUI thread; may be destroyed while a
// measurement runs (the measurement keeps the audio alive until it ends).
// A new filter on known frames measures only the modified signal.
class LoudnessAnalyser : public QObject {
    Q_OBJECT

public:
    explicit LoudnessAnalyser(QObject* parent = nullptr);
    ~LoudnessAnalyser() override;

    // The comparison of frames [start, end) of `audio` under `filter` if
    // already known; no signal follows then. Otherwise none, and `measured`
    // follows unless a newer request comes first. A null audio is not
    // measurable and answers at once.
    std::optional<LoudnessComparison> request(const SharedAudio& audio, std::size_t start, std::size_t end,
                                              const LoudnessComparison::Filter& filter);

    // True from a request that must be measured until its answer.
    bool isMeasuring() const;

signals:
    // The answer to the newest request.
    void measured(const LoudnessComparison& comparison);

private:
    // Audio held weakly: the cache neither keeps a file alive nor mistakes a
    // new file at a freed one's address for it.
    struct Key {
        std::weak_ptr<const PlayableAudio> audio;
        std::size_t start = 0;
        std::size_t end = 0;
        LoudnessComparison::Filter filter;

        bool sameFrames(const Key& other) const;
        bool matches(const Key& other) const;
    };
    struct Entry {
        Key key;
        LoudnessComparison comparison;
    };
    struct Inbox;

    // Takes the finished measurements over, on the GUI thread, polled by a
    // timer while a measurement is awaited: no Qt event crosses threads,
    // whose hand-over the race detector could not follow.
    void collect();
    void deliver(const Key& key, const LoudnessComparison& comparison);
    void remember(const Key& key, const LoudnessComparison& comparison);
    std::optional<LoudnessComparison> recall(const Key& key);
    // The reference loudness of these frames, if known under any filter.
    std::optional<std::optional<double>> recallReference(const Key& key) const;

    std::shared_ptr<Inbox> inbox;
    std::deque<Entry> cache;
    Key newest;
    bool newestPending = false;
    std::uint64_t generation = 0;
    QTimer collectPoll;
    // Last: destroyed first, waiting for a measurement that runs.
    SerialWorker worker;
};
