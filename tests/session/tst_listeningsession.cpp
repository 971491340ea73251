// The session controller without widgets, JACK or a database: a fake store
// and a fake player that answer when the test says so, a scripted coin and
// a manual clock.
#include "session/listeningsession.h"
#include "session/staircase.h"

#include <QtTest>

#include <deque>

namespace {

// Keeps sessions in memory with ids equal to list position plus 101. Each fail flag makes its call
// report failure without recording anything.
struct FakeStore : SessionStore {
    struct Session {
        int audioFileId = -1;
        int maxTrials = 0;
        SessionSettings settings;
        bool ended = false;
        SessionOutcome outcome;
        QList<Trial> trials;
    };
    QList<Session> sessions;
    // Returned for any file id and path.
    bool listed = true;
    bool failCreate = false;
    bool failTrial = false;
    bool failEnd = false;

    // Set to false to make the session see no store at all.
    bool available = true;

    bool isAvailable() const override { return available; }
    bool isFileListed(int, const QString&) override { return listed; }
    std::optional<int> createSession(int audioFileId, int maxTrials, const SessionSettings& settings) override
    {
        if (failCreate)
            return std::nullopt;
        // New rows start not ended, with an empty outcome and no trials.
        sessions.append({audioFileId, maxTrials, settings, false, {}, {}});
        // After the append, size + 100 is the new row's index + 101, so session(id) finds it
        // again.
        return int(sessions.size()) + 100;
    }
    Session& session(int id) { return sessions[id - 101]; }
    bool storeTrial(int id, const Trial& trial) override
    {
        if (failTrial)
            return false;
        session(id).trials.append(trial);
        return true;
    }
    bool storeEndTime(int id) override
    {
        if (failEnd)
            return false;
        session(id).ended = true;
        return true;
    }
    // Never fails here, so outcome failures are not exercised.
    bool storeOutcome(int id, const SessionOutcome& outcome) override
    {
        session(id).outcome = outcome;
        return true;
    }
};

// Logs load, measure, start and stop into calls, in order, so tests can check the sequence. Other
// calls keep their last arguments; play appends the track and ignores its flag.
struct FakePlayer : SessionPlayer {
    QStringList calls;
    QList<TrackType> played;
    QList<TrialFilter> filters;
    FrameRange measuredRange;
    FrameRange loop;
    double matchGain = 0.0;
    int volume = 0;
    bool engineOn = false;

    void loadFile(const QString& path) override { calls << "load " + path; }
    void measureMatchGain(FrameRange range, const TrialFilter&) override
    {
        measuredRange = range;
        calls << "measure";
    }
    void startEngine() override { calls << "start"; }
    void stopEngine() override
    {
        calls << "stop";
        engineOn = false;
    }
    void configure(int volumePercent, FrameRange range, double matchGainDb) override
    {
        volume = volumePercent;
        loop = range;
        matchGain = matchGainDb;
    }
    void setTrialFilter(const TrialFilter& filter) override { filters << filter; }
    void play(TrackType track, bool) override { played << track; }
};

// Defaults to a fixed procedure of 5 trials with a 6 dB low shelf at 2000 Hz, for file id 7.
SessionRequest request(const QString& procedure = QStringLiteral("fixed"), int trials = 5)
{
    SessionRequest r;
    r.audioFileId = 7;
    r.path = QStringLiteral("/music/drums.flac");
    r.fileName = QStringLiteral("drums.flac");
    r.procedure = procedure;
    r.trials = trials;
    r.filterType = FilterType::LowShelf;
    r.gainDb = 6.0;
    r.frequencyHz = 2000;
    return r;
}

// Passed to onFileReady. The tests expect 441000 as fileFrames and "ab12" as fileSha256, and they
// measure loudness ranges at 44100 frames per second.
const SessionPlayer::FileFacts facts{44100, 2, 441000, QStringLiteral("ab12")};

// A session with its fakes, a coin that throws the scripted sides in turn
// (true: A is modified) and a clock the test moves.
struct Rig {
    FakeStore store;
    FakePlayer player;
    // Declared after store and player, so both exist before the session binds to them, since
    // members are built in declaration order.
    ListeningSession session{store, player};
    // An empty deque throws true, so A is modified for any trial beyond the scripted sides.
    std::deque<bool> coins;
    qint64 now = 0;
    QStringList errors;
    int completions = 0;

