// One "Play Modified" press as a screen makes it, through a running worker:
// playFromStart with the screen's decoded file, which it holds once as
// shared, immutable audio. Reports the GUI thread's time per press and how
// many copies of the file's samples the process held at its peak (peak
// resident memory above the start, over the file's size; the screen's own
// copy is the one).
//
//   bench_playpress [minutes] [presses]      (defaults: 5 minutes, 10 presses)
#include "audio/engine/jackworker.h"
#include "privatejackserver.h"
#include "workerstart.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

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
    const int minutes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int presses = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    const std::size_t frames = std::size_t(minutes) * 60 * 44100;
    PrivateJackServer server;
    if (!server.start()) {
        std::fprintf(stderr, "no private JACK server:\n%s\n", qPrintable(server.log()));
        return 1;
    }
    server.makeDefault();
    JackWorker worker;
    if (!WorkerStart::untilRunning(worker)) {
        std::fprintf(stderr, "the engine did not start\n");
        return 1;
    }
    settle();
    const long baselineKiB = peakResidentKiB();

    // The screen's decoded file, built once when it is loaded.
    std::vector<std::vector<float>> channels(2);
    for (auto& channel : channels)
        channel.resize(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        channels[0][i] = 0.5f * std::sin(0.01f * static_cast<float>(i % 100000));
        channels[1][i] = 0.5f * std::cos(0.013f * static_cast<float>(i % 100000));
    }
    const SharedAudio audio = std::make_shared<const PlayableAudio>(std::move(channels), 44100);
    const std::size_t bytes = 2 * frames * sizeof(float);

    std::vector<double> pressMs;
    for (int i = 0; i < presses; ++i) {
        QElapsedTimer clock;
        clock.start();
        worker.playFromStart(audio, i % 2 == 0);
        pressMs.push_back(clock.nsecsElapsed() / 1e6);
        settle();
    }
    const long peakKiB = peakResidentKiB();
    worker.stopEngine();

    std::printf("file: %d minutes, %zu frames, 2 channels, %.1f MiB\n", minutes, frames, bytes / 1048576.0);
    std::printf("press on the GUI thread: median %.3f ms, min %.3f ms, max %.3f ms over %d presses\n",
                median(pressMs), *std::min_element(pressMs.begin(), pressMs.end()),
                *std::max_element(pressMs.begin(), pressMs.end()), presses);
    std::printf("peak resident memory: %.1f MiB above the start, %.2f copies of the file\n",
                (peakKiB - baselineKiB) / 1024.0, (peakKiB - baselineKiB) / (bytes / 1024.0));
    return 0;
}
