// ABX sessions of the test screen against a running JACK server: what the
// engine plays for A, B and X (recorded from its outputs), the stored trials
// and response times, early stop, completion, the relayed filter settings,
// threshold sessions' gains, a refused session row, the start while the
// engine connects, loss of the server and shutdown.
#include "testingscreen.h"

#include "jacktestclient.h"
#include "privatejackserver.h"
#include "testsndfile.h"

#include "audio/engine/jackworker.h"
#include "db/audiofilelist.h"
#include "db/csvexporter.h"
#include "db/databaseschema.h"
#include "db/exportqueries.h"
#include "dsp/filtertype.h"
#include "dsp/shelffilter.h"
#include "session/staircase.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDoubleSpinBox>
#include <QCryptographicHash>
#include <QSqlError>
#include <QShortcut>
#include <QtTest>

#include <algorithm>

namespace {

const float engineVolume = 0.5f;
// Period of the shared test server: the recorder appends one such block per
// period it runs, so every aligned block of the recording is contiguous audio.
const std::size_t periodFrames = 256;
const QString engineClient = "JACK External Client";

// A JACK client that records both outputs of the screen's engine; null, with
// the reason in `failure`, when it cannot.
std::unique_ptr<JackTestClient> recordEngine(QString& failure)
{
    auto recorder = std::make_unique<JackTestClient>("abx recorder", 2, 0);
    if (!recorder->isOpen() || !recorder->activate()) {
        failure = "the recorder did not open";
        return nullptr;
    }
    for (int channel = 0; channel < 2; ++channel) {
        const QString output = engineClient + ":output" + QString::number(channel);
        if (!recorder->connectPorts(output, recorder->inputPortName(channel))) {
            failure = "could not connect " + output;
            return nullptr;
        }
    }
    // Until the server has reordered its graph for the new connections, the
    // two clients may still run side by side; record only after that.
    if (!recorder->waitForPeriods(4)) {
        failure = "the recorder does not run";
        return nullptr;
    }
    recorder->record();
    return recorder;
}

// Whether the engine's JACK client is on the server.
bool engineClientExists()
{
    JackTestClient probe("abx probe", 1, 0);
    return probe.activate() && probe.connectPorts(engineClient + ":output0", probe.inputPortName(0));
}

struct StoredTrial {
    QString correctResponse;
    QString userResponse;
    int responseTime;
};

QList<StoredTrial> storedTrials()
{
    QList<StoredTrial> trials;
    QSqlQuery query("SELECT correct_response, user_response, response_time FROM trials ORDER BY trial_id");
    while (query.next())
        trials.append({query.value(0).toString(), query.value(1).toString(), query.value(2).toInt()});
    return trials;
}

// The gain of every stored trial, in the order the trials were answered.
QList<double> storedGains()
{
    QList<double> gains;
    QSqlQuery query("SELECT g.gain_db FROM trial_gains g JOIN trials t ON t.trial_id = g.trial_id ORDER BY t.trial_id");
    while (query.next())
        gains.append(query.value(0).toDouble());
    return gains;
}

bool sessionHasEndTime()
{
    QSqlQuery query("SELECT end_time FROM test_sessions");
    return query.next() && !query.value(0).isNull() && !query.value(0).toString().isEmpty();
}

// Whether `block` appears in `sequence` at some offset, each sample within
// `tolerance`.
bool appearsIn(const std::vector<float>& sequence, const float* block, std::size_t size, float tolerance)
{
    for (std::size_t offset = 0; offset + size <= sequence.size(); ++offset) {
        std::size_t i = 0;
        while (i < size && std::abs(sequence[offset + i] - block[i]) <= tolerance)
            ++i;
        if (i == size)
            return true;
    }
    return false;
}

} // namespace

class TestTestingSession : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fullSessionStoresWhatTheEngineWasToldToPlay_data();
    void fullSessionStoresWhatTheEngineWasToldToPlay();
    void responseTimeRunsFromFirstPlayOrPreviousAnswer();
    void earlyStopAsksFirst_data();
    void earlyStopAsksFirst();
    void sessionRunsTheRelayedFilter_data();
    void sessionRunsTheRelayedFilter();
    void thresholdSessionPlaysAndStoresEachTrialsGain_data();
    void thresholdSessionPlaysAndStoresEachTrialsGain();
    void thresholdAnswerWithoutItsGainIsNotCounted();
    void keyAnswerTakesTheSameTimeAsAClick();
    void failedEndTimeWriteStopsTheSessionAndSaysSo();
    void refusedSessionRowStopsTheEngineSilently();
    void connectingHoldsTheTrialUntilTheEngineRuns();
    void stopWhileConnectingWritesNoSession_data();
    void stopWhileConnectingWritesNoSession();
    void lostServerEndsTheSessionAndKeepsTrials();
    void closingTheScreenClosesItsJackClient();
    void quittingStoresTheEndTime();
    void sessionStoresThePlaybackOptions_data();
    void sessionStoresThePlaybackOptions();
    void newTrialRestartsAtTheRangeStartWhileSwitchesKeepThePosition();
    void sessionStoresAndExportsTheFilesSha256_data();
    void sessionStoresAndExportsTheFilesSha256();