    Rig()
    {
        session.setCoin([this] {
            if (coins.empty())
                return true;
            const bool side = coins.front();
            coins.pop_front();
            return side;
        });
        session.setClock([this] { return now; });
        // Errors and completions are collected from signals, so tests can assert that nothing
        // unexpected was reported.
        QObject::connect(&session, &ListeningSession::errorOccurred, [this](const QString& m) { errors << m; });
        QObject::connect(&session, &ListeningSession::completed, [this] { ++completions; });
    }
    // Through the whole start-up with the player answering at once.
    void startRunning(const SessionRequest& r, int serverRate = 48000)
    {
        session.start(r);
        session.onFileReady(r.path, facts);
        if (r.matchLoudness)
            session.onMatchGainMeasured(-1.5);
        session.onEngineRunning(serverRate);
    }
    QString correctNow() const { return session.flow().correctResponse(); }
};

} // namespace

class TestListeningSession : public QObject {
    Q_OBJECT
private slots:
    void fixedSessionRunsInOrderAndStoresEveryAnswer();
    void thresholdSessionPlaysAndStoresEachTrialsGain();
    void loudnessMatchIsMeasuredBeforeTheEngineStarts();
    void startFailures_data();
    void startFailures();
    void failedTrialStoreChangesNothing();
    void lostEndTimeStillEndsTheSession();
    void engineLostMidSessionEndsIt();
    void stopWhileStartingLeavesNoSession();
    void actionsWithoutASessionAreRefused();
};

