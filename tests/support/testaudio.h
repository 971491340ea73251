#pragma once

#include "audio/engine/playableaudio.h"
#include "audiofile/audiofile.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Test audio made in code, and exact matching of recorded audio.
namespace TestAudio {

// Pseudo-random samples in [-0.5, 0.5], none exactly 0, the same for the same
// seed; no two stretches of a few frames alike, so a match pins a position.
std::vector<float> noise(std::size_t frames, std::uint32_t seed);

// A decoded-file object holding these channels (44100 Hz).
AudioFile<float> audioFile(std::vector<std::vector<float>> channels);

// Audio ready to play, holding these channels (44100 Hz).
SharedAudio playable(std::vector<std::vector<float>> channels);

// First index at or after `from` where `recording` holds the first
// `minFrames` frames of `expected` bit for bit; -1 if none.
long long find(const std::vector<float>& recording, const std::vector<float>& expected,
               std::size_t minFrames = 64, std::size_t from = 0);

// Index of the first sample that is not exactly 0, or -1.
long long firstNonZero(const std::vector<float>& samples, std::size_t from = 0);

} // namespace TestAudio
