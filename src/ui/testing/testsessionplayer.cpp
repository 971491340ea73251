/*
 * Serves a listening session's requests for audio. loadFile decodes through the shared loader or
 * takes its cache, measureMatchGain asks the loudness analyser, and startEngine and stopEngine
 * drive the worker; configure, setTrialFilter and play pass settings and presses on. Each reply
 * reaches the session through its callbacks, and only while a session is set. The flags
 * loadingFile, measuring and engineRequested record which reply is still owed, so that late or
 * foreign signals from the shared loader, analyser and worker are dropped. Playback goes through
 * the selection, which holds the file at the server's rate and holds presses back until it is
 * converted.
 */
#include "ui/testing/testsessionplayer.h"

#include "audio/loading/audioloader.h"
#include "audio/loading/audioselection.h"
#include "audio/engine/jackworker.h"
#include "audio/loading/loudnessanalyser.h"
#include "session/listeningsession.h"

TestSessionPlayer::TestSessionPlayer(JackWorker& worker, AudioLoader& loader, QObject* parent)
    : QObject(parent)
    , worker(worker)
    , loader(loader)
    , fileSelection(new AudioSelection(&loader, this))
    , loudness(new LoudnessAnalyser(this))
{
    // The loader is shared with other screens, so these handlers see every file's results and must
    // pick out the one this player asked for.
    connect(&loader, &AudioLoader::loaded, this, &TestSessionPlayer::onLoaded);
    connect(&loader, &AudioLoader::failed, this, &TestSessionPlayer::onLoadFailed);
    // A measurement nobody awaits is ignored: none was pending, or stopEngine or a new loadFile
    // cleared the flag. The flag is cleared before the session hears, so one request is answered
    // once.
    connect(loudness, &LoudnessAnalyser::measured, this, [this](const LoudnessComparison& comparison) {
        if (!measuring)
            return;
        measuring = false;
        if (session)
            session->onMatchGainMeasured(comparison.matchGainDb());
    });
    // Engine status drives both the answer to startEngine and the report of an engine lost during
    // a running session.
    connect(&worker, &JackWorker::jackEngineStatus, this, &TestSessionPlayer::onEngineStatus);
    // The file could not be converted under a running session: nothing could play.
    connect(fileSelection, &AudioSelection::failed, this, [this](const QString&, const QString& message) {
        if (session)
            session->onPlaybackFailed(message);
    });
}

void TestSessionPlayer::setSession(ListeningSession* newSession)
{
    session = newSession;
}

bool TestSessionPlayer::isLoading() const
{
    // Any of three open waits counts; the selection is included because presses are held back
    // while it converts to the server's rate.
    return loadingFile || measuring || fileSelection->isLoading();
}

void TestSessionPlayer::loadFile(const QString& path)
{
    // A new path supersedes the previous request: a late result for the old path fails the path
    // check in onLoaded, and a pending measurement is abandoned.
    filePath = path;
    measuring = false;
    // A file already decoded is answered at once, within this call, without touching loadingFile.
    fileAudio = loader.cached(path);
    if (fileAudio)
        return answerFileReady();
    loadingFile = true;
    loader.request(path);
}

void TestSessionPlayer::onLoaded(const QString& path, int rate, const SharedAudio& audio)
{
    // Only a result with rate 0 for the awaited path counts, and only while a load is owed;
    // results at other rates or for other paths belong to other users of the loader.
    if (!loadingFile || rate != 0 || path != filePath)
        return;
    loadingFile = false;
    fileAudio = audio;
    answerFileReady();
}

void TestSessionPlayer::onLoadFailed(const QString& path, const QString& message)
{
    // Same filter as onLoaded, without the rate: any failure for the awaited path ends the wait.
    if (!loadingFile || path != filePath)
        return;
    loadingFile = false;
    if (session)
        session->onFileFailed(path, message);
}

void TestSessionPlayer::answerFileReady()
{
    // Without a session the decoded audio is still kept in fileAudio for later measuring and
    // selecting, but nobody is told.
    if (!session)
        return;
    FileFacts facts;
    facts.sampleRate = fileAudio->sampleRate();
    facts.channels = int(fileAudio->channelCount());
    facts.frames = qint64(fileAudio->frameCount());
    facts.sha256 = QString::fromStdString(fileAudio->fileSha256());
    session->onFileReady(filePath, facts);
}

