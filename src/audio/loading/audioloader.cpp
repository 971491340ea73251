/*
 * Decodes and resamples audio files on one worker thread and caches the results. request emits a
 * cached result at once, or converts an already decoded copy, or records the rate and starts a
 * decode. Worker tasks never touch the maps. They post Reports into a mutex-guarded outbox, and
 * deliver drains it on this thread, on a timer that runs while jobs are live. Each task carries a
 * Job, and its reports count only while the job's id stays in liveJobs. So cancel and forget just
 * set the flag and drop the id. A finished decode starts conversions for the rates that waited on
 * it.
 */
#include "audio/loading/audioloader.h"

#include "audio/loading/audiofileprobe.h"
#include "audio/loading/systemmemory.h"
#include "audiofile/audiodecoder.h"
#include "dsp/resampler.h"

#include <QFileInfo>
#include <QLocale>
#include <QMetaObject>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Share of a load's progress bar given to decoding when a conversion follows:
// the decoder reports no progress of its own and takes a fraction of the time.
constexpr int decodeSharePercent = 20;

QString displayName(const QString& path)
{
    // Messages name the file only, not its folder.
    return QFileInfo(path).fileName();
}

QString sizeText(qint64 bytes)
{
    // The C locale keeps sizes the same under any user locale. Traditional format counts in powers
    // of 1024 with one decimal.
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

qint64 floatBytes(std::uint64_t channels, std::uint64_t frames)
{
    // Four bytes per float sample: 2 channels × 44100 frames = 352,800 bytes.
    return qint64(channels * frames * sizeof(float));
}

// Peak while decoding and converting: the decoded samples and every
// converted copy asked for. The file itself is read a piece at a time.
qint64 bytesToLoad(const AudioFileProbe::Shape& shape, const QList<int>& targetRates)
{
    // The file's rate is rounded so it can be compared with the integer rates asked for. A rate of
    // 0 or the file's own rate needs no extra copy. For a stereo file of 1,000,000 frames with
    // rates {0, 48000}, the total is 8,000,000 bytes plus the 48000 Hz copy.
    const int fileRate = int(std::lround(shape.sampleRate));
    qint64 bytes = floatBytes(std::uint64_t(shape.channels), shape.frames);
    for (int rate : targetRates) {
        if (rate != 0 && rate != fileRate)
            bytes += floatBytes(std::uint64_t(shape.channels), Resampler::outputFrames(shape.frames, fileRate, rate));
    }
    return bytes;
}

// Empty when `needed` bytes fit into what the probe reports.
QString memoryRefusal(const QString& path, qint64 needed, const AudioLoader::MemoryProbe& probe)
{
    // With no probe, or an unknown figure, nothing is refused and the load goes ahead.
    const qint64 available = probe ? probe() : -1;
    if (available < 0 || needed <= available)
        return {};
    return QStringLiteral("Could not load \"%1\": it needs about %2 of memory, but only %3 is available.")
        .arg(displayName(path), sizeText(needed), sizeText(available));
}

QString outOfMemory(const QString& path)
{
    return QStringLiteral("Could not load \"%1\": there is not enough memory.").arg(displayName(path));
}

// How soon a finished load reaches the screen: well below what a listener notices.
constexpr int deliveryPollMs = 10;

} // namespace

AudioLoader::AudioLoader(QObject* parent)
    : QObject(parent), memoryProbe(SystemMemory::availableBytes)
{
    // For receivers that queue `loaded` on to other threads.
    qRegisterMetaType<SharedAudio>("SharedAudio");
    deliveryPoll.setInterval(deliveryPollMs);
    connect(&deliveryPoll, &QTimer::timeout, this, &AudioLoader::deliver);
}

AudioLoader::~AudioLoader()
{
    // Tasks not yet started see the flag and return without work. A running conversion sees it
    // through the pointer it was given.
    for (const JobPtr& job : std::as_const(decoding))
        job->cancel = true;
    for (const JobPtr& job : std::as_const(converting))
        job->cancel = true;
    // The worker's destructor then waits for the running task; results
    // still posted to this object die with it, undelivered.
}

AudioLoader::JobPtr AudioLoader::newJob()
{
    // Ids start at 1 and never repeat within a loader. Starting the poll here makes sure the new
    // job's reports get collected.
    const auto job = std::make_shared<Job>(++lastJobId);
    liveJobs.insert(job->id);
    if (!deliveryPoll.isActive())
        deliveryPoll.start();
    return job;
}

void AudioLoader::cancel(const JobPtr& job)
{
    job->cancel = true;
    // Dropping the id makes deliver discard any report still to come from this job.
    liveJobs.remove(job->id);
}

