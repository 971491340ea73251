// The ABX session flow without widgets, audio or waits: a scripted coin and
// clock, and stores that succeed or fail on request.
#include "session/abxsessionflow.h"

#include <QtTest>

#include <cmath>

namespace {

// Maps each answer result to the short name used in the "results" column, so a failing QCOMPARE
// prints readable lists rather than enum values.
const QHash<AbxSessionFlow::AnswerResult, QString> answerNames = {
    {AbxSessionFlow::AnswerResult::Refused, "Refused"},
    {AbxSessionFlow::AnswerResult::StoreFailed, "StoreFailed"},
    {AbxSessionFlow::AnswerResult::NextTrial, "Next"},
    {AbxSessionFlow::AnswerResult::Completed, "Completed"},
};
// Stop results share the "results" column with answers, so a script's stops and answers are
// checked as one sequence in step order.
const QHash<AbxSessionFlow::StopResult, QString> stopNames = {
    {AbxSessionFlow::StopResult::NotRunning, "NotRunning"},
    {AbxSessionFlow::StopResult::Stopped, "Stopped"},
    {AbxSessionFlow::StopResult::EndTimeLost, "EndTimeLost"},
};
// Only the final state is compared by name; the check right after start also uses this table.
const QHash<AbxSessionFlow::State, QString> stateNames = {
    {AbxSessionFlow::State::Idle, "Idle"},
    {AbxSessionFlow::State::Running, "Running"},
    {AbxSessionFlow::State::Completed, "Completed"},
};

} // namespace

class TestAbxSessionFlow : public QObject {
    Q_OBJECT
private slots:
    void followsTheScript_data();
    void followsTheScript();
    void eachTrialPlaysModifiedOnExactlyOneButton();
    void realDrawIsNotPredictableFromEarlierDraws();
};

void TestAbxSessionFlow::followsTheScript_data()
{
    QTest::addColumn<int>("maxTrials");
    // The coin's throws in order, "1": A plays the modified track.
    QTest::addColumn<QString>("coins");
    // "+N" advances the clock by N ms, "play" is a play request, "A"/"B" an
    // answer, "complete" completes it early (as a staircase does), "stop"
    // ends the session; a trailing "!" makes that store fail.
    QTest::addColumn<QString>("script");
    // One entry per answer or stop step, in script order; "+N", "play" and "complete" steps add
    // nothing here.
    QTest::addColumn<QStringList>("results");
    // "correct answer time", with "*" for an answer before any play.
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("finalState");
    // How many answers the flow counts as given before anything was played.
    QTest::addColumn<int>("unheard");

    // Coins "101" make the correct side A, B, A. Each answer's time is the clock movement since
    // the play or previous answer (500, 700, 300). The third answer reaches maxTrials 3, so the
    // fourth is refused and never stored.
    QTest::newRow("completion, then no more answers")
        << 3 << "101" << "play +500 A +700 B +300 A +20 B"
        << QStringList{"Next", "Next", "Completed", "Refused"}
        << QStringList{"A A 500", "B B 700", "A A 300"} << "Completed" << 0;
    // The failed A at 400 ms keeps the drawn side and the timer. The retry is stored with 400 +
    // 100 = 500 under the same correct "A", and the coin's "0" is used only after that.
    QTest::newRow("failed insertTrial changes nothing")
        << 2 << "10" << "play +400 A! +100 A +50 B"
        << QStringList{"StoreFailed", "Next", "Completed"}
        << QStringList{"A A 500", "B B 50"} << "Completed" << 0;
    // An unheard answer is stored with 1000 and the "*" mark. A failed end-time write still yields
    // Idle and refuses the later answer.
    QTest::newRow("failed end-time write still ends the session")
        << 5 << "1" << "A stop! +10 A"
        << QStringList{"Next", "EndTimeLost", "Refused"}
        << QStringList{"A A 1000*"} << "Idle" << 1;
    QTest::newRow("failed end-time write after completion")
        << 1 << "0" << "play +80 B stop! B"
        << QStringList{"Completed", "EndTimeLost", "Refused"}
        << QStringList{"B B 80"} << "Idle" << 0;
    // 2500 ms pass before the first, unheard answer, yet the expected time is 1000. The second
    // answer, also without a play, is stored as heard with its 300 ms, so unheard stays 1.
    QTest::newRow("answer before any play")
        << 3 << "110" << "+2500 B +300 A"
        << QStringList{"Next", "Next"}
        << QStringList{"A B 1000*", "A A 300"} << "Running" << 1;
    // Second answer: 200 + 50 = 250, so the play in between did not reset the timer. Third: the
    // clock is unchanged at the answer, then 10 ms pass after the play, giving 10.
    QTest::newRow("timer restarts at every answer, not at later plays")
        << 4 << "0000" << "play +100 A +200 play +50 B play +10 B"
        << QStringList{"Next", "Next", "Next"}
        << QStringList{"B A 100", "B B 250", "B B 10"} << "Running" << 0;
    // After complete, answers are refused even with 79 trials left, and stop still reports
    // Stopped.
    QTest::newRow("completed by its procedure before the last trial")
        << 80 << "1" << "play +10 A complete +10 A stop"
        << QStringList{"Next", "Refused", "Stopped"}
        << QStringList{"A A 10"} << "Idle" << 0;
    QTest::newRow("completing a stopped session leaves it stopped")
        << 80 << "1" << "play +10 A stop complete A"
        << QStringList{"Next", "Stopped", "Refused"}
        << QStringList{"A A 10"} << "Idle" << 0;
    QTest::newRow("early stop") << 5 << "11" << "play +10 A stop A"
        << QStringList{"Next", "Stopped", "Refused"}
        << QStringList{"A A 10"} << "Idle" << 0;
}

