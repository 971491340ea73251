/*
 * Compares each whole period of a recording with the period before it. It returns true at the
 * first one that repeats its predecessor exactly and holds any nonzero sample, so repeated silence
 * never counts. Periods are aligned to multiples of periodFrames, and periodFrames must be greater
 * than zero.
 */
#include "missedcycles.h"

#include <algorithm>

bool engineMissedACycle(const std::vector<float>& samples, std::size_t from, std::size_t to, std::size_t periodFrames)
{
    // The start rounds down to a period boundary and is never below one period, so a previous
    // period always exists. With 256-frame periods, from = 600 starts at 512 and from = 0 at 256.
    // Only whole periods ending by min(to, size) are checked.
    for (std::size_t start = std::max(from / periodFrames, std::size_t(1)) * periodFrames;
         start + periodFrames <= std::min(to, samples.size()); start += periodFrames) {
        const auto period = samples.begin() + std::ptrdiff_t(start);
        const auto previous = period - std::ptrdiff_t(periodFrames);
        if (std::equal(period, period + std::ptrdiff_t(periodFrames), previous)
            && std::any_of(period, period + std::ptrdiff_t(periodFrames), [](float sample) { return sample != 0.0f; }))
            return true;
    }
    return false;
}