void AudioLoader::setMemoryProbe(MemoryProbe probe)
{
    memoryProbe = std::move(probe);
}

SharedAudio AudioLoader::cached(const QString& path, int targetRate) const
{
    // The decoded copy answers both rate 0 and its own rate; any other rate is looked up among the
    // converted copies.
    const SharedAudio audio = decoded.value(path);
    if (audio && (targetRate == 0 || targetRate == audio->sampleRate()))
        return audio;
    return converted.value(Key(path, targetRate));
}

bool AudioLoader::isLoading(const QString& path) const
{
    if (decoding.contains(path))
        return true;
    // Conversions are keyed by path and rate, so finding a path takes a scan.
    for (auto it = converting.cbegin(); it != converting.cend(); ++it) {
        if (it.key().first == path)
            return true;
    }
    return false;
}

void AudioLoader::request(const QString& path, int targetRate)
{
    if (const SharedAudio audio = cached(path, targetRate)) {
        emit loaded(path, targetRate, audio);
        return;
    }
    // Decoded at another rate: only a conversion is needed, so its progress starts at 0 instead of
    // the decode's share.
    if (const SharedAudio audio = decoded.value(path)) {
        if (!converting.contains(Key(path, targetRate)))
            startConversion(path, targetRate, audio, 0);
        return;
    }
    // Every rate asked for during one decode is kept once, and that one decode serves them all.
    QList<int>& rates = waitingRates[path];
    if (!rates.contains(targetRate))
        rates.append(targetRate);
    if (!decoding.contains(path))
        startDecode(path);
}

