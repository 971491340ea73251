/*
 * Drives the engine's lifecycle from the GUI thread. startJackServer builds and activates a new
 * JackClientAudioEngine, connects it to physical ports and reapplies the kept loop range and
 * modified gain; stopJackServer closes and deletes it. A timer started with each engine runs
 * watchEngine every 100 ms. It either tears down after a lost server or frees what the callback
 * replaced. resetAudioEngine is the single teardown path for stop, server loss and destruction.
 */
#include "audio/jackworker.h"

#include "audio/audiolog.h"
#include "audio/jackclientaudioengine.h"

#include <QThread>
#include <QTimer>

#include <exception>

namespace {

constexpr int engineWatchIntervalMs = 100;

QString currentThreadName()
{
    return QThread::currentThread()->objectName();
}

} // namespace

JackWorker::JackWorker(QObject* parent) : QObject(parent)
{
    // Registering lets queued signal connections carry these enum values between threads.
    qRegisterMetaType<FilterType>();
    qRegisterMetaType<SourceType>();
}

JackWorker::~JackWorker()
{
    // An engine left running would keep its JACK client open for good.
    resetAudioEngine();
}

bool JackWorker::isAudioEngineRunning()
{
    return running;
}

bool JackWorker::isAudioEngineActive() const
{
    return engine && engine->getState() == JackCpp::AudioIO::ClientState::Active;
}

int JackWorker::serverSampleRate() const
{
    return engine ? static_cast<int>(engine->getSampleRate()) : 0;
}

void JackWorker::resetAudioEngine()
{
    // The timer stops before the delete, so watchEngine never reaches a deleted engine. With no
    // engine, this only clears the flags.
    if (engineWatch)
        engineWatch->stop();
    delete engine;
    engine = nullptr;
    running = false;
}

void JackWorker::setupJackServer()
{
    // Names the calling thread for the debug messages that currentThreadName() feeds.
    QThread::currentThread()->setObjectName(QStringLiteral("Worker Thread"));
    emit jackEngineStatus(QStringLiteral("Ready"));
}

void JackWorker::startJackServer()
{
    // A dead engine is cleared first, so it cannot count as active and block the restart. Starting
    // an engine that is already active does nothing.
    stopIfServerLost();
    if (isAudioEngineActive())
        return;
    qCDebug(lcAudio).noquote().nospace() << "Worker::Start get called from: " << currentThreadName();
    resetAudioEngine();
    // Any exception from construction, start or connecting lands in the catch. engine stays null,
    // running stays false, and no timer starts.
    try {
        // Closes its client again if anything below fails.
        auto newEngine = std::make_unique<JackClientAudioEngine>();
        newEngine->start();
        // With fewer than two physical ports, the engine runs unconnected on that side.
        if (newEngine->numPhysicalDestinationPorts() >= 2) {
            newEngine->connectToPhysical(0, 0);
            newEngine->connectToPhysical(1, 1);
        }
        // Inputs are connected only if the source is JackInput at start time.
        if (newEngine->numPhysicalSourcePorts() >= 2 && source == SourceType::JackInput) {
            newEngine->connectFromPhysical(0, 0);
            newEngine->connectFromPhysical(1, 1);
        }
        // The default 0, 0 range is empty and is not passed on.
        if (loopStart < loopEnd)
            newEngine->setLoopRange(loopStart, loopEnd);
        newEngine->setModifiedGainDb(modifiedGain);
        engine = newEngine.release();
    } catch (const std::exception& error) {
        emit jackEngineStatus(QStringLiteral("Error: ") + QString::fromStdString(error.what()));
        return;
    }
    running = true;
    // Created once and reused by later starts. The timer is the connection's context, so the
    // connection goes away with the timer.
    if (!engineWatch) {
        engineWatch = std::make_unique<QTimer>();
        engineWatch->setInterval(engineWatchIntervalMs);
        connect(engineWatch.get(), &QTimer::timeout, engineWatch.get(), [this] { watchEngine(); });
    }
    engineWatch->start();
    emit jackEngineStatus(QStringLiteral("Running"));
}