void TestListeningSession::fixedSessionRunsInOrderAndStoresEveryAnswer()
{
    Rig rig;
    // Trial 1 has A modified; later entries feed the following draws.
    rig.coins = {true, false, false, true, true};
    QSignalSpy attempts(&rig.session, &ListeningSession::attemptChanged);

    SessionRequest r = request();
    r.loopStartSeconds = 1.0;
    r.loopEndSeconds = 2.5;
    rig.session.start(r);
    QCOMPARE(rig.session.state(), ListeningSession::State::Starting);
    QCOMPARE(rig.player.calls, QStringList{"load /music/drums.flac"});
    // Nothing is written before the engine runs.
    rig.session.onFileReady(r.path, facts);
    QCOMPARE(rig.player.calls.last(), QStringLiteral("start"));
    QVERIFY(rig.store.sessions.isEmpty());
    rig.session.onEngineRunning(48000);

    QCOMPARE(rig.session.state(), ListeningSession::State::Running);
    QCOMPARE(rig.store.sessions.size(), 1);
    const FakeStore::Session& stored = rig.store.sessions.first();
    QCOMPARE(stored.audioFileId, 7);
    QCOMPARE(stored.maxTrials, 5);
    QCOMPARE(stored.settings.procedure, QStringLiteral("fixed"));
    QCOMPARE(stored.settings.filterType, FilterType::LowShelf);
    QCOMPARE(stored.settings.gainDb, 6.0);
    QCOMPARE(stored.settings.frequencyHz, 2000);
    // The request never sets a volume, so 50 comes from the session's own default.
    QCOMPARE(stored.settings.volumePercent, 50);
    QCOMPARE(stored.settings.serverSampleRate, 48000);
    QCOMPARE(stored.settings.fileSha256, QStringLiteral("ab12"));
    QCOMPARE(stored.settings.fileFrames, qint64(441000));
    // The range in frames at the server's rate, as the engine loops it.
    QCOMPARE(stored.settings.loopStartFrame, std::optional<qint64>(48000));
    QCOMPARE(stored.settings.loopEndFrame, std::optional<qint64>(120000));
    QCOMPARE(rig.player.loop.start, std::size_t(48000));
    QCOMPARE(rig.player.loop.end, std::size_t(120000));
    QCOMPARE(rig.player.volume, 50);
    QCOMPARE(rig.player.filters.size(), 1);
    QCOMPARE(rig.player.filters.first().gainDb, 6.0);
    QCOMPARE(rig.player.filters.first().frequencyHz, 2000.0);
    // attemptChanged carries the current attempt and the total: attempt 1 of 5.
    QCOMPARE(attempts.last(), (QVariantList{1, 5}));

    // Trial 1: A is modified. Each button plays its own track, X the modified one.
    rig.session.play(ListeningSession::Button::B);
    rig.session.play(ListeningSession::Button::A);
    rig.session.play(ListeningSession::Button::X);
    QCOMPARE(rig.player.played, (QList<TrackType>{TrackType::Reference, TrackType::Modified, TrackType::Modified}));
    // The plays ran at time 0, so the first answer is timed at 800.
    rig.now = 800;
    QStringList answers;
    for (int trial = 1; trial <= 5; ++trial) {
        // The correct side is read before answering, because answering draws the next trial.
        const QString given = trial % 2 ? QStringLiteral("A") : QStringLiteral("B");
        answers << rig.correctNow() + given;
        rig.session.answer(given);
        rig.now += 100;
    }
    QCOMPARE(rig.completions, 1);
    QCOMPARE(rig.session.state(), ListeningSession::State::Completed);
    QStringList storedAnswers;
    for (const SessionStore::Trial& trial : stored.trials) {
        storedAnswers << trial.correctResponse + trial.userResponse;
        // A fixed procedure stores no gain for any trial.
        QVERIFY(!trial.gainDb);
    }
    QCOMPARE(storedAnswers, answers);
    QCOMPARE(stored.trials.first().responseTime, 800);
    // Each later trial's A plays at once, with its time running from there.
    QCOMPARE(stored.trials.at(1).responseTime, 100);
    // The 3 manual plays, plus one automatic A play for each of trials 2 to 5. The fifth answer
    // completes the session, so nothing plays after it.
    QCOMPARE(rig.player.played.size(), 3 + 4);

    // Stop after completion still writes the end time and closes the engine.
    rig.session.stop();
    QVERIFY(stored.ended);
    QCOMPARE(rig.player.calls.last(), QStringLiteral("stop"));
    QCOMPARE(rig.session.state(), ListeningSession::State::Idle);
    QVERIFY(rig.errors.isEmpty());
}

// A listener who hears gains above 3 dB: the stored and played gains follow
// an independent staircase fed the same answers, and the session ends when
// the staircase does, with its estimate stored.
void TestListeningSession::thresholdSessionPlaysAndStoresEachTrialsGain()
{
    Rig rig;
    rig.startRunning(request(QStringLiteral("threshold")));
    const FakeStore::Session& stored = rig.store.sessions.first();
    QCOMPARE(stored.settings.procedure, QStringLiteral("threshold"));
    QCOMPARE(stored.maxTrials, Staircase::trialsToFinish);

    // An independent staircase from the same 6.0 dB start gives the gains the session should play
    // and store.
    Staircase expected(6.0);
    int answered = 0;
    while (rig.session.state() == ListeningSession::State::Running) {
        QCOMPARE(rig.player.filters.last().gainDb, expected.currentGain());
        // The scripted listener is right when the gain size exceeds 3 dB and otherwise presses the
        // other button.
        const bool hears = expected.currentGainSize() > 3.0;
        const QString correct = rig.correctNow();
        rig.session.answer(hears ? correct : (correct == "A" ? QStringLiteral("B") : QStringLiteral("A")));
        expected.recordAnswer(hears);
        // Stops a runaway loop if the session never completes.
        QVERIFY(++answered <= Staircase::trialsToFinish);
    }
    QVERIFY(expected.isFinished());
    QCOMPARE(rig.completions, 1);
    QCOMPARE(stored.trials.size(), expected.trialCount());
    for (int i = 0; i < stored.trials.size(); ++i)
        QCOMPARE(stored.trials.at(i).gainDb, std::optional<double>(expected.trials().at(i).gainSize));
    QVERIFY(stored.outcome.thresholdDb);
    QCOMPARE(*stored.outcome.thresholdDb, expected.estimate().threshold);
    QCOMPARE(*stored.outcome.thresholdSd, expected.estimate().standardDeviation);
}