private:
    enum class Heard { Silence, Reference, Modified };
    Heard heardAfter(const QString& buttonText);
    Heard classify(const float* period);
    std::vector<std::vector<float>> periodsAfter(std::size_t recordedFrames, int channel, int count);
    void startSession();
    // Whether channel 0 plays the file through the shelf filter at `gain`
    // from two periods after `recordedFrames` on (counted after the request).
    bool playsFilteredAt(std::size_t recordedFrames, double gain, int frequency);
    // A session started and stopped: the file is decoded, so the range
    // fields know its length.
    void decodeBySessionStartAndStop();
    // The lowest position seen from now until playback is 50 ms past `from`.
    std::size_t lowestPositionUntilPast(std::size_t from);

    // A server of this test's own: other tests running at the same time open
    // engines named like ours, which the server would tell apart by renaming.
    PrivateJackServer server;
    std::unique_ptr<DatabaseManager> database;
    std::unique_ptr<TestingScreen> screen;
    std::unique_ptr<JackTestClient> recorder;
    AudioFile<float> noise;
    // The file as the reference plays it, twice over so that a stretch
    // crossing the loop point is found too.
    std::vector<float> referenceTwice;
};

void TestTestingSession::initTestCase()
{
    QVERIFY2(server.start(), qPrintable(server.log()));
    server.makeDefault();
}

void TestTestingSession::init()
{
    QFile::remove("audio_testing.db");
    database = std::make_unique<DatabaseManager>("audio_testing.db");
    QVERIFY(DatabaseSchema(*database).setUp());
    const QString path = QDir::current().absoluteFilePath("noise.wav");
    writeNoiseWav(path);
    QVERIFY(noise.load(path.toStdString()));
    QVERIFY(AudioFileList(*database).insert(path, "noise.wav"));
    referenceTwice.clear();
    for (int round = 0; round < 2; ++round) {
        for (float sample : noise.samples[0])
            referenceTwice.push_back(sample * engineVolume);
    }
}

void TestTestingSession::cleanup()
{
    // A test that failed while the server did not answer: the screen's
    // engine would wait for it for good.
    server.resume();
    recorder.reset();
    screen.reset();
    database.reset();
}

void TestTestingSession::startSession()
{
    screen = std::make_unique<TestingScreen>(database.get());
    screen->startSession();
    QVERIFY(screen->button("Stop Session"));
    QString failure;
    recorder = recordEngine(failure);
    QVERIFY2(recorder, qPrintable(failure));
}

// Reference output is the file times the volume, bit for bit, from some
// frame on; anything else that is not silent is the filtered signal.
TestTestingSession::Heard TestTestingSession::classify(const float* period)
{
    const std::vector<float> block(period, period + periodFrames);
    if (TestAudio::firstNonZero(block) < 0)
        return Heard::Silence;
    if (TestAudio::find(referenceTwice, block, periodFrames) >= 0)
        return Heard::Reference;
    return Heard::Modified;
}

namespace {

// A sounding period equal to the one before it: on a machine too busy to run
// the engine in that cycle, the recorder took the engine's stale output again.
bool repeatsPredecessor(const std::vector<float>& samples, std::size_t start)
{
    const auto period = samples.begin() + start;
    return start >= periodFrames && std::equal(period, period + periodFrames, period - periodFrames)
           && std::any_of(period, period + periodFrames, [](float sample) { return sample != 0.0f; });
}

} // namespace

// The last `count` whole periods of one recorded channel, once that many have
// been recorded beyond two periods after `recordedFrames`: by then a request
// made at that point has reached the outputs. Periods the machine was too busy
// to record are missing from the recording, never cut in half; a window with
// a period the engine missed is passed over for a later one.
std::vector<std::vector<float>> TestTestingSession::periodsAfter(std::size_t recordedFrames, int channel, int count)
{
    std::size_t from = recordedFrames;
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (!recorder->waitForRecordedFrames(from + (2 + count) * periodFrames))
            return {};
        const std::vector<float> samples = recorder->recording(channel);
        const std::size_t end = samples.size() - samples.size() % periodFrames;
        const std::size_t first = end - count * periodFrames;
        bool engineMissedACycle = false;
        for (std::size_t start = first; start < end; start += periodFrames)
            engineMissedACycle = engineMissedACycle || repeatsPredecessor(samples, start);
        if (!engineMissedACycle) {
            std::vector<std::vector<float>> periods;
            for (std::size_t start = first; start < end; start += periodFrames)
                periods.emplace_back(samples.begin() + start, samples.begin() + start + periodFrames);
            return periods;
        }
        from = samples.size();
    }
    return {};
}

// What the engine plays after the button (none: after what just happened):
// three periods in a row must agree.
TestTestingSession::Heard TestTestingSession::heardAfter(const QString& buttonText)
{
    const std::size_t before = recorder->recordedFrames();
    if (!buttonText.isEmpty())
        screen->click(buttonText);
    std::size_t from = before;
    for (int attempt = 0; attempt < 20; ++attempt, from = recorder->recordedFrames()) {
        const auto periods = periodsAfter(from, 0, 3);
        if (periods.empty())
            return Heard::Silence;
        const Heard first = classify(periods[0].data());
        if (classify(periods[1].data()) == first && classify(periods[2].data()) == first)
            return first;
    }
    return Heard::Silence;
}

void TestTestingSession::fullSessionStoresWhatTheEngineWasToldToPlay_data()
{
    QTest::addColumn<QString>("completionAnswer");
    QTest::newRow("Close") << QString("Close");
    QTest::newRow("dismissed") << QString();
}

