// The training screen with a real engine on a private dummy JACK server:
// starting and stopping, the start while the engine connects, what is
// refused during a session, what the engine plays, losing the server, and
// closing the screen mid-session.
#include "trainingscreendriver.h"

#include "audio/engine/jackworker.h"
#include "audiofile/audiofile.h"
#include "db/audiofilelist.h"
#include "db/databasemanager.h"
#include "dsp/loudnessmeter.h"
#include "dsp/shelffilter.h"
#include "jacktestclient.h"
#include "privatejackserver.h"
#include "testaudio.h"
#include "testsignals.h"
#include "testwav.h"
#include "ui/training/customcombobox.h"
#include "ui/training/trainingwindow.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSlider>
#include <QTimer>
#include <QtTest>
#include <jack/jack.h>
#include <cmath>
#include <memory>

namespace {
const QString engineClient = QStringLiteral("JACK External Client");

// Whether the engine's JACK client is on the default server.
bool engineClientPresent()
{
    jack_client_t* probe = jack_client_open("training probe", JackNoStartServer, nullptr);
    if (!probe)
        return false;
    const QByteArray pattern = "^" + engineClient.toUtf8() + ":";
    const char** ports = jack_get_ports(probe, pattern.constData(), nullptr, 0);
    const bool present = ports && ports[0];
    jack_free(ports);
    jack_client_close(probe);
    return present;
}

// First index from which `recording` follows `expected` within `tolerance`
// for at least `frames` samples; -1 if nowhere.
long long findWithin(const std::vector<float>& recording, const std::vector<float>& expected,
                     std::size_t frames, float tolerance)
{
    frames = std::min(frames, expected.size());
    for (std::size_t start = 0; start + frames <= recording.size(); ++start) {
        std::size_t i = 0;
        while (i < frames && std::fabs(recording[start + i] - expected[i]) <= tolerance)
            ++i;
        if (i == frames)
            return static_cast<long long>(start);
    }
    return -1;
}

float largestDifference(const std::vector<float>& recording, std::size_t offset, const std::vector<float>& expected)
{
    float largest = 0.0f;
    for (std::size_t i = 0; i < expected.size(); ++i)
        largest = std::max(largest, std::fabs(recording[offset + i] - expected[i]));
    return largest;
}
}

class TestTrainingSession : public QObject {
    Q_OBJECT

    // A server of this test's own: other tests running at the same time
    // open engines of the same client name on the shared one.
    PrivateJackServer sessionServer;
    std::unique_ptr<TrainingScreenDriver> ui;

    bool startSession() { return ui->startTraining(); }

    QString importWav(const QString& name, const std::vector<std::vector<float>>& channels)
    {
        const QString path = QFileInfo(name).absoluteFilePath();
        if (!TestWav::write(path, channels))
            return {};
        ui->dialogAnswer = {path};
        QTest::mouseClick(ui->button("Import file"), Qt::LeftButton);
        return path;
    }

    // Integrated loudness of what the engine plays after the button, over
    // two whole loops of the file, recorded from the server.
    std::optional<double> recordedLoudness(const QString& buttonText, std::size_t fileFrames)
    {
        QTest::mouseClick(ui->button(buttonText), Qt::LeftButton);
        JackTestClient recorder("loudness recorder", 2, 0);
        if (!recorder.activate() || !recorder.connectPorts(engineClient + ":output0", recorder.inputPortName(0))
            || !recorder.connectPorts(engineClient + ":output1", recorder.inputPortName(1)))
            return std::nullopt;
        recorder.record();
        if (!recorder.waitForRecordedFrames(2 * fileFrames, 20000))
            return std::nullopt;
        const std::vector<float> left = recorder.recording(0);
        const std::vector<float> right = recorder.recording(1);
        return LoudnessMeter::measure({left.data(), right.data()}, 44100, 0, 2 * fileFrames);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(sessionServer.start(), qPrintable(sessionServer.log()));
        sessionServer.makeDefault();
    }

    void init()
    {
        ui = std::make_unique<TrainingScreenDriver>();
        QVERIFY(ui->build());
        ui->attachDatabase();
        QTRY_VERIFY(ui->label("Status: Ready"));
    }

