// Converts a generated 5-minute stereo 16-bit 44.1 kHz WAV to 48 kHz with
// Resampler (the decoded samples, as the loader converts them) and with
// `sox in.wav -r 48000 out.wav` on the same file, in the same run: time and
// peak memory of each.
//
//   bench_resampler [runs]
#include "audiofile/audiofile.h"
#include "dsp/resampler.h"

#include "testwav.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace {

constexpr int fromRate = 44100;
constexpr int toRate = 48000;
constexpr int seconds = 300;

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A field of /proc/self/status in KiB ("VmHWM", the peak resident size, or
// "VmRSS", the current one); -1 if absent.
long statusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field) && line.size() > int(std::strlen(field)) && line[int(std::strlen(field))] == ':')
            return line.mid(int(std::strlen(field)) + 1).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Starts a new peak-memory measurement: the kernel sets VmHWM back to VmRSS.
bool resetPeakRss()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

struct ChildRun {
    double milliseconds = -1;
    long peakKiB = 0;
};

// Runs a program to its end; its own peak memory comes from wait4.
ChildRun runChild(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ChildRun run;
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return run;
    run.milliseconds = millisecondsSince(start);
    run.peakKiB = usage.ru_maxrss;
    return run;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir dir;
    const QString inPath = dir.filePath("in.wav");
    const QString outPath = dir.filePath("out.wav");

    // Two tones and a little noise, so neither side meets a trivial signal.
    std::vector<float> interleaved(std::size_t(fromRate) * seconds * 2);
    unsigned seed = 1;
    for (std::size_t i = 0; i < interleaved.size() / 2; ++i) {
        const double t = double(i) / fromRate;
        seed = seed * 1664525u + 1013904223u;
        const float noise = float(int(seed >> 16) - 32768) / 32768.0f * 0.01f;
        interleaved[2 * i] = float(0.5 * std::sin(2 * M_PI * 440 * t)) + noise;
        interleaved[2 * i + 1] = float(0.4 * std::sin(2 * M_PI * 6000 * t)) - noise;
    }
    if (!TestWav::write(inPath, interleaved, 2, fromRate)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(inPath));
        return 1;
    }
    interleaved = {};

    AudioFile<float> decoded;
    if (!decoded.load(inPath.toStdString()))
        return 1;
    const std::size_t frames = std::size_t(decoded.getNumSamplesPerChannel());

    // Peak memory above what the process held before the conversion: the
    // converted copy plus soxr's working memory.
    const Resampler resampler(fromRate, toRate);
    std::vector<double> own;
    long ownPeakKiB = -1;
    for (int i = 0; i < runs; ++i) {
        const long before = statusKiB("VmRSS");
        const bool measured = resetPeakRss();
        const auto start = Clock::now();
        const auto result = resampler.convert(decoded.samples);
        own.push_back(millisecondsSince(start));
        if (measured && before >= 0)
            ownPeakKiB = std::max(ownPeakKiB, statusKiB("VmHWM") - before);
        if (!result.ok() || result.channels[0].size() != Resampler::outputFrames(frames, fromRate, toRate)) {
            std::fprintf(stderr, "conversion failed: %s\n", result.error.c_str());
            return 1;
        }
    }

    const QString sox = QStandardPaths::findExecutable("sox");
    std::vector<double> soxTimes;
    long soxPeakKiB = 0;
    for (int i = 0; !sox.isEmpty() && i < runs; ++i) {
        const ChildRun run = runChild({sox.toStdString(), inPath.toStdString(), "-r", std::to_string(toRate),
                                       outPath.toStdString()});
        if (run.milliseconds < 0)
            break;
        soxTimes.push_back(run.milliseconds);
        soxPeakKiB = std::max(soxPeakKiB, run.peakKiB);
    }

    const double inMiB = double(frames) * 2 * sizeof(float) / (1 << 20);
    std::printf("input: %d s stereo %d Hz, %zu frames (%.1f MiB as float), to %d Hz, %d runs each\n", seconds,
                fromRate, frames, inMiB, toRate, runs);
    std::printf("Resampler (soxr VHQ, 1 thread)  median %7.1f ms  best %7.1f ms  peak memory +%.1f MiB\n",
                median(own), *std::min_element(own.begin(), own.end()), ownPeakKiB / 1024.0);
    if (soxTimes.empty()) {
        std::printf("sox in.wav -r %d out.wav       not run (sox missing or failed)\n", toRate);
        return 0;
    }
    std::printf("sox in.wav -r %d out.wav     median %7.1f ms  best %7.1f ms  peak memory %.1f MiB (whole process)\n",
                toRate, median(soxTimes), *std::min_element(soxTimes.begin(), soxTimes.end()), soxPeakKiB / 1024.0);
    std::printf("sox time / Resampler time: median %.2f\n", median(soxTimes) / median(own));
    return 0;
}
