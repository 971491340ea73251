// Times AudioFile<float>::load on generated 5-minute stereo 44.1 kHz WAVs of
// 16 and 24 bits against sox converting the same file to raw floats
// (`sox in.wav -t f32 /dev/null`), all in the same run on the same cached
// files, runs of the contenders taking turns.
//
// Our load is timed twice: in this process, and in a fresh process (this
// program run again with --load, as sox is run). Process start-up is taken
// out of both fresh-process figures: each is also timed on a 1-frame WAV,
// and that median is subtracted. For comparison, the loader's whole read of
// a file is timed in this process too: the decode plus the file's SHA-256
// and the check that the file did not change meanwhile.
//
//   bench_audiofile [runs]
#include "audiofile/audiodecoder.h"
#include "audiofile/audiofile.h"

#include "chunkbuilder.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

constexpr uint32_t sampleRate = 44100;
constexpr int seconds = 300;
constexpr int64_t frames = int64_t(sampleRate) * seconds;

// Two sines, stored as little-endian integers of `bits` bits.
ByteVector sineSamples(int64_t count, int bits)
{
    const int bytes = bits / 8;
    const double full = double((int64_t(1) << (bits - 1)) - 1);
    ByteVector out(size_t(count) * 2 * bytes);
    uint8_t* p = out.data();
    for (int64_t i = 0; i < count; ++i) {
        const double t = double(i) / sampleRate;
        for (const double frequency : {440.0, 660.0}) {
            const int32_t value = int32_t(std::lround(0.5 * full * std::sin(2 * M_PI * frequency * t)));
            for (int b = 0; b < bytes; ++b)
                *p++ = uint8_t(uint32_t(value) >> (8 * b));
        }
    }
    return out;
}

bool writeWav(const QString& path, int64_t count, int bits)
{
    WavFields fields;
    fields.bitDepth = uint16_t(bits);
    const ByteVector image = ChunkBuilder::wav(fields, sineSamples(count, bits));
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(reinterpret_cast<const char*>(image.data()), qint64(image.size())) == qint64(image.size());
}

double timed(const std::function<bool()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    if (!work())
        return -1;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

bool runs(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Median of the timings; -1 when any run failed.
double median(std::vector<double> times)
{
    if (times.empty() || std::any_of(times.begin(), times.end(), [](double t) { return t < 0; }))
        return -1;
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

struct Timings {
    std::vector<double> inProcess, freshProcess, sox, loaderRead;
};

// The child's side of a fresh-process run: load the file, exit 0 on success.
int loadAndExit(const char* path, int64_t expectedFrames)
{
    AudioFile<float> audio;
    return audio.load(path) && audio.getNumSamplesPerChannel() == expectedFrames ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--load") == 0)
        return loadAndExit(argv[2], std::atoll(argv[3]));

    QCoreApplication app(argc, argv);
    const int runCount = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const QString self = QCoreApplication::applicationFilePath();
    const QString sox = QStandardPaths::findExecutable("sox");
    QTemporaryDir dir;
    const int depths[] = {16, 24};
    for (int bits : depths) {
        if (!writeWav(dir.filePath(QString("bench%1.wav").arg(bits)), frames, bits)) {
            std::fprintf(stderr, "could not write the %d-bit file into %s\n", bits, qPrintable(dir.path()));
            return 1;
        }
    }
    const QString tiny = dir.filePath("tiny.wav");
    if (!writeWav(tiny, 1, 16))
        return 1;

    const auto freshLoad = [&](const QString& path, int64_t count) {
        return timed([&] { return runs(self, {"--load", path, QString::number(count)}); });
    };
    const auto soxRun = [&](const QString& path) {
        return sox.isEmpty() ? -1.0 : timed([&] { return runs(sox, {path, "-t", "f32", "/dev/null"}); });
    };

    Timings timings[2];
    std::vector<double> ourStartUp, soxStartUp;
    // The first round only warms the page cache and the binaries.
    for (int round = 0; round <= runCount; ++round) {
        for (int d = 0; d < 2; ++d) {
            const QString path = dir.filePath(QString("bench%1.wav").arg(depths[d]));
            const std::string file = path.toStdString();
            const double inProcess = timed([&] {
                AudioFile<float> audio;
                return audio.load(file) && audio.getNumChannels() == 2 && audio.getNumSamplesPerChannel() == frames;
            });
            const double fresh = freshLoad(path, frames);
            const double soxTime = soxRun(path);
            const double loaderRead = timed([&] {
                const AudioDecoder::Result result = AudioDecoder::decode(file);
                return result.outcome == AudioDecoder::Result::Outcome::Decoded && result.channels.size() == 2
                       && int64_t(result.channels[0].size()) == frames;
            });
            if (round > 0) {
                timings[d].inProcess.push_back(inProcess);
                timings[d].freshProcess.push_back(fresh);
                timings[d].sox.push_back(soxTime);
                timings[d].loaderRead.push_back(loaderRead);
            }
        }
        const double ours = freshLoad(tiny, 1);
        const double theirs = soxRun(tiny);
        if (round > 0) {
            ourStartUp.push_back(ours);
            soxStartUp.push_back(theirs);
        }
    }

    const double ourStart = median(ourStartUp);
    const double soxStart = median(soxStartUp);
    std::printf("files: %d s stereo %u Hz WAV, 16-bit %.1f MB and 24-bit %.1f MB; medians of %d runs each\n", seconds,
                sampleRate, double(frames) * 4 / 1e6, double(frames) * 6 / 1e6, runCount);
    std::printf("start-up on a 1-frame WAV: fresh process %.1f ms, sox %.1f ms\n", ourStart, soxStart);
    if (ourStart < 0) {
        std::fprintf(stderr, "a fresh-process load failed\n");
        return 1;
    }
    bool failed = false;
    for (int d = 0; d < 2; ++d) {
        const double inProcess = median(timings[d].inProcess);
        const double fresh = median(timings[d].freshProcess) - ourStart;
        const double loaderRead = median(timings[d].loaderRead);
        std::printf("%d-bit  load in this process        %7.1f ms\n", depths[d], inProcess);
        std::printf("%d-bit  load in a fresh process     %7.1f ms (less start-up)\n", depths[d], fresh);
        std::printf("%d-bit  loader's read with SHA-256  %7.1f ms\n", depths[d], loaderRead);
        failed = failed || inProcess < 0 || fresh < 0 || loaderRead < 0;
        if (soxStart < 0 || median(timings[d].sox) < 0) {
            std::printf("%d-bit  sox                         not run (sox missing or failed)\n", depths[d]);
            continue;
        }
        const double soxNet = median(timings[d].sox) - soxStart;
        std::printf("%d-bit  sox -t f32 /dev/null        %7.1f ms (less start-up)\n", depths[d], soxNet);
        std::printf("%d-bit  sox time / our time: in this process %.2f, fresh process %.2f, loader's read %.2f\n",
                    depths[d], soxNet / inProcess, soxNet / fresh, soxNet / loaderRead);
    }
    if (failed) {
        std::fprintf(stderr, "AudioFile<float>::load or AudioDecoder::decode failed\n");
        return 1;
    }
    return 0;
}
