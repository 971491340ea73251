/*
 * Tests LoudnessAnalyser. A request either answers at once, from a cached result or with a
 * non-measurable one for null audio, or it returns empty and starts a background measurement whose
 * answer later comes through the measured signal. Each test builds stereo pink noise and issues
 * requests. It waits with QSignalSpy or settle, then compares each answer with
 * LoudnessComparison::measure run directly on the same frames and filter. The cases are cache
 * reuse, a pending request replaced by a newer one, a repeated pending request, freed audio, null
 * audio, and destruction while measuring.
 */
#include "audio/loading/loudnessanalyser.h"

#include "testsignals.h"

#include <QSignalSpy>
#include <QDeadlineTimer>
#include <QtTest>

#include <memory>

namespace {

// Rate given both to PlayableAudio and to the direct measure call; 5 seconds of audio is 240000
// frames.
const int rate = 48000;
// Two filters that differ in type, frequency and gain, so a test can tell which request an answer
// belongs to.
const LoudnessComparison::Filter boost{FilterType::HighShelf, 3000.0, 6.0};
const LoudnessComparison::Filter cut{FilterType::LowShelf, 200.0, -6.0};

// Two channels seeded seed and seed + 1 so they differ; each test passes its own seed so its file
// differs from the others.
SharedAudio pinkAudio(std::size_t seconds, std::uint32_t seed)
{
    const std::size_t frames = rate * seconds;
    return std::make_shared<const PlayableAudio>(
        std::vector<std::vector<float>>{TestSignals::pinkNoise(frames, seed, -23.0),
                                        TestSignals::pinkNoise(frames, seed + 1, -23.0)},
        rate);
}

// Reference answer: the static measurement over the whole file with the same filter, which the
// analyser's answer must equal exactly.
LoudnessComparison expected(const SharedAudio& audio, const LoudnessComparison::Filter& filter)
{
    return LoudnessComparison::measure(audio->channels(), rate, 0, audio->frameCount(), filter);
}

// Lets the awaited measurement end and its answer arrive, and a little more
// time for an answer that should not come.
bool settle(const LoudnessAnalyser& analyser)
{
    // The 30 second cap stops a measurement that never ends from hanging the test; settle then
    // returns false.
    QDeadlineTimer deadline(30000);
    while (analyser.isMeasuring() && !deadline.hasExpired())
        QTest::qWait(10);
    // This extra wait gives a stray second emission time to reach the spy before the tests check
    // its count.
    QTest::qWait(100);
    return !analyser.isMeasuring();
}

// First argument of the index-th captured measured emission, converted back from QVariant.
LoudnessComparison answer(const QSignalSpy& spy, int index)
{
    return spy.at(index).at(0).value<LoudnessComparison>();
}

} // namespace

class TestLoudnessAnalyser : public QObject {
    Q_OBJECT

private slots:
    void measuresOnceThenAnswersAtOnce()
    {
        LoudnessAnalyser analyser;
        QSignalSpy spy(&analyser, &LoudnessAnalyser::measured);
        const SharedAudio audio = pinkAudio(5, 1);

        // An empty result means nothing was cached, so a measurement starts and isMeasuring is
        // already true.
        QVERIFY(!analyser.request(audio, 0, audio->frameCount(), boost));
        QVERIFY(analyser.isMeasuring());
        QVERIFY(spy.wait());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(answer(spy, 0), expected(audio, boost));
        QVERIFY(!analyser.isMeasuring());

        // Same audio, range and filter are now answered synchronously from what was measured;
        // settle and the count of 1 show no signal follows.
        const auto again = analyser.request(audio, 0, audio->frameCount(), boost);
        QVERIFY(again);
        QCOMPARE(*again, expected(audio, boost));
        QVERIFY(!analyser.isMeasuring());
        QVERIFY(settle(analyser));
        QCOMPARE(spy.count(), 1);
    }