void TestSessionPlayer::measureMatchGain(FrameRange range, const TrialFilter& filter)
{
    const LoudnessComparison::Filter measured{filter.type, filter.frequencyHz, filter.gainDb};
    // A comparison already known is answered at once; otherwise the analyser answers later through
    // measured, and measuring marks that signal as expected.
    const std::optional<LoudnessComparison> known = loudness->request(fileAudio, range.start, range.end, measured);
    if (!known) {
        measuring = true;
        return;
    }
    if (session)
        session->onMatchGainMeasured(known->matchGainDb());
}

void TestSessionPlayer::startEngine()
{
    // Set before the call, so that a status the worker reports in response is taken by
    // onEngineStatus as the reply to this request.
    engineRequested = true;
    worker.startEngine();
    // An engine that already ran reports nothing new.
    if (engineRequested && worker.isAudioEngineRunning()) {
        // Whichever path notices the running engine first clears the flag, so onEngineRunning is
        // sent once; if the status handler already answered, engineRequested is false here.
        engineRequested = false;
        if (session)
            session->onEngineRunning(worker.serverSampleRate());
    }
}

void TestSessionPlayer::stopEngine()
{
    // Clearing every flag makes later loader, analyser and start replies count as answers to
    // nothing.
    engineRequested = false;
    loadingFile = false;
    measuring = false;
    worker.stopEngine();
}

void TestSessionPlayer::onEngineStatus(const QString& status)
{
    if (!session)
        return;
    // While a start is owed, a running engine answers with its rate, and a status with the engine
    // neither running nor connecting is a failure. Statuses while it still connects leave the
    // request open.
    if (engineRequested) {
        if (worker.isAudioEngineRunning()) {
            engineRequested = false;
            session->onEngineRunning(worker.serverSampleRate());
        } else if (!worker.isConnecting()) {
            engineRequested = false;
            const QString errorPrefix = QStringLiteral("Error: ");
            // The reason is the status text after "Error: ", for example "Error: no server" gives
            // "no server"; any other status gives an empty reason.
            session->onEngineFailed(status.startsWith(errorPrefix) ? status.mid(errorPrefix.size()) : QString());
        }
        return;
    }
    // The engine can stop under a session when the audio server goes away.
    // That status may arrive in the middle of a call into the worker, so the
    // session hears of it once that call is over.
    if (session->isActive() && !worker.isAudioEngineRunning())
        QMetaObject::invokeMethod(this, &TestSessionPlayer::reportLostEngine, Qt::QueuedConnection);
}

void TestSessionPlayer::reportLostEngine()
{
    // Checked again when the queued call runs: an engine that runs or connects again by then is
    // not reported lost.
    if (session && !worker.isAudioEngineRunning() && !worker.isConnecting())
        session->onEngineLost();
}

void TestSessionPlayer::configure(int volumePercent, FrameRange loop, double matchGainDb)
{
    // Volume, loop and modified gain go to the worker before the file is selected at the server's
    // rate.
    worker.setVolumeLevel(volumePercent);
    worker.setLoopRange(loop.start, loop.end);
    worker.setModifiedGainDb(matchGainDb);
    // Converted to the server's rate off this thread, if it differs; the
    // first presses wait for it.
    fileSelection->select(filePath, worker.serverSampleRate());
}

void TestSessionPlayer::setTrialFilter(const TrialFilter& filter)
{
    worker.setActiveFilterType(filter.type);
    // The worker takes whole hertz: a frequency of 1000.7 Hz is truncated to 1000.
    worker.setFilterConfig(int(filter.frequencyHz), filter.gainDb);
}

void TestSessionPlayer::play(TrackType track, bool keepPosition)
{
    const bool modified = track == TrackType::Modified;
    // The press waits for the selection to be ready; if the engine has stopped by then, nothing
    // plays. keepPosition picks continuing from the current position over restarting the loop.
    fileSelection->whenReady([this, modified, keepPosition](const SharedAudio& readyAudio) {
        if (!worker.isAudioEngineRunning())
            return;
        if (keepPosition)
            worker.playKeepingPosition(readyAudio, modified);
        else
            worker.playFromStart(readyAudio, modified);
    });
}
