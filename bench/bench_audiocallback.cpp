// Cost of the engine's audioCallback per 256-frame period, called directly on
// an engine whose client is open on a private dummy JACK server: a looped
// stereo file as reference and as modified, and live input as modified; each
// modified case also with a decaying input, the tail of a sound fading into
// the range of denormal numbers, where a CPU without flush-to-zero slows down.
// BM_FileSeamlessFade times only periods that lie wholly within a seamless
// switch's crossfade (both signals computed), alternately towards modified
// (with the filters' warm-up) and towards reference; the switch requests and
// the periods that finish each fade run untimed.
// Counters: time_per_frame (seconds with an SI prefix, e.g. 8.5n), and
// budget_percent, the share of the period's real-time budget at 44.1 kHz
// (256 / 44100 s) in percent (the library appends "s" to inverted counters).
#include "audio/engine/jackclientaudioengine.h"
#include "privatejackserver.h"
#include "testaudio.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

constexpr unsigned int framesPerPeriod = 256;
constexpr double sampleRate = 44100.0;

// Noise whose level falls by 100 dB over the length, from 1e-36 (just above
// the smallest normal float) to 1e-41: nearly all of it denormal.
std::vector<float> decaying(std::size_t frames, std::uint32_t seed)
{
    std::vector<float> samples = TestAudio::noise(frames, seed);
    for (std::size_t i = 0; i < frames; ++i)
        samples[i] = static_cast<float>(samples[i] * 2e-36 * std::pow(10.0, -5.0 * i / frames));
    return samples;
}

void setPeriodCounters(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * framesPerPeriod);
    // Rate counters with kInvert give time / value: time per frame, and
    // time per second of audio in percent.
    state.counters["time_per_frame"] = benchmark::Counter(
        framesPerPeriod, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["budget_percent"] = benchmark::Counter(
        framesPerPeriod / sampleRate / 100.0,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void runPeriods(benchmark::State& state, SourceType source, bool modified, bool decayingInput = false)
{
    constexpr std::size_t fileFrames = 441000;
    const std::vector<float> left = decayingInput ? decaying(fileFrames, 1) : TestAudio::noise(fileFrames, 1);
    const std::vector<float> right = decayingInput ? decaying(fileFrames, 2) : TestAudio::noise(fileFrames, 2);
    JackClientAudioEngine engine;
    engine.setVolumeLevel(80);
    engine.setAudioSource(source);
    engine.setIsPlayingModified(modified);
    engine.setAudioFile(TestAudio::audioFile({left, right}));

    // Live input walks through the same signal, period by period.
    std::vector<std::vector<float>> outputs(2, std::vector<float>(framesPerPeriod));
    const std::vector<float*> out{outputs[0].data(), outputs[1].data()};
    std::vector<float*> in(2);
    std::size_t offset = 0;
    const auto nextInputs = [&]() -> const std::vector<float*>& {
        in[0] = const_cast<float*>(left.data()) + offset;
        in[1] = const_cast<float*>(right.data()) + offset;
        offset = offset + 2 * framesPerPeriod <= fileFrames ? offset + framesPerPeriod : 0;
        return in;
    };
    engine.audioCallback(framesPerPeriod, nextInputs(), out); // takes the file over

    for (auto _ : state) {
        engine.audioCallback(framesPerPeriod, nextInputs(), out);
        benchmark::DoNotOptimize(outputs[0].data());
        benchmark::DoNotOptimize(outputs[1].data());
        benchmark::ClobberMemory();
    }
    setPeriodCounters(state);
}

void BM_FileSeamlessFade(benchmark::State& state)
{
    constexpr std::size_t fileFrames = 441000;
    const SharedAudio audio = std::make_shared<const PlayableAudio>(
        std::vector<std::vector<float>>{TestAudio::noise(fileFrames, 1), TestAudio::noise(fileFrames, 2)}, 44100);
    JackClientAudioEngine engine;
    engine.setVolumeLevel(80);
    engine.setModifiedGainDb(-2.0);
    std::vector<std::vector<float>> outputs(2, std::vector<float>(framesPerPeriod));
    const std::vector<float*> out{outputs[0].data(), outputs[1].data()};
    const std::vector<float*> in;
    engine.playFromStart(audio, false);
    engine.audioCallback(framesPerPeriod, in, out);
    bool modified = false;
    for (auto _ : state) {
        modified = !modified;
        engine.playKeepingPosition(audio, modified);
        const auto begin = std::chrono::steady_clock::now();
        engine.audioCallback(framesPerPeriod, in, out);
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(outputs[0].data());
        benchmark::ClobberMemory();
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
        // Past the rest of the fade, so the next one starts afresh.
        for (std::size_t done = framesPerPeriod; done < engine.crossfadeFrames(); done += framesPerPeriod)
            engine.audioCallback(framesPerPeriod, in, out);
        engine.reclaimReplaced();
    }
    setPeriodCounters(state);
}

void BM_FileReference(benchmark::State& state) { runPeriods(state, SourceType::File, false); }
void BM_FileModified(benchmark::State& state) { runPeriods(state, SourceType::File, true); }
void BM_LiveModified(benchmark::State& state) { runPeriods(state, SourceType::JackInput, true); }
void BM_FileModifiedDecaying(benchmark::State& state) { runPeriods(state, SourceType::File, true, true); }
void BM_LiveModifiedDecaying(benchmark::State& state) { runPeriods(state, SourceType::JackInput, true, true); }

BENCHMARK(BM_FileReference);
BENCHMARK(BM_FileModified);
BENCHMARK(BM_LiveModified);
BENCHMARK(BM_FileModifiedDecaying);
BENCHMARK(BM_LiveModifiedDecaying);
BENCHMARK(BM_FileSeamlessFade)->UseManualTime();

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
