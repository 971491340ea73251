#pragma once

#include <cstddef>
#include <utility>

// A loop range chosen in seconds, as frames [start, end) of audio at
// `sampleRate` with `frameCount` frames: rounded to the nearest frame, held
// within the audio, and the whole audio when the range is empty.
namespace LoopRange {
std::pair<std::size_t, std::size_t> frames(double startSeconds, double endSeconds, int sampleRate,
                                           std::size_t frameCount);
}
