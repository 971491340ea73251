#pragma once

#include <QString>

#include <cstddef>

// Where playback is, as the audio screens show it: "mm:ss.s" in the file.
namespace PositionText {
// "01:23.4" for `frame` at `sampleRate`; "--:--.-" without a rate.
QString format(std::size_t frame, int sampleRate);
} // namespace PositionText
