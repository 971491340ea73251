// Throughput of ShelfFilter::process_sample as the audio engine uses it: a
// filter per channel, called by its concrete type, fed each frame's left
// and right sample, the outputs scaled by the volume.
#include "dsp/shelffilter.h"

#include <benchmark/benchmark.h>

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

void BM_ProcessSampleStereo(benchmark::State& state)
{
    const std::vector<float> left = noise(framesInFile, 1);
    const std::vector<float> right = noise(framesInFile, 2);
    std::vector<float> output0(framesPerPeriod);
    std::vector<float> output1(framesPerPeriod);
    ShelfFilter leftFilter(44100.0, 10000.0, 12.0, FilterType::HighShelf);
    ShelfFilter rightFilter(44100.0, 10000.0, 12.0, FilterType::HighShelf);
    const float volume = 0.8f;

    int position = 0;
    for (auto _ : state) {
        for (int i = 0; i < framesPerPeriod; ++i) {
            output0[i] = leftFilter.ShelfFilter::process_sample(left[position]) * volume;
            output1[i] = rightFilter.ShelfFilter::process_sample(right[position]) * volume;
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
BENCHMARK(BM_ProcessSampleStereo);

} // namespace

BENCHMARK_MAIN();