    void cleanup()
    {
        // A test that failed while the server did not answer: the screen's
        // engine would wait for it for good.
        sessionServer.resume();
        ui.reset();
        QTRY_VERIFY(!engineClientPresent());
    }

    void startAndStopToggleTheSession()
    {
        QSignalSpy states(ui->screen.get(), &TrainingWindow::didChangeTrainingSessionState);
        auto* cpuTimer = ui->screen->findChild<QTimer*>();
        const QRegularExpression cpuText("^CPU Load: \\d+\\.\\d\\d %$");

        QVERIFY(startSession());
        QVERIFY(ui->errors.isEmpty());
        QVERIFY(engineClientPresent());
        QVERIFY(ui->label("Status: Running"));
        QVERIFY(!ui->sourceCombo()->isEnabled());
        QCOMPARE(ui->sourceCombo()->toolTip(), "Please stop the training session to change audio source.");
        QCOMPARE(states.count(), 1);
        QCOMPARE(states.at(0).at(0).value<SessionType>(), SessionType::Started);
        QVERIFY2(ui->labelStartingWith("CPU Load: ")->text().contains(cpuText),
                 qPrintable(ui->labelStartingWith("CPU Load: ")->text()));
        QVERIFY(cpuTimer->isActive());
        QCOMPARE(cpuTimer->interval(), 1000);
        QTest::qWait(1100);
        QVERIFY(ui->labelStartingWith("CPU Load: ")->text().contains(cpuText));

        QTest::mouseClick(ui->button("Stop Training"), Qt::LeftButton);
        QVERIFY(ui->button("Start Training"));
        QVERIFY(!engineClientPresent());
        QVERIFY(ui->label("Status: Stopped"));
        QVERIFY(ui->sourceCombo()->isEnabled());
        QCOMPARE(ui->sourceCombo()->toolTip(), QString());
        QCOMPARE(states.count(), 2);
        QCOMPARE(states.at(1).at(0).value<SessionType>(), SessionType::Stopped);
        QVERIFY(ui->label("CPU Load: N/A"));
        QVERIFY(!cpuTimer->isActive());

        // A second session starts like the first.
        QVERIFY(startSession());
        QCOMPARE(states.count(), 3);
    }

    // While the engine connects (to a server that does not answer yet) the
    // status says so and the session has not started; the newest play press
    // and a volume given meanwhile count once it runs.
    void connectingSaysSoAndAPressPlaysOnceRunning()
    {
        constexpr std::size_t fileFrames = 22050;
        const QString path = importWav("noise.wav", {TestAudio::noise(fileFrames, 7), TestAudio::noise(fileFrames, 8)});
        QSignalSpy states(ui->screen.get(), &TrainingWindow::didChangeTrainingSessionState);
        const JackWorker& worker = ui->screen->audioWorker();

        sessionServer.pause();
        QTest::mouseClick(ui->button("Start Training"), Qt::LeftButton);
        QTest::qWait(200);
        QVERIFY(ui->label("Status: Connecting…"));
        QVERIFY(ui->button("Stop Training"));
        QVERIFY(!ui->sourceCombo()->isEnabled());
        QCOMPARE(states.count(), 0);
        QTest::mouseClick(ui->button("Play Reference"), Qt::LeftButton);
        QTest::mouseClick(ui->button("Play Modified"), Qt::LeftButton);
        ui->slider(0)->setValue(80);
        QVERIFY(worker.isConnecting());

        sessionServer.resume();
        QTRY_VERIFY_WITH_TIMEOUT(ui->label("Status: Running"), 10000);
        QCOMPARE(states.count(), 1);
        QCOMPARE(states.at(0).at(0).value<SessionType>(), SessionType::Started);
        QTRY_COMPARE(worker.playbackSampleRate(), 44100);

        JackTestClient recorder("training recorder", 1, 0);
        QVERIFY(recorder.activate());
        QVERIFY(recorder.connectPorts(engineClient + ":output0", recorder.inputPortName(0)));
        recorder.record();
        QVERIFY(recorder.waitForRecordedFrames(2 * fileFrames));
        // The file through the sliders' shelf at volume 80, looped with the
        // filter running on: found from wherever the recording came in.
        AudioFile<float> file;
        QVERIFY(file.load(path.toStdString()));
        ShelfFilter shelf(44100.0, 10000.0, 12.0, FilterType::HighShelf);
        std::vector<float> expected;
        for (int loop = 0; loop < 20; ++loop) {
            for (const float sample : file.samples[0])
                expected.push_back(shelf.process_sample(sample) * (80 * 0.01f));
        }
        const std::vector<float> recording = recorder.recording(0);
        const std::vector<float> heard(recording.end() - fileFrames, recording.end());
        QVERIFY2(findWithin(expected, heard, fileFrames, 1e-5f) >= 0, "the engine does not play the modified file at the volume given while it connected");
    }