void TestListeningSession::loudnessMatchIsMeasuredBeforeTheEngineStarts()
{
    Rig rig;
    SessionRequest r = request();
    r.matchLoudness = true;
    r.loopStartSeconds = 1.0;
    r.loopEndSeconds = 2.0;
    rig.session.start(r);
    rig.session.onFileReady(r.path, facts);
    // Measured on the file at its own rate.
    QCOMPARE(rig.player.calls.last(), QStringLiteral("measure"));
    // Measured at the file's rate: 1.0 s and 2.0 s at 44100 Hz give 44100 and 88200. The engine
    // loop uses the server's rate instead.
    QCOMPARE(rig.player.measuredRange.start, std::size_t(44100));
    QCOMPARE(rig.player.measuredRange.end, std::size_t(88200));
    rig.session.onMatchGainMeasured(-2.25);
    // The engine is started only once the match gain has arrived.
    QCOMPARE(rig.player.calls.last(), QStringLiteral("start"));
    rig.session.onEngineRunning(44100);
    QCOMPARE(rig.player.matchGain, -2.25);
    QCOMPARE(rig.store.sessions.first().settings.loudnessMatchDb, std::optional<double>(-2.25));
}

void TestListeningSession::startFailures_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("error");
    QTest::newRow("no file") << "no file" << "File not loaded. Please select a different file.";
    QTest::newRow("file left the list")
        << "unlisted" << "The selected file is no longer in the file list. Please select a different file.";
    QTest::newRow("file does not decode") << "decode" << "File not loaded. Please select a different file.\nbad header";
    QTest::newRow("engine does not start")
        << "engine" << "The audio engine could not be started: no server";
    // An empty error means no errorOccurred signal is expected.
    QTest::newRow("session row refused") << "create" << "";
    QTest::newRow("no store") << "no store" << "";
}

void TestListeningSession::startFailures()
{
    QFETCH(QString, failure);
    QFETCH(QString, error);
    Rig rig;
    SessionRequest r = request();
    if (failure == "no file")
        r.path.clear();
    rig.store.listed = failure != "unlisted";
    rig.store.failCreate = failure == "create";
    rig.store.available = failure != "no store";
    // Every later callback is fed regardless of the failure. For "decode", onFileReady and
    // onEngineRunning still arrive after onFileFailed, yet no row must appear and the state must
    // stay Idle.
    rig.session.start(r);
    if (failure == "decode")
        rig.session.onFileFailed(r.path, QStringLiteral("bad header"));
    rig.session.onFileReady(r.path, facts);
    if (failure == "engine")
        rig.session.onEngineFailed(QStringLiteral("no server"));
    rig.session.onEngineRunning(48000);

    QCOMPARE(rig.session.state(), ListeningSession::State::Idle);
    QVERIFY(rig.store.sessions.isEmpty());
    QCOMPARE(rig.errors, error.isEmpty() ? QStringList() : QStringList{error});
    // An engine that was asked to start is closed again.
    if (rig.player.calls.contains("start"))
        QCOMPARE(rig.player.calls.last(), QStringLiteral("stop"));
    // After a failed start, play must not reach the player.
    rig.session.play(ListeningSession::Button::A);
    QVERIFY(rig.player.played.isEmpty());
}

