// Times AudioFile<float>::load on a generated 5-minute stereo 16-bit 44.1 kHz
// WAV (about 53 MB) against sox converting the same file to raw floats,
// measured in the same run on the same (cached) file.
//
//   bench_audiofile [runs]
#include "audiofile/audiofile.h"

#include "testwav.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int sampleRate = 44100;
constexpr int seconds = 300;

double timed(const std::function<bool()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    if (!work())
        return -1;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(const std::vector<double>& sorted)
{
    return sorted[sorted.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.wav");

    std::vector<float> interleaved(size_t(sampleRate) * seconds * 2);
    for (size_t i = 0; i < interleaved.size() / 2; ++i) {
        const double t = double(i) / sampleRate;
        interleaved[2 * i] = float(0.5 * std::sin(2 * M_PI * 440 * t));
        interleaved[2 * i + 1] = float(0.5 * std::sin(2 * M_PI * 660 * t));
    }
    if (!TestWav::write(path, interleaved, 2, sampleRate)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        return 1;
    }
    interleaved = {};
    const std::string file = path.toStdString();

    const QString sox = QStandardPaths::findExecutable("sox");
    const auto loadOnce = [&] {
        AudioFile<float> decoded;
        return decoded.load(file) && decoded.getNumChannels() == 2
               && decoded.getNumSamplesPerChannel() == sampleRate * seconds;
    };
    const auto soxOnce = [&] {
        QProcess process;
        process.start(sox, {path, "-t", "f32", "/dev/null"});
        return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
               && process.exitCode() == 0;
    };

    // Alternating runs, so both see the same load on the machine; the first
    // pair only warms the page cache.
    std::vector<double> load, soxRuns;
    for (int i = 0; i <= runs; ++i) {
        const double l = timed(loadOnce);
        const double s = sox.isEmpty() ? -1 : timed(soxOnce);
        if (i == 0)
            continue;
        if (l >= 0)
            load.push_back(l);
        if (s >= 0)
            soxRuns.push_back(s);
    }
    std::sort(load.begin(), load.end());
    std::sort(soxRuns.begin(), soxRuns.end());

    if (load.size() != size_t(runs)) {
        std::fprintf(stderr, "AudioFile<float>::load failed\n");
        return 1;
    }
    std::printf("file: %d s stereo 16-bit %d Hz WAV, %.1f MB, %d runs each\n", seconds, sampleRate,
                double(sampleRate) * seconds * 4 / 1e6, runs);
    std::printf("AudioFile<float>::load         median %8.1f ms  best %8.1f ms\n", median(load), load.front());
    if (soxRuns.empty()) {
        std::printf("sox in.wav -t f32 /dev/null    not run (sox missing or failed)\n");
        return 0;
    }
    std::printf("sox in.wav -t f32 /dev/null    median %8.1f ms  best %8.1f ms\n", median(soxRuns), soxRuns.front());
    std::printf("sox time / load time: median %.2f, best %.2f\n", median(soxRuns) / median(load),
                soxRuns.front() / load.front());
    return 0;
}