    // A stop while the engine connects ends the start: nothing runs later,
    // no error, and the next start works.
    void stopWhileConnectingLeavesNothing()
    {
        QSignalSpy states(ui->screen.get(), &TrainingWindow::didChangeTrainingSessionState);
        sessionServer.pause();
        QTest::mouseClick(ui->button("Start Training"), Qt::LeftButton);
        QVERIFY(ui->label("Status: Connecting…"));
        QTest::mouseClick(ui->button("Stop Training"), Qt::LeftButton);
        QVERIFY(ui->label("Status: Stopped"));
        QVERIFY(ui->button("Start Training"));
        QVERIFY(ui->sourceCombo()->isEnabled());
        QCOMPARE(ui->sourceCombo()->toolTip(), QString());

        sessionServer.resume();
        QTest::qWait(500);
        QVERIFY(ui->label("Status: Stopped"));
        QVERIFY(ui->button("Start Training"));
        QCOMPARE(states.count(), 0);
        QVERIFY(ui->errors.isEmpty());
        QTRY_VERIFY(!engineClientPresent());

        QVERIFY(startSession());
        QCOMPARE(states.count(), 1);
    }

    void fileChangesAreRefusedDuringASession_data()
    {
        QTest::addColumn<QString>("buttonText");
        QTest::addColumn<QString>("message");
        QTest::newRow("import") << "Import file" << "Please stop the training session to import more files";
        QTest::newRow("clear") << "Clear files" << "Please stop the training session to clear the imported files.";
    }

    void fileChangesAreRefusedDuringASession()
    {
        QFETCH(QString, buttonText);
        QFETCH(QString, message);
        const QString path = importWav("kept.wav", {std::vector<float>(100, 0.1f), std::vector<float>(100, 0.1f)});
        QCOMPARE(ui->listedFiles(), QStringList{"kept.wav"});
        QVERIFY(startSession());

        ui->dialogAnswer = {QFileInfo("other.wav").absoluteFilePath()};
        QTest::mouseClick(ui->button(buttonText), Qt::LeftButton);

        QCOMPARE(ui->errors, QStringList{message});
        QCOMPARE(ui->dialogCalls.size(), 1);
        QCOMPARE(AudioFileList(*ui->database).all().size(), 1);
        QCOMPARE(AudioFileList(*ui->database).all().first().path, path);
        QCOMPARE(ui->listedFiles(), QStringList{"kept.wav"});
        QVERIFY(ui->button("Stop Training"));
    }

    // Settings chosen while stopped reach the new engine, and the play
    // buttons restart the file: what comes out is the file, through the
    // slider's filter for "Play Modified", times the volume.
    void playedSignalIsTheFileThroughTheSliderSettings_data()
    {
        QTest::addColumn<QString>("buttonText");
        QTest::addColumn<bool>("filtered");
        QTest::newRow("modified") << "Play Modified" << true;
        QTest::newRow("reference") << "Play Reference" << false;
    }