void TestTestingSession::fullSessionStoresWhatTheEngineWasToldToPlay()
{
    QFETCH(QString, completionAnswer);
    startSession();
    QSignalSpy states(&screen->window, &TestingWindow::didChangeTestingSessionState);
    QCOMPARE(heardAfter(QString()), Heard::Silence); // nothing plays before a request

    QStringList expectedCorrect;
    QStringList given;
    Heard autoPlayed = Heard::Silence;
    for (int trial = 0; trial < 5; ++trial) {
        QCOMPARE(screen->attemptText(), QString("Attempt %1/5").arg(trial + 1));
        const Heard a = heardAfter("Play A");
        QCOMPARE(screen->playingText(), QString("Currently playing: Track A"));
        if (trial > 0)
            QCOMPARE(a, autoPlayed); // the new A played at once after the answer
        const Heard b = heardAfter("Play B");
        QCOMPARE(screen->playingText(), QString("Currently playing: Track B"));
        QCOMPARE(heardAfter("Play X"), Heard::Modified);
        QCOMPARE(screen->playingText(), QString("Currently playing: Track X"));
        QVERIFY(a != Heard::Silence && b != Heard::Silence);
        QVERIFY(a != b);

        expectedCorrect << (a == Heard::Modified ? "A" : "B");
        given << (trial % 2 ? "B" : "A");
        if (trial == 4)
            screen->boxes.answerWith({completionAnswer});
        screen->click(trial % 2 ? "X = B" : "X = A");
        if (trial < 4) {
            autoPlayed = heardAfter(QString());
            QCOMPARE(screen->playingText(), QString("Currently playing: Track A"));
        }
    }

    const QList<StoredTrial> trials = storedTrials();
    QCOMPARE(trials.size(), 5);
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(trials.at(i).correctResponse, expectedCorrect.at(i));
        QCOMPARE(trials.at(i).userResponse, given.at(i));
    }
    QCOMPARE(countRows("SELECT COUNT(*) FROM test_sessions WHERE max_trials = 5"), 1);
    QVERIFY(sessionHasEndTime());

    const auto& completion = screen->boxes.shown.last();
    QCOMPARE(completion.title, QString("Confirmation"));
    QCOMPARE(completion.text, QString("Testing Session Completed. Navigate to Statistics to check the test results."));
    QCOMPARE(completion.buttons.size(), 1);
    QCOMPARE(completion.buttons.first().text, QString("Close"));
    QCOMPARE(completion.buttons.first().role, QMessageBox::AcceptRole);

    QVERIFY(screen->isIdle());
    QCOMPARE(screen->attemptText(), QString("Attempt 1/5"));
    QCOMPARE(screen->playingText(), QString("Currently playing: None"));
    QCOMPARE(screen->statusText(), QString("Status: Stopped"));
    QCOMPARE(screen->trialsSpinBox()->toolTip(), QString());
    QCOMPARE(states.size(), 1);
    QCOMPARE(states.first().first().value<SessionType>(), SessionType::Stopped);
}

void TestTestingSession::responseTimeRunsFromFirstPlayOrPreviousAnswer()
{
    startSession();
    QVERIFY(screen->trialsSpinBox()->toolTip().startsWith("Please stop the testing session"));
    screen->click("X = A"); // trial 1, nothing played
    QTest::qWait(300);
    screen->click("X = B"); // trial 2 runs from the previous answer
    screen->click("Play B");
    QTest::qWait(200);
    screen->click("Play X"); // a later play does not restart the time
    QTest::qWait(200);
    screen->click("X = A"); // trial 3

    const QList<StoredTrial> trials = storedTrials();
    QCOMPARE(trials.size(), 3);
    QCOMPARE(trials.at(0).responseTime, 1000);
    // The made-up 1000 ms is counted, so the statistics can say so.
    QCOMPARE(countRows("SELECT unheard_answers FROM session_settings"), 1);
    QVERIFY2(trials.at(1).responseTime >= 300 && trials.at(1).responseTime < 3000,
             qPrintable(QString::number(trials.at(1).responseTime)));
    QVERIFY2(trials.at(2).responseTime >= 400 && trials.at(2).responseTime < 3000,
             qPrintable(QString::number(trials.at(2).responseTime)));
}

void TestTestingSession::earlyStopAsksFirst_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("stops");
    QTest::newRow("Close") << QString("Close") << false;
    QTest::newRow("dismissed") << QString() << false;
    QTest::newRow("Stop session") << QString("Stop session") << true;
}

void TestTestingSession::earlyStopAsksFirst()
{
    QFETCH(QString, answer);
    QFETCH(bool, stops);
    startSession();
    screen->click("X = A");
    screen->click("X = B");
    QCOMPARE(screen->attemptText(), QString("Attempt 3/5"));

    screen->boxes.answerWith({answer});
    screen->click("Stop Session");
    const auto& box = screen->boxes.shown.last();
    QCOMPARE(box.title, QString("Confirmation"));
    QCOMPARE(box.text, QString("You did not attempt all trials. Are you sure?"));
    QCOMPARE(box.buttons.size(), 2);
    QCOMPARE(box.buttons.at(0).text, QString("Stop session"));
    QCOMPARE(box.buttons.at(0).role, QMessageBox::AcceptRole);
    QCOMPARE(box.buttons.at(1).text, QString("Close"));
    QCOMPARE(box.buttons.at(1).role, QMessageBox::RejectRole);

    QCOMPARE(storedTrials().size(), 2);
    QCOMPARE(sessionHasEndTime(), stops);
    QCOMPARE(screen->isIdle(), stops);
    if (stops) {
        QCOMPARE(screen->attemptText(), QString("Attempt 1/5"));
        QCOMPARE(screen->statusText(), QString("Status: Stopped"));
    } else {
        QCOMPARE(screen->attemptText(), QString("Attempt 3/5"));
        QVERIFY(heardAfter("Play X") == Heard::Modified);
        screen->click("X = A");
        QCOMPARE(storedTrials().size(), 3);
    }
}