    // A new filter on known frames reuses their reference loudness; other
    // frames of the same file do not.
    void laterRequestsOnTheSameFileMeasureRight()
    {
        LoudnessAnalyser analyser;
        QSignalSpy spy(&analyser, &LoudnessAnalyser::measured);
        const SharedAudio audio = pinkAudio(5, 6);
        const std::size_t frames = audio->frameCount();

        QVERIFY(!analyser.request(audio, 0, frames, boost));
        QVERIFY(spy.wait());
        QVERIFY(!analyser.request(audio, 0, frames, cut));
        QVERIFY(spy.wait());
        QCOMPARE(answer(spy, 1), expected(audio, cut));
        // Half the frames is a different range, so the request returns empty and measures again
        // over frames 0 to frames / 2.
        QVERIFY(!analyser.request(audio, 0, frames / 2, cut));
        QVERIFY(spy.wait());
        QCOMPARE(answer(spy, 2), LoudnessComparison::measure(audio->channels(), rate, 0, frames / 2, cut));
    }

    void onlyTheNewestRequestIsAnswered()
    {
        LoudnessAnalyser analyser;
        QSignalSpy spy(&analyser, &LoudnessAnalyser::measured);
        const SharedAudio audio = pinkAudio(5, 2);

        QVERIFY(!analyser.request(audio, 0, audio->frameCount(), boost));
        // This request arrives while boost is still pending; only one answer comes, and it is the
        // cut one.
        QVERIFY(!analyser.request(audio, 0, audio->frameCount(), cut));
        QVERIFY(settle(analyser));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(answer(spy, 0), expected(audio, cut));
    }

    void repeatingAPendingRequestAnswersOnce()
    {
        LoudnessAnalyser analyser;
        QSignalSpy spy(&analyser, &LoudnessAnalyser::measured);
        const SharedAudio audio = pinkAudio(5, 3);

        // A range starting one second in, so a nonzero start must reach the measurement unchanged.
        QVERIFY(!analyser.request(audio, rate, 4 * rate, boost));
        // An identical request while the first is pending still returns empty, yet yields no
        // second emission.
        QVERIFY(!analyser.request(audio, rate, 4 * rate, boost));
        QVERIFY(settle(analyser));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(answer(spy, 0), LoudnessComparison::measure(audio->channels(), rate, rate, 4 * rate, boost));
    }

    // A new file at the address of a freed one is measured, not taken for it.
    void forgetsFreedAudio()
    {
        LoudnessAnalyser analyser;
        QSignalSpy spy(&analyser, &LoudnessAnalyser::measured);
        SharedAudio first = pinkAudio(3, 4);
        const std::size_t frames = first->frameCount();
        QVERIFY(!analyser.request(first, 0, frames, boost));
        QVERIFY(spy.wait());

        // Releasing the only owner frees the audio, so the next allocation may land at the same
        // address.
        first.reset();
        // A mono sine with the same frame count, so only the content and channel count differ from
        // the freed file.
        const SharedAudio second = std::make_shared<const PlayableAudio>(
            std::vector<std::vector<float>>{TestSignals::sine(frames, rate, 1000.0, -30.0)}, rate);
        QVERIFY(!analyser.request(second, 0, frames, boost));
        QVERIFY(spy.wait());
        QCOMPARE(answer(spy, 1), expected(second, boost));
    }

    void nullAudioIsNotMeasurable()
    {
        LoudnessAnalyser analyser;
        // Null audio is answered synchronously with a non-measurable result, and no measurement
        // starts.
        const auto comparison = analyser.request(nullptr, 0, rate, boost);
        QVERIFY(comparison);
        QVERIFY(!comparison->isMeasurable());
        QVERIFY(!analyser.isMeasuring());
    }

    // The measurement keeps the audio until it ends and then lets it go; the
    // answer goes nowhere.
    void destroyedWhileMeasuring()
    {
        // 60 seconds, so the measurement is still running when the analyser is destroyed.
        SharedAudio audio = pinkAudio(60, 5);
        // The weak pointer observes without owning, so expired() shows whether anything still
        // holds the audio.
        const std::weak_ptr<const PlayableAudio> watched = audio;
        auto analyser = std::make_unique<LoudnessAnalyser>();
        QVERIFY(!analyser->request(audio, 0, audio->frameCount(), boost));
        // From here on, only the running measurement holds the audio.
        audio.reset();
        analyser.reset(); // waits for the measurement that runs
        // Expired only if the measurement released the audio by the time the destructor returned.
        QVERIFY(watched.expired());
    }
};

QTEST_GUILESS_MAIN(TestLoudnessAnalyser)
#include "tst_loudnessanalyser.moc"
