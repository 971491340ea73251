// The longest time the GUI thread's event loop stands still between
// confirming "Start Session" on the test screen and the moment the first
// trial can be played (the session runs and its file is ready at the
// server's rate), for generated stereo 16-bit 44.1 kHz WAVs of 5 and 60
// minutes, on a private dummy JACK server that it starts itself. A 1 ms
// timer on the GUI thread notes the largest interval between its ticks.
//
// Beside it, timed alone on the GUI thread: opening and activating the
// engine's JACK client, and closing it; a start that does them on the GUI
// thread stalls at least that long.
//
// Uses only what the test screen offered before its engine connected off
// the GUI thread, so the same source builds against older trees
// (bench/compare_sessionstart.sh runs an older commit and this tree side
// by side).
//
//   bench_sessionstart [--dir DIR] [--runs N] [minutes...]   (defaults: 3 runs of 5 and 60)
//
// The WAVs are written to DIR (default: a temporary directory) unless a file
// of the right size is already there.
#include "audio/engine/jackclientaudioengine.h"
#include "db/databasemanager.h"
#if __has_include("db/databaseschema.h")
// Trees whose database layer is split by role.
#include "db/audiofilelist.h"
#include "db/databaseschema.h"
#endif
#include "messageboxanswerer.h"
#include "privatejackserver.h"
#include "temporaryworkingdirectory.h"
#include "ui/testing/testingwindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int sampleRate = 44100;
constexpr int channels = 2;
constexpr int frameBytes = channels * 2;
constexpr double frameMs = 1000.0 / 60.0; // one frame at 60 Hz
constexpr int giveUpMs = 300000;
constexpr double pi = 3.141592653589793;

void putLittleEndian(QByteArray& bytes, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.append(char((value >> (8 * i)) & 0xff));
}

qint64 wavBytes(int minutes)
{
    return 44 + qint64(minutes) * 60 * sampleRate * frameBytes;
}

// A tone under noise, written block by block: an hour of it never sits in memory.
bool writeWav(const QString& path, int minutes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const std::uint32_t dataBytes = std::uint32_t(wavBytes(minutes) - 44);
    QByteArray header("RIFF");
    putLittleEndian(header, 36 + dataBytes, 4);
    header.append("WAVEfmt ");
    putLittleEndian(header, 16, 4);
    putLittleEndian(header, 1, 2); // PCM
    putLittleEndian(header, channels, 2);
    putLittleEndian(header, sampleRate, 4);
    putLittleEndian(header, sampleRate * frameBytes, 4);
    putLittleEndian(header, frameBytes, 2);
    putLittleEndian(header, 16, 2);
    header.append("data");
    putLittleEndian(header, dataBytes, 4);
    if (file.write(header) != header.size())
        return false;

    std::uint32_t noise = 1;
    const std::int64_t frames = std::int64_t(minutes) * 60 * sampleRate;
    QByteArray block;
    for (std::int64_t frame = 0; frame < frames;) {
        block.clear();
        for (int i = 0; i < 65536 && frame < frames; ++i, ++frame) {
            const double tone = 0.3 * std::sin(2.0 * pi * 440.0 * double(frame) / sampleRate);
            for (int channel = 0; channel < channels; ++channel) {
                noise = noise * 1664525u + 1013904223u;
                const double value = tone + 0.05 * (double(noise >> 8) / double(1u << 24) - 0.5);
                putLittleEndian(block, std::uint32_t(std::uint16_t(std::int16_t(std::lround(value * 32767.0)))), 2);
            }
        }
        if (file.write(block) != block.size())
            return false;
    }
    return file.flush();
}

// The largest interval between the ticks of a 1 ms timer on this thread.
class EventLoopGapMeter {
public:
    EventLoopGapMeter()
    {
        ticks.setTimerType(Qt::PreciseTimer);
        ticks.setInterval(1);
        QObject::connect(&ticks, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            const double gapMs = (now - lastTick) / 1e6;
            lastTick = now;
            if (gapMs > longestMs) {
                nextLongestMs = longestMs;
                longestMs = gapMs;
            } else {
                nextLongestMs = std::max(nextLongestMs, gapMs);
            }
            if (gapMs > frameMs)
                ++framesMissed;
            if (onTick)
                onTick();
        });
    }
    void start()
    {
        clock.start();
        lastTick = 0;
        longestMs = 0.0;
        nextLongestMs = 0.0;
        framesMissed = 0;
        ticks.start();
    }
    void stop() { ticks.stop(); }

    double longestMs = 0.0;
    // The longest of the others: what remains when the longest stall (on a
    // tree that hashes the file on the GUI thread, the hash) goes.
    double nextLongestMs = 0.0;
    int framesMissed = 0; // gaps longer than one frame at 60 Hz
    std::function<void()> onTick;

private:
    QTimer ticks;
    QElapsedTimer clock;
    qint64 lastTick = 0;
};