void TestTestingSession::sessionRunsTheRelayedFilter_data()
{
    QTest::addColumn<bool>("relay");
    QTest::addColumn<FilterType>("filterType");
    QTest::addColumn<int>("gain");
    QTest::addColumn<int>("frequency");
    QTest::newRow("low shelf 6 dB at 2000") << true << FilterType::LowShelf << 6 << 2000;
    QTest::newRow("high shelf -9 dB at 500") << true << FilterType::HighShelf << -9 << 500;
    QTest::newRow("without training input") << false << FilterType::HighShelf << 6 << 8000;
}

void TestTestingSession::sessionRunsTheRelayedFilter()
{
    QFETCH(bool, relay);
    QFETCH(FilterType, filterType);
    QFETCH(int, gain);
    QFETCH(int, frequency);
    screen = std::make_unique<TestingScreen>(database.get());
    if (relay) {
        screen->window.updateSelectedFilterType(filterType);
        screen->window.updateFilterParameters(gain, frequency);
    }
    screen->startSession();

    // The session records what it plays, beside its session row.
    QFile wav(QDir::current().absoluteFilePath("noise.wav"));
    QVERIFY(wav.open(QIODevice::ReadOnly));
    const QString sha256 = QCryptographicHash::hash(wav.readAll(), QCryptographicHash::Sha256).toHex();
    QSqlQuery settings("SELECT s.filter_type, s.gain_db, s.frequency_hz, s.volume_percent, s.server_sample_rate, "
                       "s.file_name, s.file_sha256, s.file_sample_rate, s.file_channels, s.file_frames, "
                       "s.procedure, s.unheard_answers FROM session_settings s "
                       "JOIN test_sessions t ON t.session_id = s.session_id");
    QVERIFY(settings.next());
    QCOMPARE(settings.value(0).toString(), QString(filterType == FilterType::LowShelf ? "low_shelf" : "high_shelf"));
    QCOMPARE(settings.value(1).toDouble(), double(gain));
    QCOMPARE(settings.value(2).toInt(), frequency);
    QCOMPARE(settings.value(3).toInt(), int(engineVolume * 100));
    QCOMPARE(settings.value(4).toInt(), 44100);
    QCOMPARE(settings.value(5).toString(), QString("noise.wav"));
    QCOMPARE(settings.value(6).toString(), sha256);
    QCOMPARE(settings.value(7).toInt(), 44100);
    QCOMPARE(settings.value(8).toInt(), 2);
    QCOMPARE(settings.value(9).toInt(), 44100);
    QCOMPARE(settings.value(10).toString(), QString("fixed"));
    QCOMPARE(settings.value(11).toInt(), 0);
    QVERIFY(!settings.next());

    QString failure;
    recorder = recordEngine(failure);
    QVERIFY2(recorder, qPrintable(failure));
    const std::size_t before = recorder->recordedFrames();
    screen->click("Play X");

    // What the engine plays from the request on, frame by frame of the file:
    // each channel through a filter of its own.
    ShelfFilter leftFilter(44100, frequency, gain, filterType);
    ShelfFilter rightFilter(44100, frequency, gain, filterType);
    std::vector<float> expected[2];
    for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < noise.samples[0].size(); ++i) {
            expected[0].push_back(leftFilter.process_sample(noise.samples[0][i]) * engineVolume);
            expected[1].push_back(rightFilter.process_sample(noise.samples[1][i]) * engineVolume);
        }
    }
    const auto silent = [](const std::vector<float>& period) { return TestAudio::firstNonZero(period) < 0; };
    for (int channel = 0; channel < 2; ++channel) {
        auto periods = periodsAfter(before, channel, 8);
        // An engine that a busy machine kept from running since the request
        // leaves its silence from before in the recording: look again later.
        for (int again = 0; again < 10 && std::any_of(periods.begin(), periods.end(), silent); ++again)
            periods = periodsAfter(recorder->recordedFrames(), channel, 8);
        QCOMPARE(periods.size(), std::size_t(8));
        for (const std::vector<float>& period : periods)
            QVERIFY2(appearsIn(expected[channel], period.data(), periodFrames, 1e-5f),
                     qPrintable(QString("channel %1 played something else").arg(channel)));
    }
}

bool TestTestingSession::playsFilteredAt(std::size_t recordedFrames, double gain, int frequency)
{
    ShelfFilter filter(44100, frequency, gain, FilterType::HighShelf);
    std::vector<float> expected;
    for (int round = 0; round < 3; ++round) {
        for (float sample : noise.samples[0])
            expected.push_back(filter.process_sample(sample) * engineVolume);
    }
    const auto silent = [](const std::vector<float>& period) { return TestAudio::firstNonZero(period) < 0; };
    auto periods = periodsAfter(recordedFrames, 0, 4);
    for (int again = 0; again < 10 && std::any_of(periods.begin(), periods.end(), silent); ++again)
        periods = periodsAfter(recorder->recordedFrames(), 0, 4);
    if (periods.size() != 4)
        return false;
    return std::all_of(periods.begin(), periods.end(), [&](const std::vector<float>& period) {
        return appearsIn(expected, period.data(), periodFrames, 1e-5f);
    });
}

