// FLAC and MP3 files imported through the training screen's dialog play the
// samples that libsndfile decodes from them, at the volume set; a FLAC file
// holds the samples it was made from to 16 bits.
#include "trainingscreendriver.h"

#include "jacktestclient.h"
#include "missedcycles.h"
#include "privatejackserver.h"
#include "temporaryworkingdirectory.h"
#include "testaudio.h"
#include "testsndfile.h"

#include <QtTest>

#include <cmath>

namespace {
constexpr std::size_t periodFrames = 256;
constexpr int rate = 44100;
// The slider value 80 as a gain factor: 80 * 0.01 gives 0.8, the volume later passed to
// startTrainingOn, so each expected sample is the decoded sample times 0.8.
constexpr float volume = 80 * 0.01f;
}

class TestImportedFormats : public QObject {
    Q_OBJECT

private slots:
    void playsWhatLibsndfileDecodes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<TestSndFile::Format>("format");
        QTest::addColumn<double>("tolerance"); // from the samples it was made from; negative: not compared
        // A 16-bit FLAC may differ from the made samples by at most one and a half 16-bit steps.
        QTest::newRow("FLAC") << "noise.flac" << TestSndFile::Format::Flac16 << 1.5 / 32767;
        // A negative tolerance skips the comparison with the made samples; playback is still
        // checked against libsndfile's decoding.
        QTest::newRow("MP3") << "noise.mp3" << TestSndFile::Format::Mp3 << -1.0;
    }

    void playsWhatLibsndfileDecodes()
    {
        QFETCH(QString, name);
        QFETCH(TestSndFile::Format, format);
        QFETCH(double, tolerance);
        TemporaryWorkingDirectory directory;
        QVERIFY(directory.isValid());
        PrivateJackServer server(int(periodFrames), 2, 2, rate);
        QVERIFY2(server.start(), qPrintable(server.log()));
        // Made the default before the screen and the recorder below are created.
        server.makeDefault();

        // Noise: no two stretches alike, so a match pins the frame.
        const std::vector<std::vector<float>> made{TestAudio::noise(rate, 3), TestAudio::noise(rate, 4)};
        const QString path = directory.filePath(name);
        QVERIFY(TestSndFile::write(path, made, rate, format));
        const TestSndFile::Decoded decoded = TestSndFile::read(path);
        QCOMPARE(decoded.sampleRate, rate);
        QCOMPARE(decoded.channels.size(), std::size_t(2));
        const std::size_t frames = decoded.channels[0].size();
        // When the tolerance is negative the loop does not run, and the decoded length is not
        // checked against the made length.
        for (std::size_t k = 0; k < 2 && tolerance >= 0; ++k) {
            QCOMPARE(frames, made[k].size());
            for (std::size_t i = 0; i < frames; ++i)
                QVERIFY2(std::fabs(decoded.channels[k][i] - made[k][i]) <= tolerance, qPrintable(QString::number(i)));
        }

        TrainingScreenDriver ui;
        QVERIFY(ui.build());
        ui.attachDatabase();
        QTRY_VERIFY(ui.label("Status: Ready"));
        QVERIFY2(ui.startTrainingOn(path, 80), qPrintable(ui.errors.join('\n')));
        QCOMPARE(ui.listedFiles(), QStringList{name});
        JackTestClient recorder("format recorder", 2, 0);
        QVERIFY(ui.pressRecorded(recorder, "Play Reference"));

        // The reference the engine should play: libsndfile's samples, not the made ones, scaled by
        // the volume.
        std::vector<float> expected[2];
        for (std::size_t k = 0; k < 2; ++k) {
            for (float sample : decoded.channels[k])
                expected[k].push_back(sample * volume);
        }
        // One whole pass of the loop, with every cycle of the engine in it.
        std::vector<std::vector<float>> recording;
        long long start = -1;
        // The first wait asks for two file lengths, and each try asks for one more. With frames =
        // 1000 it waits for 2000, 3000 and so on, giving up before 12000. start stays -1 until a
        // pass is found with no missed cycle.
        for (std::size_t from = 0, wanted = 2 * frames; start < 0; wanted += frames) {
            QVERIFY2(wanted < 12 * frames, "no pass of the file recorded whole");
            QVERIFY(recorder.waitForRecordedFrames(wanted));
            recording = recorder.recordings();
            const long long found = TestAudio::find(recording[0], expected[0], periodFrames, from);
            // A match whose pass runs past the recording so far is searched again from the same
            // place once more frames are in.
            if (found < 0 || std::size_t(found) + frames > recording[0].size())
                continue;
            // The next search begins after this pass, so a pass spoiled by a missed cycle is not
            // found again.
            from = std::size_t(found) + frames;
            if (!engineMissedACycle(recording[0], std::size_t(found), from, periodFrames))
                start = found;
        }
        for (std::size_t k = 0; k < 2; ++k) {
            std::size_t differing = 0;
            for (std::size_t i = 0; i < frames; ++i)
                differing += recording[k][std::size_t(start) + i] != expected[k][i];
            QVERIFY2(differing == 0, qPrintable(QString("channel %1: %2 samples differ from libsndfile's decoding "
                                                        "times the volume").arg(k).arg(differing)));
        }
    }
};

QTEST_MAIN(TestImportedFormats)
#include "tst_importedformats.moc"
