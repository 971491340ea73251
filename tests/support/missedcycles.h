#pragma once

#include <cstddef>
#include <vector>

// Whether a recording of the engine, made by a client whose periods are
// `periodFrames` long, holds a sounding period equal to the one before it
// between `from` and `to`: on a machine too busy to run the engine in that
// cycle, the recorder took the engine's stale output again.
bool engineMissedACycle(const std::vector<float>& samples, std::size_t from, std::size_t to, std::size_t periodFrames);