// A threshold session as a listener runs it: every trial, from its first
// play on, sounds at the staircase's gain, each answer is stored with the
// gain it was given at, and the finished staircase leaves its estimate in
// the session's settings.
void TestTestingSession::thresholdSessionPlaysAndStoresEachTrialsGain_data()
{
    QTest::addColumn<int>("trainingGain");
    QTest::newRow("boost") << 6;
    QTest::newRow("cut keeps its sign") << -9;
    QTest::newRow("0 dB starts as the smallest boost") << 0;
}

void TestTestingSession::thresholdSessionPlaysAndStoresEachTrialsGain()
{
    QFETCH(int, trainingGain);
    const int frequency = 8000;
    screen = std::make_unique<TestingScreen>(database.get());
    screen->window.updateSelectedFilterType(FilterType::HighShelf);
    screen->window.updateFilterParameters(trainingGain, frequency);
    // A plays the modified track: "X = A" is right.
    screen->window.setSessionCoin([] { return true; });
    screen->chooseProcedure("Find threshold");
    screen->startSession();
    QVERIFY(screen->button("Stop Session"));
    QString failure;
    recorder = recordEngine(failure);
    QVERIFY2(recorder, qPrintable(failure));

    // The listener hears gains above 3 dB and guesses wrong below.
    Staircase expected(trainingGain);
    const double startingGain = expected.currentGain();
    QList<double> expectedGains;
    // Counted after the click: storing an answer may take several periods.
    screen->click("Play A");
    std::size_t before = recorder->recordedFrames();
    while (!expected.isFinished()) {
        const int trial = expected.trialCount() + 1;
        QCOMPARE(screen->attemptText(), QString("Attempt %1/80").arg(trial));
        QVERIFY2(playsFilteredAt(before, expected.currentGain(), frequency),
                 qPrintable(QString("trial %1 did not play at %2 dB").arg(trial).arg(expected.currentGain())));
        const bool correct = expected.currentGainSize() > 3.0;
        expectedGains.append(expected.currentGain());
        expected.recordAnswer(correct);
        if (expected.isFinished())
            screen->boxes.answerWith({"Close"});
        screen->click(correct ? "X = A" : "X = B");
        before = recorder->recordedFrames();
    }

    QCOMPARE(storedTrials().size(), expectedGains.size());
    QCOMPARE(storedGains(), expectedGains);

    QSqlQuery settings("SELECT s.procedure, s.gain_db, s.threshold_db, s.threshold_sd, t.max_trials "
                       "FROM session_settings s JOIN test_sessions t ON t.session_id = s.session_id");
    QVERIFY(settings.next());
    QCOMPARE(settings.value(0).toString(), QString("threshold"));
    QCOMPARE(settings.value(1).toDouble(), startingGain);
    const ThresholdEstimate estimate = expected.estimate();
    QVERIFY(estimate.isValid());
    QCOMPARE(settings.value(2).toDouble(), estimate.threshold);
    QCOMPARE(settings.value(3).toDouble(), estimate.standardDeviation);
    QCOMPARE(settings.value(4).toInt(), Staircase::trialsToFinish);

    QCOMPARE(screen->boxes.shown.last().text,
             QString("Testing Session Completed. Navigate to Statistics to check the test results."));
    QVERIFY(sessionHasEndTime());
    QVERIFY(screen->button("Start Session"));
    // The choice stays for the next session.
    QCOMPARE(screen->procedureComboBox()->currentText(), QString("Find threshold"));
    QVERIFY(!screen->trialsSpinBox()->isEnabled());
}

// An answer whose gain cannot be stored is stored not at all and leaves the
// staircase where it was: the stored trials replay to the same staircase.
void TestTestingSession::thresholdAnswerWithoutItsGainIsNotCounted()
{
    screen = std::make_unique<TestingScreen>(database.get());
    screen->window.updateFilterParameters(6, 8000);
    screen->window.setSessionCoin([] { return true; });
    screen->chooseProcedure("Find threshold");
    screen->startSession();
    QVERIFY(screen->button("Stop Session"));
    screen->click("Play A");
    screen->click("X = A");

    QVERIFY(QSqlQuery().exec("DROP TABLE IF EXISTS trial_gains_moved")); // left by an earlier run
    QVERIFY(QSqlQuery().exec("ALTER TABLE trial_gains RENAME TO trial_gains_moved"));
    screen->click("X = A");
    QCOMPARE(storedTrials().size(), 1);
    QCOMPARE(screen->attemptText(), QString("Attempt 2/80"));
    QVERIFY(QSqlQuery().exec("ALTER TABLE trial_gains_moved RENAME TO trial_gains"));

    // Three right answers in a row make the gain smaller, counting only
    // the stored ones.
    for (int i = 0; i < 3; ++i)
        screen->click("X = A");
    QCOMPARE(storedGains(), (QList<double>{6.0, 6.0, 6.0, 2.0}));
    QCOMPARE(storedTrials().size(), 4);
}