QPushButton* buttonNamed(QWidget* page, const QString& text)
{
    for (QPushButton* button : page->findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

struct StartRun {
    double longestGapMs = -1.0;
    double nextLongestGapMs = -1.0;
    int framesMissed = 0;
    double untilPlayableMs = -1.0;
};

// One "Start Session", confirmed, on a fresh screen (the file is decoded
// anew, as after a program start), until the first trial can be played.
std::optional<StartRun> timeOneStart(DatabaseManager& database)
{
    MessageBoxAnswerer boxes;
    TestingWindow window;
    const std::unique_ptr<QWidget> page(window.createWidget());
    window.setMessageBoxRunner(boxes.runner());
    window.setDatabaseManager(&database);
    window.populateAudioFiles();
    QPushButton* start = buttonNamed(page.get(), QStringLiteral("Start Session"));
    if (!start)
        return std::nullopt;
    // The worker reports that it is ready.
    QEventLoop settle;
    QTimer::singleShot(300, &settle, &QEventLoop::quit);
    settle.exec();

    bool started = false;
    QObject::connect(&window, &TestingWindow::didChangeTestingSessionState, [&started](SessionType state) {
        started = state == SessionType::Started;
    });
    QEventLoop loop;
    QElapsedTimer sinceConfirmed;
    StartRun run;
    EventLoopGapMeter meter;
    meter.onTick = [&] {
        if (started && !window.isLoadingFile()) {
            run.untilPlayableMs = sinceConfirmed.nsecsElapsed() / 1e6;
            loop.quit();
        }
    };
    QTimer::singleShot(giveUpMs, &loop, &QEventLoop::quit);
    meter.start();
    QTimer::singleShot(20, [&] {
        boxes.answerWith({QStringLiteral("Start session")});
        sinceConfirmed.start();
        start->click();
    });
    loop.exec();
    meter.stop();
    if (run.untilPlayableMs < 0)
        return std::nullopt;
    run.longestGapMs = meter.longestMs;
    run.nextLongestGapMs = meter.nextLongestMs;
    run.framesMissed = meter.framesMissed;
    return run;
}

double timedMs(const std::function<void()>& work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return clock.nsecsElapsed() / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("JACK_NO_START_SERVER", "1");
    QApplication app(argc, argv);
    // The screens' debug lines would bury the figures.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    QStringList arguments = app.arguments().mid(1);
    QString directory;
    int runs = 3;
    std::vector<int> lengths;
    while (!arguments.isEmpty()) {
        const QString argument = arguments.takeFirst();
        if (argument == "--dir" && !arguments.isEmpty())
            directory = arguments.takeFirst();
        else if (argument == "--runs" && !arguments.isEmpty())
            runs = std::max(1, arguments.takeFirst().toInt());
        else if (argument.toInt() > 0)
            lengths.push_back(argument.toInt());
    }
    if (lengths.empty())
        lengths = {5, 60};
    QTemporaryDir ownDirectory;
    if (directory.isEmpty())
        directory = ownDirectory.path();

    PrivateJackServer server;
    if (!server.start()) {
        std::fprintf(stderr, "no private JACK server:\n%s\n", qPrintable(server.log()));
        return 1;
    }
    server.makeDefault();
    // The database file lands in the working directory.
    TemporaryWorkingDirectory workingDirectory;

    std::printf("longest stall of the GUI thread's event loop, \"Start Session\" confirmed until the first "
                "trial can be played (%d runs each, fresh screen, file decoded anew)\n", runs);
    for (const int minutes : lengths) {
        const QString path = QDir(directory).filePath(QStringLiteral("sessionstart-%1min.wav").arg(minutes));
        if (QFileInfo(path).size() != wavBytes(minutes) && !writeWav(path, minutes)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
            return 1;
        }
        QFile::remove(QStringLiteral("audio_testing.db"));
#if __has_include("db/databaseschema.h")
        DatabaseManager database(QStringLiteral("audio_testing.db"));
        const bool ready = DatabaseSchema(database).setUp() &&
                           AudioFileList(database).insert(path, QFileInfo(path).fileName());
#else
        DatabaseManager database;
        const bool ready = database.setupDatabase() && database.insertAudioFile(path, QFileInfo(path).fileName());
#endif
        if (!ready) {
            std::fprintf(stderr, "could not set up the database\n");
            return 1;
        }

        std::vector<double> gaps, nextGaps, untilPlayable, opens, closes;
        std::vector<int> missed;
        for (int run = 0; run < runs; ++run) {
            const std::optional<StartRun> result = timeOneStart(database);
            if (!result) {
                std::fprintf(stderr, "the session did not start\n");
                return 1;
            }
            gaps.push_back(result->longestGapMs);
            nextGaps.push_back(result->nextLongestGapMs);
            untilPlayable.push_back(result->untilPlayableMs);
            missed.push_back(result->framesMissed);
            std::optional<JackClientAudioEngine> engine;
            opens.push_back(timedMs([&engine] {
                engine.emplace();
                engine->start();
            }));
            closes.push_back(timedMs([&engine] { engine.reset(); }));
        }
        std::printf("%2d min (%.0f MiB): longest stall median %.1f ms (max %.1f), next longest max %.1f ms, stalls "
                    "over %.1f ms per start %d-%d, playable after median %.0f ms\n",
                    minutes, wavBytes(minutes) / 1048576.0, median(gaps), *std::max_element(gaps.begin(), gaps.end()),
                    *std::max_element(nextGaps.begin(), nextGaps.end()), frameMs,
                    *std::min_element(missed.begin(), missed.end()), *std::max_element(missed.begin(), missed.end()),
                    median(untilPlayable));
        std::printf("        alone on the GUI thread: the engine's JACK client: "
                    "open and activate median %.1f ms, close median %.1f ms\n",
                    median(opens), median(closes));
    }
    return 0;
}
