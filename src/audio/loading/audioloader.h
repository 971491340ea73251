#pragma once

#include "audio/engine/playableaudio.h"
#include "audio/serialworker.h"

#include <QHash>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Decodes audio files and converts them to a requested sample rate on a
// worker thread, keeping the GUI responsive, and keeps the results: one
// decoded copy per file plus one converted copy per file and rate, shared
// by reference with whoever plays them. Used from the GUI thread; every
// signal arrives there.
class AudioLoader : public QObject {
    Q_OBJECT

public:
    // Bytes that could still be allocated, or a negative number when unknown.
    using MemoryProbe = std::function<qint64()>;

    explicit AudioLoader(QObject* parent = nullptr);
    // Cancels outstanding conversions and waits for the worker; a decode
    // that already runs is finished first, then dropped.
    ~AudioLoader() override;

    // Starts loading `path` at `targetRate` (0: the file's own rate); ends
    // with `loaded` or `failed`. A cached result is emitted by `loaded`
    // before this returns; a request already in flight is not started again.
    void request(const QString& path, int targetRate = 0);
    // The audio of a finished request, or null.
    SharedAudio cached(const QString& path, int targetRate = 0) const;
    bool isLoading(const QString& path) const;
    // Drops the file's cached audio and cancels its outstanding work, which
    // then ends with `cancelled` instead of `loaded` or `failed`.
    void forget(const QString& path);

    // Where the free memory figure comes from (default: /proc/meminfo);
    // affects requests made afterwards.
    void setMemoryProbe(MemoryProbe probe);

signals:
    // Decoding and converting, 0 to 100, rising.
    void progress(const QString& path, int percent);
    void loaded(const QString& path, int targetRate, SharedAudio audio);
    // A message for the user, naming the file.
    void failed(const QString& path, const QString& message);
    void cancelled(const QString& path);

private slots:
    // Hands what the worker reported to the handlers below, on this thread.
    void deliver();

private:
    struct Job {
        explicit Job(quint64 id) : id(id) {}
        const quint64 id;
        std::atomic<bool> cancel{false};
        int lastPercent = -1; // worker thread only
    };
    using JobPtr = std::shared_ptr<Job>;
    using Key = QPair<QString, int>;

    // What the worker reports. It goes through `outbox` under a standard
    // lock, so the thread sanitizer sees the hand-over, and a timer on this
    // thread collects it while jobs are live: no Qt event crosses threads,
    // whose hand-over the sanitizer could not follow.
    struct Report {
        enum class Kind { Progress, Decoded, Converted } kind;
        quint64 jobId = 0;
        QString path;
        int targetRate = 0;
        int percent = 0;
        SharedAudio audio;
        QString error;
    };
    void post(Report report);
    // A job cancelled meanwhile is no longer live: its reports are dropped.
    void handleProgress(const Report& report);
    void handleDecoded(const Report& report);
    void handleConverted(const Report& report);

    JobPtr newJob();
    void cancel(const JobPtr& job);
    void startDecode(const QString& path);
    void startConversion(const QString& path, int targetRate, const SharedAudio& decodedAudio, int startPercent);
    // From the worker: progress of a job, posted when the percent changes.
    void postProgress(Job& job, const QString& path, int percent);

    QHash<QString, SharedAudio> decoded;
    QHash<Key, SharedAudio> converted;
    QHash<QString, JobPtr> decoding;
    QHash<QString, QList<int>> waitingRates; // of a decode in flight
    QHash<Key, JobPtr> converting;
    QSet<quint64> liveJobs;
    quint64 lastJobId = 0;
    std::mutex outboxMutex;
    std::vector<Report> outbox;
    QTimer deliveryPoll;
    MemoryProbe memoryProbe;
    // One thread: loads queue up behind each other instead of taking the
    // core that the GUI and the audio server need. Last member: destroyed
    // first, so no task outlives the state it reports to.
    SerialWorker worker;
};