// A key acts at once; a button's own shortcut would animate a click and act
// about 100 ms later. With a clock that only moves when told, a key answer
// and a click after the same time store the same response time.
void TestTestingSession::keyAnswerTakesTheSameTimeAsAClick()
{
    qint64 now = 0;
    screen = std::make_unique<TestingScreen>(database.get());
    screen->window.setSessionClock([&now] { return now; });
    screen->page->show();
    QApplication::setActiveWindow(screen->page.get());
    QVERIFY(QTest::qWaitForWindowActive(screen->page.get()));
    screen->startSession();
    QVERIFY(screen->button("Stop Session"));

    QTest::keyClick(screen->page.get(), Qt::Key_A);
    QCOMPARE(screen->playingText(), QString("Currently playing: Track A"));
    now += 700;
    QTest::keyClick(screen->page.get(), Qt::Key_1);
    QCOMPARE(countRows("SELECT COUNT(*) FROM trials"), 1); // stored at once, not after an animation
    now += 700;
    screen->click("X = B");
    now += 40; // time that passes after the click must not count
    QTest::qWait(150); // an animated click would land now

    const QList<StoredTrial> trials = storedTrials();
    QCOMPARE(trials.size(), 2);
    QCOMPARE(trials.at(0).userResponse, QString("A"));
    QCOMPARE(trials.at(1).userResponse, QString("B"));
    QVERIFY2(std::abs(trials.at(0).responseTime - trials.at(1).responseTime) <= 20,
             qPrintable(QString("key %1 ms, click %2 ms").arg(trials.at(0).responseTime).arg(trials.at(1).responseTime)));
    QCOMPARE(trials.at(0).responseTime, 700);
}

// A stop whose end time cannot be stored still stops: the engine, the screen
// and the other screens' lock; an "Error" box says what was lost, and no
// answer after the last trial is stored.
void TestTestingSession::failedEndTimeWriteStopsTheSessionAndSaysSo()
{
    startSession();
    recorder.reset();
    QSignalSpy states(&screen->window, &TestingWindow::didChangeTestingSessionState);
    for (int trial = 0; trial < 4; ++trial)
        screen->click("X = A");
    // The end time goes to test_sessions; trials still go in.
    QSqlQuery rename;
    QVERIFY(rename.exec("DROP TABLE IF EXISTS test_sessions_moved")); // left by an earlier run
    QVERIFY2(rename.exec("ALTER TABLE test_sessions RENAME TO test_sessions_moved"),
             qPrintable(rename.lastError().text()));
    screen->boxes.answerWith({"Close"});
    screen->click("X = B");

    QCOMPARE(storedTrials().size(), 5);
    const auto& error = screen->boxes.shown.last();
    QCOMPARE(error.title, QString("Error"));
    QCOMPARE(error.icon, QMessageBox::Critical);
    QVERIFY2(error.text.contains("end time could not be stored"), qPrintable(error.text));
    QVERIFY(screen->isIdle());
    QCOMPARE(screen->statusText(), QString("Status: Stopped"));
    QVERIFY(!engineClientExists());
    QCOMPARE(states.size(), 1);
    QCOMPARE(states.first().first().value<SessionType>(), SessionType::Stopped);

    screen->click("X = A");
    QCOMPARE(screen->boxes.shown.last().text, QString("Please start the session first"));
    QCOMPARE(storedTrials().size(), 5);
}

void TestTestingSession::refusedSessionRowStopsTheEngineSilently()
{
    screen = std::make_unique<TestingScreen>(database.get());
    QSignalSpy states(&screen->window, &TestingWindow::didChangeTestingSessionState);
    QVERIFY(QSqlQuery().exec("DROP TABLE test_sessions"));
    screen->startSession();
    QCOMPARE(screen->boxes.shown.size(), 1); // only the confirmation
    QVERIFY(screen->isIdle());
    QCOMPARE(screen->statusText(), QString("Status: Stopped"));
    QCOMPARE(states.size(), 0);
    screen->click("Play A");
    QCOMPARE(screen->boxes.shown.last().text, QString("Please start the session first"));
}

// While the engine connects (to a server that does not answer yet) the
// status says so, the session's choices are fixed, and no trial can be
// played or answered, by click or key: there is no session row yet. Once the
// engine runs, the session starts and plays.
void TestTestingSession::connectingHoldsTheTrialUntilTheEngineRuns()
{
    decodeBySessionStartAndStop();
    if (QTest::currentTestFailed())
        return;
    screen->page->show();
    QApplication::setActiveWindow(screen->page.get());
    QVERIFY(QTest::qWaitForWindowActive(screen->page.get()));
    const int sessionsBefore = countRows("SELECT COUNT(*) FROM test_sessions");
    const int boxesBefore = screen->boxes.shown.size();
    QSignalSpy states(&screen->window, &TestingWindow::didChangeTestingSessionState);
    const QStringList trialButtons{"Play A", "Play X", "Play B", "X = A", "X = B"};

    server.pause();
    screen->boxes.answerWith({"Start session"});
    screen->click("Start Session");
    QTest::qWait(200);
    QCOMPARE(screen->statusText(), QString("Status: Connecting…"));
    QVERIFY(screen->window.isStartingSession());
    QVERIFY(screen->button("Stop Session"));
    QVERIFY(!screen->trialsSpinBox()->isEnabled());
    QVERIFY(!screen->fileComboBox()->isEnabled());
    QVERIFY(!screen->procedureComboBox()->isEnabled());
    for (const QString& text : trialButtons) {
        QVERIFY2(!screen->button(text)->isEnabled(), qPrintable(text));
        screen->click(text);
    }
    QTest::keyClick(screen->page.get(), Qt::Key_A);
    QTest::keyClick(screen->page.get(), Qt::Key_1);
    QCOMPARE(screen->boxes.shown.size(), boxesBefore + 1); // the confirmation only
    QCOMPARE(screen->playingText(), QString("Currently playing: None"));
    QCOMPARE(countRows("SELECT COUNT(*) FROM test_sessions"), sessionsBefore);
    QCOMPARE(countRows("SELECT COUNT(*) FROM trials"), 0);
    QCOMPARE(states.size(), 0);

    server.resume();
    QTRY_COMPARE_WITH_TIMEOUT(screen->statusText(), QString("Status: Running"), 10000);
    QVERIFY(!screen->window.isStartingSession());
    QCOMPARE(states.size(), 1);
    QCOMPARE(states.first().first().value<SessionType>(), SessionType::Started);
    QCOMPARE(countRows("SELECT COUNT(*) FROM test_sessions"), sessionsBefore + 1);
    for (const QString& text : trialButtons)
        QVERIFY2(screen->button(text)->isEnabled(), qPrintable(text));
    QString failure;
    recorder = recordEngine(failure);
    QVERIFY2(recorder, qPrintable(failure));
    QVERIFY(heardAfter("Play A") != Heard::Silence);
    QCOMPARE(screen->playingText(), QString("Currently playing: Track A"));
}

