/*
 * Keeps the engine settings the GUI chooses and owns at most one running JackClientAudioEngine,
 * which JackEngineOpener opens off this thread. Each setter records its value in `settings` and
 * forwards it to the engine when there is one; takeOpened() then reapplies any settings that
 * changed while an open was under way. While an engine runs, a timer polls it to free what the
 * real-time callback replaced and to notice a server that went away. resetAudioEngine() is the
 * single teardown path, used by stop, destruction and server loss.
 */
#include "audio/engine/jackworker.h"

#include "audio/engine/audiolog.h"
#include "audio/engine/jackclientaudioengine.h"

#include <QThread>
#include <QTimer>

#include <exception>

namespace {

// Sets how long the callback's replaced objects wait to be freed, and how soon a lost server is
// noticed.
constexpr int engineWatchIntervalMs = 100;

QString currentThreadName()
{
    return QThread::currentThread()->objectName();
}

} // namespace

JackWorker::JackWorker(QObject* parent) : QObject(parent)
{
    // Needed so values of these types can be carried by queued signal-slot connections.
    qRegisterMetaType<FilterType>();
    qRegisterMetaType<SourceType>();
    engineWatch.setInterval(engineWatchIntervalMs);
    connect(&engineWatch, &QTimer::timeout, this, &JackWorker::watchEngine);
}

JackWorker::~JackWorker()
{
    // An engine left running would keep its JACK client open for good.
    resetAudioEngine();
}

bool JackWorker::isAudioEngineRunning() const
{
    return running;
}

bool JackWorker::isConnecting() const
{
    return opener.isOpening();
}

bool JackWorker::isAudioEngineActive() const
{
    // An engine that exists but is no longer active counts as not active here.
    return engine && engine->getState() == JackCpp::AudioIO::ClientState::Active;
}

int JackWorker::serverSampleRate() const
{
    return engine ? static_cast<int>(engine->getSampleRate()) : 0;
}

void JackWorker::resetAudioEngine()
{
    // Cancelling first means a pending open's callback never runs, so it cannot install an engine
    // after this reset.
    opener.cancel();
    engineWatch.stop();
    delete engine;
    engine = nullptr;
    running = false;
}

void JackWorker::setUp()
{
    // The debug lines of start and stop name the thread they are called from.
    QThread* mainThread = QThread::currentThread();
    mainThread->setObjectName(QStringLiteral("Main Thread"));
    qCDebug(lcAudio).noquote() << "From main thread: " + mainThread->objectName();
    emit jackEngineStatus(QStringLiteral("Ready"));
}

void JackWorker::startEngine()
{
    // A dead engine is torn down first, so a lost server never blocks opening a new one.
    stopIfServerLost();
    if (isAudioEngineActive() || isConnecting())
        return;
    qCDebug(lcAudio).noquote().nospace() << "Worker::Start get called from: " << currentThreadName();
    resetAudioEngine();
    // `openedWith` is a copy of the settings as they were at request time; takeOpened() compares
    // it with the settings current on arrival.
    opener.open(settings, [this, openedWith = settings](std::unique_ptr<JackClientAudioEngine> opened,
                                                        const QString& error) {
        takeOpened(std::move(opened), error, openedWith);
    });
    emit jackEngineStatus(QStringLiteral("Connecting…"));
}

void JackWorker::takeOpened(std::unique_ptr<JackClientAudioEngine> opened, const QString& error,
                            const EngineSettings& openedWith)
{
    if (!opened) {
        emit jackEngineStatus(QStringLiteral("Error: ") + error);
        return;
    }
    // Given while it connected.
    if (settings != openedWith)
        settings.applyTo(*opened);
    engine = opened.release();
    running = true;
    engineWatch.start();
    emit jackEngineStatus(QStringLiteral("Running"));
}

void JackWorker::stopEngine()
{
    // When the server was lost, stopIfServerLost() has already reset and emitted "Stopped".
    if (stopIfServerLost() || (!isAudioEngineActive() && !isConnecting()))
        return;
    qCDebug(lcAudio).noquote().nospace() << "Worker::Stop get called from: " << currentThreadName();
    // There is no engine yet; cancel() makes the opener close whatever it opens, on its own
    // thread.
    if (isConnecting()) {
        opener.cancel();
        emit jackEngineStatus(QStringLiteral("Stopped"));
        return;
    }
    try {
        // If close() throws, the error is only logged and the engine is deleted anyway.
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
    // Also sends a play request that had to wait because too many commands were in flight.
    if (!stopIfServerLost() && engine)
        engine->reclaimReplaced();
}

void JackWorker::setAudioSource(SourceType newSource)
{
    settings.source = newSource;
    if (engine)
        engine->setAudioSource(newSource);
}

void JackWorker::setActiveFilterType(FilterType filterType)
{
    settings.filterType = filterType;
    if (engine)
        engine->setActiveFilterType(filterType);
}

void JackWorker::setVolumeLevel(int level)
{
    settings.volumeLevel = level;
    if (isAudioEngineActive())
        engine->setVolumeLevel(level);
}

void JackWorker::setFilterConfig(int frequency, double gain)
{
    settings.filterConfig = EngineSettings::FilterConfig{frequency, gain};
    if (isAudioEngineActive())
        engine->setFilterConfig(frequency, gain);
}

void JackWorker::playFromStart(SharedAudio audio, bool modified)
{
    // Play requests are not stored in `settings`, so one given while stopped or connecting is
    // dropped.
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
    settings.loopStart = start;
    settings.loopEnd = end;
    if (engine)
        engine->setLoopRange(start, end);
}

void JackWorker::setModifiedGainDb(double gainDb)
{
    settings.modifiedGainDb = gainDb;
    if (engine)
        engine->setModifiedGainDb(gainDb);
}

double JackWorker::modifiedGainDb() const
{
    return settings.modifiedGainDb;
}

std::size_t JackWorker::playbackPosition() const
{
    // Returns 0 when there is no engine, the same as an engine that has not played yet.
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
    if (stopIfServerLost() || !isAudioEngineActive())
        return;
    qCDebug(lcAudio).noquote().nospace() << "Sample Rate: " << engine->getSampleRate();
    qCDebug(lcAudio).noquote().nospace() << "Buffer Size: " << engine->getBufferSize();
    emit updateCPULoad(engine->getCpuLoad());
}