void TestListeningSession::failedTrialStoreChangesNothing()
{
    Rig rig;
    rig.startRunning(request());
    QSignalSpy attempts(&rig.session, &ListeningSession::attemptChanged);
    // Kept so the check below can show that a failed store draws no new trial.
    const TrackType trackA = rig.session.flow().trackOfA();
    rig.store.failTrial = true;
    rig.session.answer(QStringLiteral("A"));
    QVERIFY(rig.store.sessions.first().trials.isEmpty());
    QCOMPARE(rig.session.flow().answeredTrials(), 0);
    QCOMPARE(rig.session.flow().trackOfA(), trackA);
    // A failed store neither advances the attempt nor auto-plays the next A.
    QVERIFY(attempts.isEmpty());
    QVERIFY(rig.player.played.isEmpty());
    rig.store.failTrial = false;
    rig.session.answer(QStringLiteral("A"));
    QCOMPARE(rig.store.sessions.first().trials.size(), 1);
    // The retry stores the same trial and moves to attempt 2 of 5.
    QCOMPARE(attempts.last(), (QVariantList{2, 5}));
}

void TestListeningSession::lostEndTimeStillEndsTheSession()
{
    Rig rig;
    rig.startRunning(request());
    rig.session.answer(QStringLiteral("A"));
    rig.store.failEnd = true;
    rig.session.stop();
    QCOMPARE(rig.session.state(), ListeningSession::State::Idle);
    // The engine is stopped even though the end time was lost.
    QCOMPARE(rig.player.calls.last(), QStringLiteral("stop"));
    QCOMPARE(rig.errors, QStringList{"The testing session has been stopped, but its end time could not be stored. "
                                     "The trials answered so far are stored."});
}

void TestListeningSession::engineLostMidSessionEndsIt()
{
    Rig rig;
    rig.startRunning(request());
    rig.session.answer(QStringLiteral("B"));
    rig.session.onEngineLost();
    QCOMPARE(rig.session.state(), ListeningSession::State::Idle);
    // Losing the engine writes the end time and keeps the one answered trial.
    QVERIFY(rig.store.sessions.first().ended);
    QCOMPARE(rig.store.sessions.first().trials.size(), 1);
    QCOMPARE(rig.errors, QStringList{"The audio server stopped, so the testing session has ended.\n"
                                     "The trials answered so far are stored."});
    // A second report of the same loss says nothing more.
    rig.session.onEngineLost();
    QCOMPARE(rig.errors.size(), 1);
}

void TestListeningSession::stopWhileStartingLeavesNoSession()
{
    Rig rig;
    const SessionRequest r = request();
    rig.session.start(r);
    // Reaches the point where the engine was asked to start, so stop must close it.
    rig.session.onFileReady(r.path, facts);
    rig.session.stop();
    QCOMPARE(rig.session.state(), ListeningSession::State::Idle);
    QCOMPARE(rig.player.calls.last(), QStringLiteral("stop"));
    // The engine's late answer starts nothing.
    rig.session.onEngineRunning(48000);
    // The late onEngineRunning must not create a row or change the state.
    QVERIFY(rig.store.sessions.isEmpty());
    QCOMPARE(rig.session.state(), ListeningSession::State::Idle);
}

void TestListeningSession::actionsWithoutASessionAreRefused()
{
    Rig rig;
    rig.session.play(ListeningSession::Button::X);
    rig.session.answer(QStringLiteral("A"));
    // Play and answer without a session each report notStartedMessage once.
    QCOMPARE(rig.errors, (QStringList{ListeningSession::notStartedMessage, ListeningSession::notStartedMessage}));
    QVERIFY(rig.player.played.isEmpty());
    // A threshold session plans Staircase::trialsToFinish trials whatever count is requested; a
    // fixed one keeps the requested 12.
    QCOMPARE(ListeningSession::plannedTrials(QStringLiteral("threshold"), 12), Staircase::trialsToFinish);
    QCOMPARE(ListeningSession::plannedTrials(QStringLiteral("fixed"), 12), 12);
}

QTEST_GUILESS_MAIN(TestListeningSession)
#include "tst_listeningsession.moc"
