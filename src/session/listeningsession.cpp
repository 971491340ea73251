#include "session/listeningsession.h"

#include "session/fixedgainprocedure.h"
#include "session/looprange.h"
#include "session/sessionlog.h"
#include "session/thresholdprocedure.h"

#include <algorithm>
#include <cmath>

namespace {

const QString fileNotLoadedMessage = QStringLiteral("File not loaded. Please select a different file.");

std::unique_ptr<SessionProcedure> procedureFor(const SessionRequest& request)
{
    if (request.procedure == ThresholdProcedure::procedureName)
        return std::make_unique<ThresholdProcedure>(request.gainDb);
    return std::make_unique<FixedGainProcedure>(request.gainDb, request.trials);
}

} // namespace

ListeningSession::ListeningSession(SessionStore& store, SessionPlayer& player, QObject* parent)
    : QObject(parent)
    , store(store)
    , player(player)
{
}

ListeningSession::~ListeningSession() = default;

void ListeningSession::setCoin(AbxSessionFlow::Coin coin)
{
    trials.setCoin(std::move(coin));
}

void ListeningSession::setClock(AbxSessionFlow::Clock clock)
{
    trials.setClock(std::move(clock));
}

int ListeningSession::plannedTrials(const QString& procedure, int trials)
{
    SessionRequest request;
    request.procedure = procedure;
    request.trials = trials;
    return procedureFor(request)->trialLimit();
}

void ListeningSession::start(const SessionRequest& newRequest)
{
    if (currentState != State::Idle)
        return;
    if (newRequest.path.isEmpty())
        return emit errorOccurred(fileNotLoadedMessage);
    // As with a session row that cannot be written: no start, no message.
    if (!store.isAvailable())
        return;
    if (!store.isFileListed(newRequest.audioFileId, newRequest.path)) {
        return emit errorOccurred(QStringLiteral("The selected file is no longer in the file list. "
                                                 "Please select a different file."));
    }
    request = newRequest;
    procedure = procedureFor(request);
    matchGainDb = 0.0;
    setState(State::Starting);
    // The file decodes off the GUI thread; the start goes on once it has.
    waitingFor = Step::File;
    player.loadFile(request.path);
}

void ListeningSession::onFileReady(const QString& path, const SessionPlayer::FileFacts& facts)
{
    if (waitingFor != Step::File || path != request.path)
        return;
    file = facts;
    measureOrConnect();
}

void ListeningSession::onFileFailed(const QString& path, const QString& message)
{
    if (waitingFor != Step::File || path != request.path)
        return;
    giveUpStart(QStringLiteral("%1\n%2").arg(fileNotLoadedMessage, message));
}

// Measured on the file at its own rate, over the chosen range, under the
// first trial's filter: the gain differs from that at the server's rate by
// far less than anyone hears.
void ListeningSession::measureOrConnect()
{
    if (!request.matchLoudness)
        return connectEngine();
    waitingFor = Step::Loudness;
    player.measureMatchGain(loopAt(file.sampleRate, file.frames), nextTrialFilter());
}

void ListeningSession::onMatchGainMeasured(double gainDb)
{
    if (waitingFor != Step::Loudness)
        return;
    matchGainDb = gainDb;
    connectEngine();
}

// The engine comes before the session row: a row is written only for a
// session that can actually play.
void ListeningSession::connectEngine()
{
    waitingFor = Step::Engine;
    player.startEngine();
}

void ListeningSession::onEngineRunning(int serverSampleRate)
{
    if (waitingFor != Step::Engine)
        return;
    waitingFor = Step::None;
    openSession(serverSampleRate);
}

void ListeningSession::onEngineFailed(const QString& reason)
{
    if (waitingFor != Step::Engine)
        return;
    giveUpStart(reason.isEmpty() ? QStringLiteral("The audio engine could not be started.")
                                 : QStringLiteral("The audio engine could not be started: %1").arg(reason));
}

void ListeningSession::openSession(int serverSampleRate)
{
    const qint64 playedFrames =
        std::llround(double(file.frames) * serverSampleRate / double(std::max(file.sampleRate, 1)));
    player.configure(volumePercent, loopAt(serverSampleRate, playedFrames), matchGainDb);
    player.setTrialFilter(nextTrialFilter());

    const std::optional<int> newId =
        store.createSession(request.audioFileId, procedure->trialLimit(), settingsFor(serverSampleRate));
    if (!newId) {
        // As before any start: the session silently does not start.
        player.stopEngine();
        procedure.reset();
        setState(State::Idle);
        return;
    }
    id = *newId;
    trials.start(procedure->trialLimit());
    setState(State::Running);
    showAttempt();
}

SessionSettings ListeningSession::settingsFor(int serverSampleRate) const
{
    SessionSettings settings;
    settings.filterType = request.filterType;
    // A threshold session stores its first trial's gain here and each
    // trial's own gain beside the trial.
    settings.gainDb = procedure->nextGainDb();
    settings.procedure = procedure->name();
    settings.frequencyHz = request.frequencyHz;
    settings.volumePercent = volumePercent;
    settings.serverSampleRate = serverSampleRate;
    settings.fileName = request.fileName;
    settings.fileSha256 = file.sha256;
    settings.fileSampleRate = file.sampleRate;
    settings.fileChannels = file.channels;
    settings.fileFrames = file.frames;
    // Always stored, also when off: the whole file is 0 to its length at the
    // server's rate, no match is 0 dB.
    const qint64 playedFrames =
        std::llround(double(file.frames) * serverSampleRate / double(std::max(file.sampleRate, 1)));
    const SessionPlayer::FrameRange loop = loopAt(serverSampleRate, playedFrames);
    settings.loopStartFrame = qint64(loop.start);
    settings.loopEndFrame = qint64(loop.end);
    settings.keepPosition = request.keepPosition;
    settings.loudnessMatchDb = matchGainDb;
    return settings;
}