void AudioLoader::forget(const QString& path)
{
    bool wasLoading = false;
    if (const JobPtr job = decoding.take(path)) {
        cancel(job);
        wasLoading = true;
    }
    waitingRates.remove(path);
    // Only the loader's own references are dropped; audio already handed out stays with its
    // holders.
    decoded.remove(path);
    for (auto it = converting.begin(); it != converting.end();) {
        if (it.key().first == path) {
            cancel(it.value());
            wasLoading = true;
            it = converting.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = converted.begin(); it != converted.end();) {
        if (it.key().first == path)
            it = converted.erase(it);
        else
            ++it;
    }
    // Forgetting a file that was only cached emits nothing.
    if (wasLoading)
        emit cancelled(path);
}

void AudioLoader::postProgress(Job& job, const QString& path, int percent)
{
    // Only changes are posted, so a stream of equal percents costs nothing.
    if (percent == job.lastPercent)
        return;
    job.lastPercent = percent;
    post({Report::Kind::Progress, job.id, path, 0, percent, nullptr, {}});
}

void AudioLoader::post(Report report)
{
    {
        std::lock_guard<std::mutex> lock(outboxMutex);
        outbox.push_back(std::move(report));
    }
}

void AudioLoader::deliver()
{
    std::vector<Report> reports;
    {
        std::lock_guard<std::mutex> lock(outboxMutex);
        // Swapping empties the outbox under the lock, so the handlers run unlocked while the
        // worker keeps posting. A handler may also start new jobs.
        reports.swap(outbox);
    }
    for (const Report& report : reports) {
        switch (report.kind) {
        case Report::Kind::Progress:
            handleProgress(report);
            break;
        case Report::Kind::Decoded:
            handleDecoded(report);
            break;
        case Report::Kind::Converted:
            handleConverted(report);
            break;
        }
    }
    // newJob restarts the poll. Leftover reports of cancelled jobs wait until then and are dropped
    // as not live.
    if (liveJobs.isEmpty())
        deliveryPoll.stop();
}

void AudioLoader::handleProgress(const Report& report)
{
    if (liveJobs.contains(report.jobId))
        emit progress(report.path, report.percent);
}

void AudioLoader::startDecode(const QString& path)
{
    const JobPtr job = newJob();
    decoding.insert(path, job);
    // The memory estimate uses the rates known now. Rates added later are still served from
    // waitingRates when the decode is handled.
    const QList<int> rates = waitingRates.value(path);
    // The worker uses a copy of the probe, so a later setMemoryProbe does not touch a running
    // task.
    const MemoryProbe probe = memoryProbe;
    worker.post([this, job, path, rates, probe] {
        // A job cancelled before it starts posts nothing at all.
        if (job->cancel)
            return;
        postProgress(*job, path, 0);
        SharedAudio audio;
        QString error;
        // If the header cannot be read, there is no memory check, and the decoder decides.
        if (const auto shape = AudioFileProbe::probe(path))
            error = memoryRefusal(path, bytesToLoad(*shape, rates), probe);
        if (error.isEmpty()) {
            try {
                AudioDecoder::Result file = AudioDecoder::decode(path.toStdString());
                switch (file.outcome) {
                case AudioDecoder::Result::Outcome::Decoded:
                    audio = std::make_shared<const PlayableAudio>(std::move(file.channels), int(file.sampleRate),
                                                                  std::move(file.sha256));
                    break;
                case AudioDecoder::Result::Outcome::Unreadable:
                    error = QStringLiteral("Could not load \"%1\": the file cannot be read.").arg(displayName(path));
                    break;
                case AudioDecoder::Result::Outcome::Unsupported:
                    error = QStringLiteral("Could not load \"%1\": it is not a supported audio file (%2).")
                                .arg(displayName(path), QString::fromStdString(file.reason));
                    break;
                }
            } catch (const std::bad_alloc&) {
                error = outOfMemory(path);
            }
        }
        if (audio) {
            // If a 44100 Hz file was asked for at {0, 48000}, a conversion follows and progress
            // stops at 20, leaving the rest to the conversion.
            const bool converting = std::any_of(rates.cbegin(), rates.cend(), [&](int rate) {
                return rate != 0 && rate != audio->sampleRate();
            });
            postProgress(*job, path, converting ? decodeSharePercent : 100);
        }
        // Failure posts null audio with the message.
        post({Report::Kind::Decoded, job->id, path, 0, 0, std::move(audio), error});
    });
}

void AudioLoader::handleDecoded(const Report& report)
{
    // remove fails for a cancelled job, so its result is dropped.
    if (!liveJobs.remove(report.jobId))
        return;
    const QString& path = report.path;
    const SharedAudio& audio = report.audio;
    decoding.remove(path);
    // Takes every rate gathered while the decode ran.
    const QList<int> rates = waitingRates.take(path);
    if (!audio) {
        emit failed(path, report.error);
        return;
    }
    decoded.insert(path, audio);
    for (int rate : rates) {
        // A slot may have forgotten the file meanwhile.
        if (decoded.value(path) != audio)
            return;
        if (rate == 0 || rate == audio->sampleRate())
            emit loaded(path, rate, audio);
        else if (!converting.contains(Key(path, rate)))
            startConversion(path, rate, audio, decodeSharePercent);
    }
}

void AudioLoader::startConversion(const QString& path, int targetRate, const SharedAudio& decodedAudio,
                                  int startPercent)
{
    const JobPtr job = newJob();
    converting.insert(Key(path, targetRate), job);
    const MemoryProbe probe = memoryProbe;
    // The task holds its own reference to the decoded audio, so forget cannot free it
    // mid-conversion. mutable lets it be released below.
    worker.post([this, job, path, targetRate, source = decodedAudio, startPercent, probe]() mutable {
        if (job->cancel)
            return;
        SharedAudio audio;
        const Resampler resampler(source->sampleRate(), targetRate);
        const std::size_t frames =
            Resampler::outputFrames(source->frameCount(), source->sampleRate(), targetRate);
        // Only the output counts, since the source is already in memory.
        QString error = memoryRefusal(path, floatBytes(source->channelCount(), frames), probe);
        if (error.isEmpty()) {
            try {
                auto result = resampler.convert(
                    source->channels(),
                    [&](double done) {
                        // Maps done (0 to 1) onto startPercent..100: start 20 and done 0.5 give 20
                        // + 40 = 60.
                        postProgress(*job, path, startPercent + int(done * (100 - startPercent)));
                    },
                    &job->cancel);
                // A cancelled conversion posts nothing; its job is already not live.
                if (result.cancelled)
                    return;
                if (result.ok())
                    audio = std::make_shared<const PlayableAudio>(std::move(result.channels), targetRate,
                                                                  source->fileSha256());
                else
                    error = QStringLiteral("Could not convert \"%1\" to %2 Hz: %3.")
                                .arg(displayName(path))
                                .arg(targetRate)
                                .arg(QString::fromStdString(result.error));
            } catch (const std::bad_alloc&) {
                error = outOfMemory(path);
            }
        }
        // Drops this task's hold on the decoded copy before the result is posted.
        source.reset();
        post({Report::Kind::Converted, job->id, path, targetRate, 0, std::move(audio), error});
    });
}

void AudioLoader::handleConverted(const Report& report)
{
    if (!liveJobs.remove(report.jobId))
        return;
    const QString& path = report.path;
    const int targetRate = report.targetRate;
    const SharedAudio& audio = report.audio;
    // The key is freed before emitting, so a slot can request the same rate again.
    converting.remove(Key(path, targetRate));
    if (!audio) {
        emit failed(path, report.error);
        return;
    }
    converted.insert(Key(path, targetRate), audio);
    emit loaded(path, targetRate, audio);
}