void JackWorker::stopJackServer()
{
    // Stopping an engine that is not active emits nothing.
    if (stopIfServerLost() || !isAudioEngineActive())
        return;
    qCDebug(lcAudio).noquote().nospace() << "Worker::Stop get called from: " << currentThreadName();
    try {
        // A failing close is only logged; the engine is still deleted and "Stopped" still
        // reported.
        engine->close();
    } catch (const std::exception& error) {
        qCWarning(lcAudio).noquote().nospace() << "Worker::Stop: " << error.what();
    }
    resetAudioEngine();
    emit jackEngineStatus(QStringLiteral("Stopped"));
}

bool JackWorker::stopIfServerLost()
{
    if (!engine || !engine->serverHasShutDown())
        return false;
    qCWarning(lcAudio).noquote() << "Worker: the JACK server has shut down";
    resetAudioEngine();
    emit jackEngineStatus(QStringLiteral("Stopped"));
    return true;
}

void JackWorker::watchEngine()
{
    if (!stopIfServerLost() && engine)
        engine->reclaimReplaced();
}

void JackWorker::setAudioSource(SourceType newSource)
{
    // Kept even without an engine, so the next start can decide whether to connect inputs.
    source = newSource;
    if (engine)
        engine->setAudioSource(newSource);
}

void JackWorker::setActiveFilterType(FilterType filterType)
{
    // Forwarded only; the type is not kept for the next start.
    if (engine)
        engine->setActiveFilterType(filterType);
}

void JackWorker::setVolumeLevel(int level)
{
    // Volume and filter settings reach only an active engine and are not kept.
    if (isAudioEngineActive())
        engine->setVolumeLevel(level);
}

void JackWorker::setFilterConfig(int frequency, double gain)
{
    if (isAudioEngineActive())
        engine->setFilterConfig(frequency, gain);
}

void JackWorker::setAudioFile(AudioFile<float> audioFile)
{
    // Our own copy already: the engine takes its samples over.
    if (engine)
        engine->setAudioFile(std::move(audioFile));
}

void JackWorker::setAudioFile(SharedAudio audio)
{
    if (engine)
        engine->setAudioFile(std::move(audio));
}

void JackWorker::playFromStart(SharedAudio audio, bool modified)
{
    if (isAudioEngineActive())
        engine->playFromStart(std::move(audio), modified);
}

void JackWorker::playKeepingPosition(SharedAudio audio, bool modified)
{
    if (isAudioEngineActive())
        engine->playKeepingPosition(std::move(audio), modified);
}

void JackWorker::setLoopRange(std::size_t start, std::size_t end)
{
    loopStart = start;
    loopEnd = end;
    if (engine)
        engine->setLoopRange(start, end);
}

void JackWorker::setModifiedGainDb(double gainDb)
{
    modifiedGain = gainDb;
    if (engine)
        engine->setModifiedGainDb(gainDb);
}

double JackWorker::modifiedGainDb() const
{
    return modifiedGain;
}

std::size_t JackWorker::playbackPosition() const
{
    return engine ? engine->getPosition() : 0;
}

int JackWorker::playbackSampleRate() const
{
    return engine ? engine->getAudioSampleRate() : 0;
}

void JackWorker::setIsPlayingModified(bool isPlayingModified)
{
    if (isAudioEngineActive())
        engine->setIsPlayingModified(isPlayingModified);
}

void JackWorker::pingCPULoad()
{
    // The server check comes first, so a lost server is reported and torn down here rather than
    // queried for its load.
    if (stopIfServerLost() || !isAudioEngineActive())
        return;
    qCDebug(lcAudio).noquote().nospace() << "Sample Rate: " << engine->getSampleRate();
    qCDebug(lcAudio).noquote().nospace() << "Buffer Size: " << engine->getBufferSize();
    emit updateCPULoad(engine->getCpuLoad());
}