    void playedSignalIsTheFileThroughTheSliderSettings()
    {
        QFETCH(QString, buttonText);
        QFETCH(bool, filtered);
        constexpr std::size_t fileFrames = 22050;
        const QString path = importWav("noise.wav", {TestAudio::noise(fileFrames, 7), TestAudio::noise(fileFrames, 8)});
        QVERIFY(ui->errors.isEmpty());

        QVERIFY(TrainingScreenDriver::choose(ui->filterCombo(), 1));
        ui->slider(0)->setValue(80);
        ui->slider(1)->setValue(-9);
        ui->slider(2)->setValue(3000);
        QVERIFY(startSession());

        JackTestClient recorder("training recorder", 2, 0);
        QVERIFY(recorder.activate());
        QVERIFY(recorder.connectPorts(engineClient + ":output0", recorder.inputPortName(0)));
        QVERIFY(recorder.connectPorts(engineClient + ":output1", recorder.inputPortName(1)));
        recorder.record();
        QVERIFY(recorder.waitForPeriods(2));
        QTest::mouseClick(ui->button(buttonText), Qt::LeftButton);
        QVERIFY(recorder.waitForRecordedFrames(3 * fileFrames));

        AudioFile<float> file;
        QVERIFY(file.load(path.toStdString()));
        const float volume = 80 * 0.01f;
        // Each channel through a filter of its own.
        std::vector<float> expected[2];
        for (int channel = 0; channel < 2; ++channel) {
            ShelfFilter shelf(44100.0, 3000.0, -9.0, FilterType::LowShelf);
            for (const float sample : file.samples[channel])
                expected[channel].push_back((filtered ? shelf.process_sample(sample) : sample) * volume);
        }
        for (int channel = 0; channel < 2; ++channel) {
            const std::vector<float> recording = recorder.recording(channel);
            const long long start = findWithin(recording, expected[channel], 256, 1e-6f);
            QVERIFY2(start >= 0, qPrintable(QString("channel %1 never plays the expected signal").arg(channel)));
            QVERIFY(std::size_t(start) + expected[channel].size() <= recording.size());
            const float difference = largestDifference(recording, start, expected[channel]);
            QVERIFY2(difference < 1e-5f, qPrintable(QString("channel %1 differs by %2").arg(channel).arg(difference)));
            // Nothing but the new file before it: silence from the fresh engine.
            QCOMPARE(TestAudio::firstNonZero(recording), start);
        }
    }

    // With "Keep position when switching" the other track continues at the
    // frame playing; without it, it starts again at the range's start.
    void switchingKeepsThePositionWhenAsked_data()
    {
        QTest::addColumn<bool>("keep");
        QTest::newRow("keep") << true;
        QTest::newRow("restart") << false;
    }