void TestAbxSessionFlow::followsTheScript()
{
    QFETCH(int, maxTrials);
    QFETCH(QString, coins);
    QFETCH(QString, script);
    QFETCH(QStringList, results);
    QFETCH(QStringList, stored);
    QFETCH(QString, finalState);
    QFETCH(int, unheard);

    int throws = 0;
    qint64 now = 1000000;
    // The coin cycles through the coins string by modulo, so a short string repeats. The clock
    // returns the captured now, which "+N" steps advance.
    AbxSessionFlow flow([&] { return coins.at(throws++ % coins.size()) == '1'; }, [&] { return now; });
    QStringList seenResults;
    QStringList seenStored;
    int storeCalls = 0;

    flow.start(maxTrials);
    QCOMPARE(stateNames.value(flow.state()), QString("Running"));
    // A trailing "!" is removed before dispatch, so it can mark either a stop or an answer.
    for (const QString& step : script.split(' ')) {
        const bool fails = step.endsWith('!');
        const QString action = fails ? step.chopped(1) : step;
        if (action.startsWith('+')) {
            now += action.mid(1).toInt();
        } else if (action == "play") {
            flow.notePlay();
        } else if (action == "complete") {
            flow.complete();
        } else if (action == "stop") {
            seenResults << stopNames.value(flow.stop([&] { return !fails; }));
        } else {
            // Read before answering, so the checks below can compare against the side of the trial
            // being answered rather than a newly drawn one.
            const QString correctBefore = flow.correctResponse();
            QString correctStored;
            const auto result = flow.answer(action, [&](const AbxSessionFlow::Answer& answer) {
                ++storeCalls;
                correctStored = answer.correctResponse;
                if (!fails)
                    seenStored << QString("%1 %2 %3%4").arg(answer.correctResponse, answer.userResponse)
                                      .arg(answer.responseTime).arg(answer.unheard ? "*" : "");
                return !fails;
            });
            seenResults << answerNames.value(result);
            if (result != AbxSessionFlow::AnswerResult::Refused)
                QCOMPARE(correctStored, correctBefore);
            if (result == AbxSessionFlow::AnswerResult::StoreFailed)
                QCOMPARE(flow.correctResponse(), correctBefore); // no new draw
        }
    }
    QCOMPARE(seenResults, results);
    QCOMPARE(seenStored, stored);
    QCOMPARE(stateNames.value(flow.state()), finalState);
    QCOMPARE(flow.unheardAnswers(), unheard);
    // However the script runs, a session never stores more than maxTrials answers.
    QVERIFY(seenStored.size() <= maxTrials);
    // A refused answer never reaches the store.
    QCOMPARE(storeCalls, int(results.count("Next") + results.count("Completed") + results.count("StoreFailed")));
}

// Uses the default constructor, so the real coin runs. Answering "A" every time, whatever is
// correct, must still end the session after exactly 200 answers.
void TestAbxSessionFlow::eachTrialPlaysModifiedOnExactlyOneButton()
{
    AbxSessionFlow flow;
    flow.start(200);
    for (int trial = 0; trial < 200; ++trial) {
        QVERIFY(flow.trackOfA() != flow.trackOfB());
        QCOMPARE(flow.correctResponse(), QString(flow.trackOfA() == TrackType::Modified ? "A" : "B"));
        flow.answer("A", [](const AbxSessionFlow::Answer&) { return true; });
    }
    QCOMPARE(stateNames.value(flow.state()), QString("Completed"));
}

// Wald-Wolfowitz runs test: a draw that depended on the one before would
// give too few runs (repeats) or too many (alternation).
void TestAbxSessionFlow::realDrawIsNotPredictableFromEarlierDraws()
{
    // With 1000 ones in 2000 draws: mean = 2·1000·1000/2000 + 1 = 1001, and variance = 2e6·(2e6 −
    // 2000)/(4e6·1999) ≈ 499.75. That gives sd ≈ 22.4, so the test passes for about 928 to 1074
    // runs.
    const int draws = 2000;
    AbxSessionFlow flow;
    flow.start(draws);
    QList<bool> aModified;
    for (int i = 0; i < draws; ++i) {
        aModified << (flow.trackOfA() == TrackType::Modified);
        flow.answer("A", [](const AbxSessionFlow::Answer&) { return true; });
    }
    // Held as double because 2·ones·zeros·(2·ones·zeros − n) is near 4e12, far past int range.
    const double ones = aModified.count(true);
    const double zeros = draws - ones;
    // With only one side drawn the variance is zero and z would divide by zero.
    QVERIFY(ones > 0 && zeros > 0);
    // The first draw starts a run, and each change of side starts another.
    int runs = 1;
    for (int i = 1; i < draws; ++i)
        runs += aModified[i] != aModified[i - 1] ? 1 : 0;
    const double n = draws;
    const double mean = 2.0 * ones * zeros / n + 1.0;
    const double variance = 2.0 * ones * zeros * (2.0 * ones * zeros - n) / (n * n * (n - 1.0));
    const double z = (runs - mean) / std::sqrt(variance);
    // Two-sided p < 0.001 would fail; a fair, independent coin passes 999 in 1000.
    QVERIFY2(std::abs(z) < 3.29, qPrintable(QString("%1 runs, expected %2, z = %3").arg(runs).arg(mean).arg(z)));
}

// Runs the slots without a GUI application. The moc include is needed because the Q_OBJECT class
// is declared in this .cpp.
QTEST_GUILESS_MAIN(TestAbxSessionFlow)
#include "tst_abxsessionflow.moc"