void TestTestingSession::stopWhileConnectingWritesNoSession_data()
{
    QTest::addColumn<bool>("closeScreen");
    QTest::newRow("Stop Session") << false;
    QTest::newRow("screen closed") << true;
}

// A stop while the engine connects ends the start at once, without a
// question: no session row, no engine left, no "Running" later; the next
// start works. Closing the screen meanwhile leaves nothing behind either.
void TestTestingSession::stopWhileConnectingWritesNoSession()
{
    QFETCH(bool, closeScreen);
    decodeBySessionStartAndStop();
    if (QTest::currentTestFailed())
        return;
    const int sessionsBefore = countRows("SELECT COUNT(*) FROM test_sessions");
    const int boxesBefore = screen->boxes.shown.size();
    QSignalSpy states(&screen->window, &TestingWindow::didChangeTestingSessionState);

    // The file is decoded: the engine connects within the click.
    if (!closeScreen)
        server.pause();
    screen->boxes.answerWith({"Start session"});
    screen->click("Start Session");
    QCOMPARE(screen->statusText(), QString("Status: Connecting…"));
    if (closeScreen) {
        screen.reset();
    } else {
        screen->click("Stop Session");
        QCOMPARE(screen->boxes.shown.size(), boxesBefore + 1);
        QVERIFY(screen->isIdle());
        QVERIFY(!screen->window.isStartingSession());
        QCOMPARE(screen->statusText(), QString("Status: Stopped"));
        server.resume();
        QTest::qWait(500);
        QCOMPARE(screen->statusText(), QString("Status: Stopped"));
        QVERIFY(screen->isIdle());
    }
    QCOMPARE(states.size(), 0);
    QCOMPARE(countRows("SELECT COUNT(*) FROM test_sessions"), sessionsBefore);
    QTRY_VERIFY_WITH_TIMEOUT(!engineClientExists(), 5000);
    if (closeScreen)
        return;

    screen->startSession();
    QVERIFY(screen->button("Stop Session"));
    QCOMPARE(countRows("SELECT COUNT(*) FROM test_sessions"), sessionsBefore + 1);
}

void TestTestingSession::lostServerEndsTheSessionAndKeepsTrials()
{
    PrivateJackServer doomedServer;
    QVERIFY2(doomedServer.start(), qPrintable(doomedServer.log()));
    doomedServer.makeDefault();
    startSession();
    screen->click("X = A");
    screen->click("X = B");
    QSignalSpy states(&screen->window, &TestingWindow::didChangeTestingSessionState);

    recorder.reset();
    doomedServer.stop(); // its clients are told, as when the server is shut down
    QTRY_VERIFY_WITH_TIMEOUT(!screen->boxes.shown.isEmpty() && screen->boxes.shown.last().title == "Error", 10000);
    const auto& error = screen->boxes.shown.last();
    QCOMPARE(error.icon, QMessageBox::Critical);
    QVERIFY2(error.text.contains("audio server stopped"), qPrintable(error.text));
    QCOMPARE(storedTrials().size(), 2);
    QVERIFY(sessionHasEndTime());
    QVERIFY(screen->isIdle());
    QCOMPARE(screen->playingText(), QString("Currently playing: None"));
    QCOMPARE(states.size(), 1);
    QCOMPARE(states.first().first().value<SessionType>(), SessionType::Stopped);
}

void TestTestingSession::closingTheScreenClosesItsJackClient()
{
    startSession();
    recorder.reset();
    QVERIFY(engineClientExists());
    screen.reset();
    QVERIFY(!engineClientExists());
}

void TestTestingSession::quittingStoresTheEndTime()
{
    startSession();
    recorder.reset();
    screen->click("X = A");
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    qApp->exec();
    QVERIFY(sessionHasEndTime());
    QCOMPARE(storedTrials().size(), 1);
    QVERIFY(!engineClientExists());
}

void TestTestingSession::decodeBySessionStartAndStop()
{
    screen = std::make_unique<TestingScreen>(database.get());
    screen->startSession();
    QVERIFY(screen->button("Stop Session"));
    screen->boxes.answerWith({"Stop session"});
    screen->click("Stop Session");
    QVERIFY(screen->isIdle());
}

std::size_t TestTestingSession::lowestPositionUntilPast(std::size_t from)
{
    const JackWorker& worker = screen->window.audioWorker();
    std::size_t lowest = from;
    bool past = false;
    const auto watch = [&] {
        const std::size_t now = worker.playbackPosition();
        lowest = std::min(lowest, now);
        past = past || now >= from + 2205;
        return past;
    };
    [&] { QTRY_VERIFY_WITH_TIMEOUT(watch(), 20000); }();
    return lowest;
}

void TestTestingSession::sessionStoresThePlaybackOptions_data()
{
    QTest::addColumn<bool>("optionsOn");
    QTest::newRow("on") << true;
    QTest::newRow("off") << false;
}