    void switchingKeepsThePositionWhenAsked()
    {
        QFETCH(bool, keep);
        constexpr std::size_t second = 44100;
        importWav("long.wav", {TestAudio::noise(20 * second, 3), TestAudio::noise(20 * second, 4)});
        auto* keepBox = ui->page->findChild<QCheckBox*>("keepPositionCheckBox");
        QVERIFY(keepBox);
        QVERIFY(!keepBox->isChecked());
        keepBox->setChecked(keep);
        QVERIFY(startSession());
        const JackWorker& worker = ui->screen->audioWorker();

        QTest::mouseClick(ui->button("Play Reference"), Qt::LeftButton);
        QTRY_VERIFY(worker.playbackPosition() >= second);
        const std::size_t before = worker.playbackPosition();
        QTest::mouseClick(ui->button("Play Modified"), Qt::LeftButton);
        // Watched until playback is half a second past the switch: a restart
        // shows on the way as a position before it.
        std::size_t lowest = before;
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     const std::size_t now = worker.playbackPosition();
                                     lowest = std::min(lowest, now);
                                     return now >= before + second / 2;
                                 }()),
                                 20000);
        QCOMPARE(lowest >= before, keep);
        QVERIFY(ui->labelStartingWith("Position: ")->text() != "Position: --:--.-");
    }

    // The range fields cover a new file; a range set there is where the
    // engine loops.
    void loopRangeFollowsTheFileAndReachesTheEngine()
    {
        constexpr std::size_t second = 44100;
        importWav("loop.wav", {TestAudio::noise(3 * second, 5), TestAudio::noise(3 * second, 6)});
        auto* startBox = ui->page->findChild<QDoubleSpinBox*>("loopStartSpinBox");
        auto* endBox = ui->page->findChild<QDoubleSpinBox*>("loopEndSpinBox");
        QVERIFY(startBox && endBox);
        QTRY_COMPARE(endBox->maximum(), 3.0);
        QCOMPARE(endBox->value(), 3.0);
        QCOMPARE(startBox->value(), 0.0);
        startBox->setValue(1.0);
        endBox->setValue(1.5);
        QVERIFY(startSession());
        const JackWorker& worker = ui->screen->audioWorker();

        QTest::mouseClick(ui->button("Play Reference"), Qt::LeftButton);
        QTRY_VERIFY(worker.playbackPosition() > second);
        // Every position seen until playback has wrapped lies in the range.
        std::size_t previous = worker.playbackPosition();
        std::size_t outside = 0;
        bool wrapped = false;
        const auto watch = [&] {
            const std::size_t now = worker.playbackPosition();
            if (now < second || now > second * 3 / 2)
                outside = now;
            wrapped = wrapped || now < previous;
            previous = now;
            return wrapped;
        };
        QTRY_VERIFY_WITH_TIMEOUT(watch(), 20000);
        QCOMPARE(outside, std::size_t(0));
    }

    // "Match loudness" hands the worker the measured gain that levels the
    // modified signal with the reference; unchecked, none.
    void matchLoudnessAppliesTheMeasuredGain()
    {
        importWav("match.wav", {TestAudio::noise(44100, 9), TestAudio::noise(44100, 10)});
        const JackWorker& worker = ui->screen->audioWorker();
        QTRY_VERIFY(ui->labelStartingWith("Modified is "));
        QCOMPARE(worker.modifiedGainDb(), 0.0);
        // The default shelf lifts the highs by 12 dB: louder.
        const QRegularExpression louder("^Modified is \\+([0-9.]+) LU louder than reference$");
        const QRegularExpressionMatch match = louder.match(ui->labelStartingWith("Modified is ")->text());
        QVERIFY2(match.hasMatch(), qPrintable(ui->labelStartingWith("Modified is ")->text()));

        auto* matchBox = ui->page->findChild<QCheckBox*>("matchLoudnessCheckBox");
        QVERIFY(matchBox);
        QVERIFY(!matchBox->isChecked());
        matchBox->setChecked(true);
        QVERIFY(std::abs(worker.modifiedGainDb() + match.captured(1).toDouble()) <= 0.051);
        QVERIFY(startSession());
        QTRY_VERIFY(worker.modifiedGainDb() < 0.0);

        matchBox->setChecked(false);
        QCOMPARE(worker.modifiedGainDb(), 0.0);
    }

    // The shown difference is what the listener hears, and matching removes
    // it: both measured on the recorded outputs.
    void recordedLoudnessFollowsTheShownDifference()
    {
        constexpr std::size_t fileFrames = 3 * 44100;
        importWav("pink.wav", {TestSignals::pinkNoise(fileFrames, 21, -20.0),
                               TestSignals::pinkNoise(fileFrames, 22, -20.0)});
        ui->slider(1)->setValue(6);
        ui->slider(2)->setValue(2000);
        const QRegularExpression louder("^Modified is \\+([0-9.]+) LU louder than reference$");
        QTRY_VERIFY(ui->labelStartingWith("Modified is ")
                    && louder.match(ui->labelStartingWith("Modified is ")->text()).hasMatch());
        const double shown = louder.match(ui->labelStartingWith("Modified is ")->text()).captured(1).toDouble();
        QVERIFY(startSession());

        const std::optional<double> reference = recordedLoudness("Play Reference", fileFrames);
        const std::optional<double> modified = recordedLoudness("Play Modified", fileFrames);
        QVERIFY(reference && modified);
        QVERIFY2(std::abs(*modified - *reference - shown) <= 0.2,
                 qPrintable(QString("recorded %1 LU, shown %2 LU").arg(*modified - *reference).arg(shown)));

        auto* matchBox = ui->page->findChild<QCheckBox*>("matchLoudnessCheckBox");
        QVERIFY(matchBox);
        matchBox->setChecked(true);
        const std::optional<double> matched = recordedLoudness("Play Modified", fileFrames);
        QVERIFY(matched);
        qInfo("shown %.2f LU; recorded reference %.2f, modified %.2f, matched %.2f LUFS", shown, *reference,
              *modified, *matched);
        QVERIFY2(std::abs(*matched - *reference) < 0.1,
                 qPrintable(QString("matched output differs by %1 LU").arg(*matched - *reference)));
    }

    void closingDuringASessionEndsItCleanly_data()
    {
        QTest::addColumn<bool>("connecting");
        QTest::newRow("running") << false;
        QTest::newRow("connecting") << true;
    }
    void closingDuringASessionEndsItCleanly()
    {
        QFETCH(bool, connecting);
        QTest::failOnWarning(QRegularExpression("QThread.*[Dd]estroyed"));
        importWav("closing.wav", {TestAudio::noise(4410, 1), TestAudio::noise(4410, 2)});
        if (connecting) {
            QTest::mouseClick(ui->button("Start Training"), Qt::LeftButton);
            QTest::mouseClick(ui->button("Play Modified"), Qt::LeftButton);
            QVERIFY(ui->screen->audioWorker().isConnecting());
        } else {
            QVERIFY(startSession());
            QTest::mouseClick(ui->button("Play Modified"), Qt::LeftButton);
            QVERIFY(engineClientPresent());
            QTest::qWait(50);
        }

        ui.reset();
        QVERIFY(!engineClientPresent());
    }

    // While a session runs the graph draws the engine's filter at the
    // server's rate, and at 44100 Hz without one; its half gain stays at
    // the slider's frequency either way.
    void graphUsesTheServersRateWhileASessionRuns()
    {
        ui.reset();
        QTRY_VERIFY(!engineClientPresent());
        const auto gainNear = [](const QList<QPointF>& curve, double hz) {
            QPointF nearest = curve.first();
            for (const QPointF& point : curve)
                if (std::abs(point.x() - hz) < std::abs(nearest.x() - hz))
                    nearest = point;
            return nearest.y();
        };
        {
            PrivateJackServer server48k(256, 2, 2, 48000);
            QVERIFY2(server48k.start(), qPrintable(server48k.log()));
            server48k.makeDefault();
            ui = std::make_unique<TrainingScreenDriver>();
            QVERIFY(ui->build());
            QTRY_VERIFY(ui->label("Status: Ready"));
            QVERIFY(std::abs(ui->plottedCurve().last().x() - 22050.0) < 1e-6);

            QVERIFY(startSession());
            QList<QPointF> curve = ui->plottedCurve();
            QVERIFY(std::abs(curve.last().x() - 24000.0) < 1e-6);
            QVERIFY(std::abs(gainNear(curve, 10000.0) - 6.0) < 0.1);

            QTest::mouseClick(ui->button("Stop Training"), Qt::LeftButton);
            curve = ui->plottedCurve();
            QVERIFY(std::abs(curve.last().x() - 22050.0) < 1e-6);
            QVERIFY(std::abs(gainNear(curve, 10000.0) - 6.0) < 0.1);
            ui.reset();
        }
    }

    // Last: it leaves this process's libjack having lost a server.
    void losingTheServerReturnsToStopped()
    {
        ui.reset();
        PrivateJackServer server;
        QVERIFY2(server.start(), qPrintable(server.log()));
        server.makeDefault();
        ui = std::make_unique<TrainingScreenDriver>();
        QVERIFY(ui->build());
        QSignalSpy states(ui->screen.get(), &TrainingWindow::didChangeTrainingSessionState);
        auto* cpuTimer = ui->screen->findChild<QTimer*>();
        QVERIFY(startSession());

        server.kill();

        QTRY_COMPARE_WITH_TIMEOUT(states.count(), 2, 10000);
        QCOMPARE(states.at(1).at(0).value<SessionType>(), SessionType::Stopped);
        QVERIFY(ui->button("Start Training"));
        QVERIFY(ui->label("Status: Stopped"));
        QVERIFY(ui->sourceCombo()->isEnabled());
        QCOMPARE(ui->sourceCombo()->toolTip(), QString());
        QVERIFY(ui->label("CPU Load: N/A"));
        QVERIFY(!cpuTimer->isActive());
        QVERIFY(ui->errors.isEmpty());

        // Without a server a start fails as such; with it back, it runs.
        QVERIFY(!startSession());
        QCOMPARE(ui->errors.size(), 1);
        QCOMPARE(states.count(), 2);
        QVERIFY2(server.start(), qPrintable(server.log()));
        QVERIFY(startSession());
        QCOMPARE(states.count(), 3);
        ui.reset();
    }
};

QTEST_MAIN(TestTrainingSession)
#include "tst_trainingsession.moc"
