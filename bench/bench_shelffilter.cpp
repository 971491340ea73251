// Throughput of ShelfFilter::process_sample as the audio engine uses it: one
// filter object behind a BaseFilter pointer, fed each frame's left sample and
// then its right sample, the outputs scaled by the volume.
#include "dsp/shelffilter.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

const int framesPerPeriod = 256;
const int framesInFile = 44100;

std::vector<float> noise(int length, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> amplitude(-0.5f, 0.5f);
    std::vector<float> samples(length);
    for (float& s : samples)
        s = amplitude(generator);
    return samples;
}

void BM_ProcessSampleStereoInterleaved(benchmark::State& state)
{
    const std::vector<float> left = noise(framesInFile, 1);
    const std::vector<float> right = noise(framesInFile, 2);
    std::vector<float> output0(framesPerPeriod);
    std::vector<float> output1(framesPerPeriod);
    std::unique_ptr<BaseFilter> filter = std::make_unique<ShelfFilter>(44100.0, 10000.0, 12.0, FilterType::HighShelf);
    BaseFilter* f = filter.get();
    benchmark::DoNotOptimize(f);
    const float volume = 0.8f;

    int position = 0;
    for (auto _ : state) {
        for (int i = 0; i < framesPerPeriod; ++i) {
            output0[i] = f->process_sample(left[position]) * volume;
            output1[i] = f->process_sample(right[position]) * volume;
            if (++position == framesInFile)
                position = 0;
        }
        benchmark::DoNotOptimize(output0.data());
        benchmark::DoNotOptimize(output1.data());
        benchmark::ClobberMemory();
    }
    const double samplesPerIteration = 2.0 * framesPerPeriod;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(samplesPerIteration));
    // Wall time per sample, shown in seconds with an SI prefix (e.g. 4.2n).
    state.counters["time_per_sample"] = benchmark::Counter(
        samplesPerIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ProcessSampleStereoInterleaved);

} // namespace

BENCHMARK_MAIN();
