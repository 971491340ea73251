// Cost of the engine's audioCallback per 256-frame period, called directly on
// an engine whose client is open on a private dummy JACK server: a looped
// stereo file as reference and as modified, and live input as modified.
// Counters: time_per_frame (seconds with an SI prefix, e.g. 8.5n), and
// budget_percent, the share of the period's real-time budget at 44.1 kHz
// (256 / 44100 s) in percent (the library appends "s" to inverted counters).
#include "audio/jackclientaudioengine.h"
#include "privatejackserver.h"
#include "testaudio.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdio>

namespace {

constexpr unsigned int framesPerPeriod = 256;
constexpr double sampleRate = 44100.0;

void runPeriods(benchmark::State& state, SourceType source, bool modified)
{
    JackClientAudioEngine engine;
    engine.setVolumeLevel(80);
    engine.setAudioSource(source);
    engine.setIsPlayingModified(modified);
    engine.setAudioFile(TestAudio::audioFile({TestAudio::noise(441000, 1), TestAudio::noise(441000, 2)}));

    std::vector<std::vector<float>> inputs{TestAudio::noise(framesPerPeriod, 3), TestAudio::noise(framesPerPeriod, 4)};
    std::vector<std::vector<float>> outputs(2, std::vector<float>(framesPerPeriod));
    const std::vector<float*> in{inputs[0].data(), inputs[1].data()};
    const std::vector<float*> out{outputs[0].data(), outputs[1].data()};
    engine.audioCallback(framesPerPeriod, in, out); // takes the file over

    for (auto _ : state) {
        engine.audioCallback(framesPerPeriod, in, out);
        benchmark::DoNotOptimize(outputs[0].data());
        benchmark::DoNotOptimize(outputs[1].data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * framesPerPeriod);
    // Rate counters with kInvert give time / value: time per frame, and
    // time per second of audio in percent.
    state.counters["time_per_frame"] = benchmark::Counter(
        framesPerPeriod, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["budget_percent"] = benchmark::Counter(
        framesPerPeriod / sampleRate / 100.0,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_FileReference(benchmark::State& state) { runPeriods(state, SourceType::File, false); }
void BM_FileModified(benchmark::State& state) { runPeriods(state, SourceType::File, true); }
void BM_LiveModified(benchmark::State& state) { runPeriods(state, SourceType::JackInput, true); }

BENCHMARK(BM_FileReference);
BENCHMARK(BM_FileModified);
BENCHMARK(BM_LiveModified);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    PrivateJackServer server;
    if (!server.start()) {
        std::fprintf(stderr, "no private JACK server:\n%s\n", qPrintable(server.log()));
        return 1;
    }
    server.makeDefault();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
