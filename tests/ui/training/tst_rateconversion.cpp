// Files whose rate differs from the server's play at their own pitch and
// duration on the training screen; files at the server's rate play as decoded.
#include "trainingscreendriver.h"

#include "jacktestclient.h"
#include "privatejackserver.h"
#include "temporaryworkingdirectory.h"
#include "testtone.h"
#include "testwav.h"

#include <QPushButton>
#include <QSlider>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <memory>

namespace {
// The engine's JACK client; the recorder connects to its output0 and output1 ports.
const QString engineClient = QStringLiteral("JACK External Client");
constexpr std::size_t periodFrames = 256;
constexpr double leftTone = 1000.0;
constexpr double rightTone = 1500.0;
constexpr float volume = 80 * 0.01f;

// One second of whole cycles, so the loop joins without a step; the right
// channel's impulse at frame 0 marks each start of the loop.
std::vector<std::vector<float>> markedTones(int rate)
{
    // The 0.25 makes the right tone the quiet one, so that only the impulse crosses the 0.4
    // threshold in markers.
    std::vector<std::vector<float>> channels{TestTone::sine(leftTone, rate, rate),
                                             TestTone::sine(rightTone, rate, rate, 0.25)};
    // At volume 0.8 the impulse records as 0.56, above 0.4. The tone under it records as at most
    // 0.2.
    channels[1][0] = 0.7f;
    return channels;
}

// Where the impulse stands out of the quieter tone: the largest sample of
// each loud stretch.
std::vector<std::size_t> markers(const std::vector<float>& samples, std::size_t gap)
{
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::fabs(samples[i]) <= 0.4f)
            continue;
        // Up to 64 samples from the first one over the threshold are searched, and the largest of
        // them is taken as the marker.
        const std::size_t end = std::min(samples.size(), i + 64);
        std::size_t peak = i;
        for (std::size_t j = i; j < end; ++j)
            if (std::fabs(samples[j]) > std::fabs(samples[peak]))
                peak = j;
        found.push_back(peak);
        // The search resumes gap + 1 samples past the peak. The caller passes half a loop, so the
        // rest of one loud stretch is not counted again, while the next marker, a whole loop
        // later, still is.
        i = peak + gap;
    }
    return found;
}

// A sounding period equal to the one before it: on a machine too busy to run
// the engine in that cycle, the recorder took the engine's stale output again.
bool repeatsPredecessor(const std::vector<float>& samples, std::size_t start)
{
    const auto period = samples.begin() + start;
    // The first period has no predecessor to compare with. All-zero periods are excluded because
    // silence repeats on its own.
    return start >= periodFrames && std::equal(period, period + periodFrames, period - periodFrames)
           && std::any_of(period, period + periodFrames, [](float sample) { return sample != 0.0f; });
}

bool engineMissedACycle(const std::vector<float>& samples, std::size_t from, std::size_t to)
{
    // The scan starts at the period boundary at or before from: from = 1000 with 256-frame periods
    // starts at 768. It stops when a whole period no longer fits before to or before the end of
    // the recording.
    for (std::size_t start = from / periodFrames * periodFrames; start + periodFrames <= std::min(to, samples.size());
         start += periodFrames)
        if (repeatsPredecessor(samples, start))
            return true;
    return false;
}
}

class TestRateConversion : public QObject {
    Q_OBJECT

private slots:
    void fileKeepsItsPitchAndDurationAtTheServersRate_data()
    {
        QTest::addColumn<int>("fileRate");
        QTest::addColumn<int>("serverRate");
        QTest::newRow("44100 on 48000") << 44100 << 48000;
        QTest::newRow("48000 on 44100") << 48000 << 44100;
        QTest::newRow("44100 on 44100") << 44100 << 44100;
    }

