// One "Play Modified" press as a screen makes it, through a running worker:
// setIsPlayingModified(true), then setAudioFile with a five-minute stereo
// file, which the screen hands over by value. Reports the GUI thread's time
// per press and the process's peak memory, both against the same bytes: the
// time of one memcpy of them, and their size.
//
//   bench_playpress [presses]
#include "audio/jackworker.h"
#include "privatejackserver.h"
#include "testaudio.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr std::size_t frames = 300 * 44100; // five minutes at 44.1 kHz

long peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Lets the engine take the file over and the worker free what it replaced.
void settle()
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 300) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int presses = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    PrivateJackServer server;
    if (!server.start()) {
        std::fprintf(stderr, "no private JACK server:\n%s\n", qPrintable(server.log()));
        return 1;
    }
    server.makeDefault();
    JackWorker worker;
    worker.startJackServer();
    if (!worker.isAudioEngineRunning()) {
        std::fprintf(stderr, "the engine did not start\n");
        return 1;
    }
    settle();
    const long baselineKiB = peakResidentKiB();

    // The screen's decoded file.
    std::vector<float> left(frames), right(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        left[i] = 0.5f * std::sin(0.01f * static_cast<float>(i % 100000));
        right[i] = 0.5f * std::cos(0.013f * static_cast<float>(i % 100000));
    }
    const AudioFile<float> decoded = TestAudio::audioFile({std::move(left), std::move(right)});
    const std::size_t bytes = 2 * frames * sizeof(float);
    const double copyKiB = bytes / 1024.0;

    std::vector<double> pressMs;
    for (int i = 0; i < presses; ++i) {
        QElapsedTimer clock;
        clock.start();
        worker.setIsPlayingModified(true);
        worker.setAudioFile(decoded);
        pressMs.push_back(clock.nsecsElapsed() / 1e6);
        settle();
    }
    const long peakKiB = peakResidentKiB();

    // The same bytes copied once, into fresh memory (page faults included,
    // as for the file's copy) and into memory already touched.
    std::vector<double> freshMs, warmMs;
    for (int i = 0; i < 5; ++i) {
        std::unique_ptr<char[]> target(new char[bytes]);
        QElapsedTimer clock;
        clock.start();
        std::memcpy(target.get(), decoded.samples[0].data(), bytes / 2);
        std::memcpy(target.get() + bytes / 2, decoded.samples[1].data(), bytes / 2);
        freshMs.push_back(clock.nsecsElapsed() / 1e6);
        clock.restart();
        std::memcpy(target.get(), decoded.samples[1].data(), bytes / 2);
        std::memcpy(target.get() + bytes / 2, decoded.samples[0].data(), bytes / 2);
        warmMs.push_back(clock.nsecsElapsed() / 1e6);
        volatile char sink = target[bytes - 1];
        (void)sink;
    }
    worker.stopJackServer();

    const double press = median(pressMs);
    const double fresh = median(freshMs);
    std::printf("file: %zu frames, 2 channels, %.1f MiB\n", frames, bytes / 1048576.0);
    std::printf("press on the GUI thread: median %.2f ms, min %.2f ms, max %.2f ms over %d presses\n", press,
                *std::min_element(pressMs.begin(), pressMs.end()), *std::max_element(pressMs.begin(), pressMs.end()),
                presses);
    std::printf("one memcpy of the file: %.2f ms into fresh memory, %.2f ms into touched memory\n", fresh,
                median(warmMs));
    std::printf("press / memcpy (fresh): %.2f\n", press / fresh);
    std::printf("peak resident memory: %.1f MiB above the start, %.2f copies of the file\n",
                (peakKiB - baselineKiB) / 1024.0, (peakKiB - baselineKiB) / copyKiB);
    return 0;
}