// Stored with every session, also when off: the whole file at the server's
// rate, no position kept, a match of 0 dB.
void TestTestingSession::sessionStoresThePlaybackOptions()
{
    QFETCH(bool, optionsOn);
    decodeBySessionStartAndStop();
    if (QTest::currentTestFailed())
        return;
    auto* keepBox = screen->page->findChild<QCheckBox*>("keepPositionCheckBox");
    auto* matchBox = screen->page->findChild<QCheckBox*>("matchLoudnessCheckBox");
    auto* startBox = screen->page->findChild<QDoubleSpinBox*>("loopStartSpinBox");
    auto* endBox = screen->page->findChild<QDoubleSpinBox*>("loopEndSpinBox");
    QVERIFY(keepBox && matchBox && startBox && endBox);
    QCOMPARE(startBox->value(), 0.0);
    QCOMPARE(endBox->value(), 1.0);
    if (optionsOn) {
        keepBox->setChecked(true);
        matchBox->setChecked(true);
        startBox->setValue(0.2);
        endBox->setValue(0.7);
    }
    screen->startSession();
    QVERIFY(screen->button("Stop Session"));
    for (QWidget* option : std::initializer_list<QWidget*>{keepBox, matchBox, startBox, endBox})
        QVERIFY(!option->isEnabled());

    QSqlQuery settings("SELECT loop_start_frame, loop_end_frame, keep_position, loudness_match_db "
                       "FROM session_settings ORDER BY session_id DESC");
    QVERIFY(settings.next());
    QCOMPARE(settings.value(0).toLongLong(), optionsOn ? 8820LL : 0LL);
    QCOMPARE(settings.value(1).toLongLong(), optionsOn ? 30870LL : 44100LL);
    QCOMPARE(settings.value(2).toInt(), optionsOn ? 1 : 0);
    const double storedGain = settings.value(3).toDouble();
    QCOMPARE(storedGain, screen->window.audioWorker().modifiedGainDb());
    // The session's high shelf lifts: the match lowers the modified signal.
    if (optionsOn)
        QVERIFY(storedGain < 0.0);
    else
        QCOMPARE(storedGain, 0.0);

    screen->boxes.answerWith({"Stop session"});
    screen->click("Stop Session");
    for (QWidget* option : std::initializer_list<QWidget*>{keepBox, matchBox, startBox, endBox})
        QVERIFY(option->isEnabled());
}

// With "Keep position when switching" X continues where A was, but the next
// trial's A starts again at the range's start.
void TestTestingSession::newTrialRestartsAtTheRangeStartWhileSwitchesKeepThePosition()
{
    decodeBySessionStartAndStop();
    if (QTest::currentTestFailed())
        return;
    screen->page->findChild<QCheckBox*>("keepPositionCheckBox")->setChecked(true);
    screen->startSession();
    QVERIFY(screen->button("Stop Session"));
    const JackWorker& worker = screen->window.audioWorker();
    // A moment well inside the 1 s file, far from its loop point.
    const auto waitForMiddle = [&] {
        std::size_t seen = 0;
        const auto inMiddle = [&] {
            seen = worker.playbackPosition();
            return seen >= 13230 && seen <= 26460;
        };
        [&] { QTRY_VERIFY_WITH_TIMEOUT(inMiddle(), 20000); }();
        return seen;
    };

    screen->click("Play A");
    std::size_t before = waitForMiddle();
    screen->click("Play X");
    QVERIFY(lowestPositionUntilPast(before) >= before);

    before = waitForMiddle();
    screen->click("X = A");
    QCOMPARE(screen->attemptText(), QString("Attempt 2/5"));
    QVERIFY(lowestPositionUntilPast(before) < before);
}

void TestTestingSession::sessionStoresAndExportsTheFilesSha256_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::newRow("WAV") << "noise.wav";
    QTest::newRow("FLAC") << "noise.flac";
}

// A compressed file is stored, hashed and exported like a WAV file: the hash
// of its bytes, its own rate, channels and frames.
void TestTestingSession::sessionStoresAndExportsTheFilesSha256()
{
    QFETCH(QString, fileName);
    const QString path = QDir::current().absoluteFilePath(fileName);
    if (fileName.endsWith(".flac")) {
        QVERIFY(TestSndFile::write(path, noise.samples, 44100, TestSndFile::Format::Flac16));
        QVERIFY(AudioFileList(*database).clear());
        QVERIFY(AudioFileList(*database).insert(path, fileName));
    }
    // What `sha256sum` prints, computed here: a child process cannot be
    // started under the thread sanitizer once JACK's threads run.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString fileSha256 =
        QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());

    startSession();
    screen->click("X = A");
    QCOMPARE(storedTrials().size(), 1);
    QString error;
    QVERIFY2(CSVExporter().exportToCSV(ExportQueries(*database).rowsOfAllSessions(&error), "export.csv", &error),
             qPrintable(error));

    QFile exported("export.csv");
    QVERIFY(exported.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(exported.readAll()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    const QStringList header = lines[0].split(',');
    const QStringList row = lines[1].split(',');
    const auto column = [&](const QString& name) { return row.value(header.indexOf(name)); };
    QCOMPARE(column("SampleFileName"), fileName);
    QCOMPARE(column("FileSha256"), fileSha256);
    QCOMPARE(column("FileSampleRate"), QString("44100"));
    QCOMPARE(column("FileChannels"), QString("2"));
    QCOMPARE(column("FileFrames"), QString::number(noise.samples[0].size()));
}

QTEST_MAIN(TestTestingSession)
#include "tst_testingsession.moc"