SessionPlayer::TrialFilter ListeningSession::nextTrialFilter() const
{
    return {request.filterType, double(request.frequencyHz), procedure->nextGainDb()};
}

SessionPlayer::FrameRange ListeningSession::loopAt(int sampleRate, qint64 frames) const
{
    const auto [start, end] = LoopRange::frames(request.loopStartSeconds, request.loopEndSeconds, sampleRate,
                                                 std::size_t(std::max<qint64>(frames, 0)));
    return {start, end};
}

void ListeningSession::play(Button button)
{
    if (!isActive())
        return emit errorOccurred(notStartedMessage);
    TrackType track = TrackType::Modified;
    QString text = QStringLiteral("Currently playing: Track X");
    if (button == Button::A) {
        track = trials.trackOfA();
        text = QStringLiteral("Currently playing: Track A");
    } else if (button == Button::B) {
        track = trials.trackOfB();
        text = QStringLiteral("Currently playing: Track B");
    }
    player.play(track, request.keepPosition);
    trials.notePlay();
    emit nowPlaying(text);
}

void ListeningSession::answer(const QString& userResponse)
{
    if (!isActive())
        return emit errorOccurred(notStartedMessage);
    AbxSessionFlow::AnswerResult result =
        trials.answer(userResponse, [this](const AbxSessionFlow::Answer& answer) { return storeAnswer(answer); });
    if (result == AbxSessionFlow::AnswerResult::NextTrial && procedure->isFinished()) {
        trials.complete();
        result = AbxSessionFlow::AnswerResult::Completed;
    }
    finishTrial(result);
}

bool ListeningSession::storeAnswer(const AbxSessionFlow::Answer& answer)
{
    SessionStore::Trial trial{answer.correctResponse, answer.userResponse, answer.responseTime, std::nullopt};
    if (procedure->hasGainPerTrial())
        trial.gainDb = procedure->nextGainDb();
    if (!store.storeTrial(id, trial))
        return false;
    // Only a stored answer moves the procedure: the stored trials replay it.
    procedure->recordAnswer(answer.userResponse == answer.correctResponse);
    // Its 1000 ms is made up; the count lets the statistics say so.
    if (answer.unheard) {
        SessionOutcome outcome;
        outcome.unheardAnswers = trials.unheardAnswers() + 1;
        if (!store.storeOutcome(id, outcome))
            qCWarning(lcSession) << "Could not count an answer before any play for session" << id;
    }
    return true;
}

// A trial that could not be stored changes nothing: the listener may answer again.
void ListeningSession::finishTrial(AbxSessionFlow::AnswerResult result)
{
    if (result == AbxSessionFlow::AnswerResult::Completed) {
        SessionOutcome outcome;
        outcome.unheardAnswers = trials.unheardAnswers();
        procedure->addOutcome(outcome);
        if (!store.storeOutcome(id, outcome))
            qCWarning(lcSession) << "Could not store the outcome of session" << id;
        setState(State::Completed);
        emit completed();
    } else if (result == AbxSessionFlow::AnswerResult::NextTrial) {
        // The next trial's filter before its first play, which is at once.
        player.setTrialFilter(nextTrialFilter());
        showAttempt();
        player.play(trials.trackOfA(), false);
        emit nowPlaying(QStringLiteral("Currently playing: Track A"));
    }
}

void ListeningSession::stop()
{
    if (currentState == State::Starting) {
        waitingFor = Step::None;
        player.stopEngine();
        procedure.reset();
        setState(State::Idle);
        return;
    }
    if (end() == AbxSessionFlow::StopResult::EndTimeLost) {
        emit errorOccurred(QStringLiteral("The testing session has been stopped, but its end time could not be "
                                          "stored. The trials answered so far are stored."));
    }
}

void ListeningSession::shutDown()
{
    waitingFor = Step::None;
    if (trials.isActive())
        trials.stop([this] { return store.storeEndTime(id); });
    player.stopEngine();
    procedure.reset();
    currentState = State::Idle;
}

void ListeningSession::onEngineLost()
{
    if (currentState == State::Starting)
        return onEngineFailed(QString());
    if (end() != AbxSessionFlow::StopResult::NotRunning) {
        emit errorOccurred(QStringLiteral("The audio server stopped, so the testing session has ended.\n"
                                          "The trials answered so far are stored."));
    }
}

void ListeningSession::onPlaybackFailed(const QString& message)
{
    if (end() != AbxSessionFlow::StopResult::NotRunning)
        emit errorOccurred(message);
}

// Ends the session whether or not its end time can be stored: a session
// left running after a failed write could not be stopped at all.
AbxSessionFlow::StopResult ListeningSession::end()
{
    const AbxSessionFlow::StopResult result = trials.stop([this] { return store.storeEndTime(id); });
    if (result == AbxSessionFlow::StopResult::NotRunning)
        return result;
    player.stopEngine();
    procedure.reset();
    setState(State::Idle);
    return result;
}

void ListeningSession::giveUpStart(const QString& message)
{
    waitingFor = Step::None;
    player.stopEngine();
    procedure.reset();
    setState(State::Idle);
    emit errorOccurred(message);
}

void ListeningSession::setState(State state)
{
    if (state == currentState)
        return;
    currentState = state;
    emit stateChanged(state);
}

void ListeningSession::showAttempt()
{
    emit attemptChanged(trials.answeredTrials() + 1, trials.maxTrials());
}