    void fileKeepsItsPitchAndDurationAtTheServersRate()
    {
        QFETCH(int, fileRate);
        QFETCH(int, serverRate);
        TemporaryWorkingDirectory directory;
        QVERIFY(directory.isValid());
        PrivateJackServer server(int(periodFrames), 2, 2, serverRate);
        QVERIFY2(server.start(), qPrintable(server.log()));
        server.makeDefault();

        TrainingScreenDriver ui;
        QVERIFY(ui.build());
        ui.attachDatabase();
        QTRY_VERIFY(ui.label("Status: Ready"));
        const std::vector<std::vector<float>> file = markedTones(fileRate);
        const QString path = directory.filePath("tones.wav");
        QVERIFY(TestWav::write(path, file, uint32_t(fileRate), TestWav::Encoding::Float32));
        ui.dialogAnswer = {path};
        QTest::mouseClick(ui.button("Import file"), Qt::LeftButton);
        QVERIFY(ui.errors.isEmpty());
        ui.slider(0)->setValue(80);
        QVERIFY(ui.startTraining());

        JackTestClient recorder("rate recorder", 2, 0);
        QVERIFY(recorder.activate());
        QVERIFY(recorder.connectPorts(engineClient + ":output0", recorder.inputPortName(0)));
        QVERIFY(recorder.connectPorts(engineClient + ":output1", recorder.inputPortName(1)));
        recorder.record();
        // The recorder is already taking frames when the file starts, so the first loop start can
        // be captured.
        QVERIFY(recorder.waitForPeriods(2));
        QTest::mouseClick(ui.button("Play Reference"), Qt::LeftButton);

        // Two loop starts with every cycle of the engine between them; a
        // stretch with a missed cycle is passed over for a later one.
        const std::size_t loopFrames = file[0].size() * std::size_t(serverRate) / std::size_t(fileRate);
        std::vector<std::vector<float>> recording;
        std::size_t first = 0;
        std::size_t second = 0;
        // The first wait covers three loops, so two markers with a whole loop between them can
        // appear. Each retry adds one loop, and the test gives up before twelve.
        for (std::size_t wanted = 3 * loopFrames; second == 0; wanted += loopFrames) {
            QVERIFY2(wanted < 12 * loopFrames, "no loop of the file recorded whole");
            QVERIFY(recorder.waitForRecordedFrames(wanted));
            recording = recorder.recordings();
            const std::vector<std::size_t> starts = markers(recording[1], loopFrames / 2);
            for (std::size_t i = 1; i < starts.size() && second == 0; ++i) {
                // A full period must be recorded after the second marker, because the missed-cycle
                // scan runs through the period that starts there.
                if (starts[i] + periodFrames > recording[1].size()
                    || engineMissedACycle(recording[0], starts[i - 1], starts[i] + periodFrames))
                    continue;
                first = starts[i - 1];
                second = starts[i];
            }
        }

        const long long period = static_cast<long long>(second - first);
        // One frame either way allows for rounding in the converted loop length.
        QVERIFY2(std::llabs(period - static_cast<long long>(loopFrames)) <= 1,
                 qPrintable(QString("loop of %1 frames, expected %2").arg(period).arg(loopFrames)));
        const double tones[2] = {leftTone, rightTone};
        for (int channel = 0; channel < 2; ++channel) {
            // Measured over exactly one loop, from marker to marker, at the server's rate.
            const double heard = TestTone::frequency(recording[channel].data() + first, second - first, serverRate);
            // A relative error below 0.0005: at 1000 Hz, less than 0.5 Hz off.
            QVERIFY2(std::fabs(heard / tones[channel] - 1.0) < 0.0005,
                     qPrintable(QString("channel %1 plays %2 Hz for %3 Hz").arg(channel).arg(heard, 0, 'f', 3)
                                    .arg(tones[channel])));
        }

        // Only without conversion must the output equal the file exactly. There, first is where
        // the impulse at frame 0 landed.
        if (fileRate == serverRate) {
            for (int channel = 0; channel < 2; ++channel) {
                std::size_t differing = 0;
                for (std::size_t i = 0; i < file[channel].size(); ++i)
                    differing += recording[channel][first + i] != file[channel][i] * volume;
                QVERIFY2(differing == 0, qPrintable(QString("channel %1: %2 samples differ from the file times the "
                                                            "volume").arg(channel).arg(differing)));
            }
        }
    }
};

QTEST_MAIN(TestRateConversion)
#include "tst_rateconversion.moc"
