/*
 * Turns a loop chosen in seconds into a half-open frame range, falling back to the whole audio
 * when the rounded range holds no frame.
 */
#include "session/looprange.h"

#include <algorithm>
#include <cmath>

std::pair<std::size_t, std::size_t> LoopRange::frames(double startSeconds, double endSeconds, int sampleRate,
                                                      std::size_t frameCount)
{
    const auto toFrame = [sampleRate, frameCount](double seconds) {
        const double frame = double(std::llround(seconds * double(std::max(sampleRate, 0))));
        return std::min(frameCount, std::size_t(std::max(0.0, frame)));
    };
    const std::size_t start = toFrame(startSeconds);
    const std::size_t end = toFrame(endSeconds);
    // Covers inverted and too-short ranges: 1.0 to 1.00001 s at 48000 Hz both round to frame
    // 48000, giving {0, frameCount}.
    if (start >= end)
        return {0, frameCount};
    return {start, end};
}
