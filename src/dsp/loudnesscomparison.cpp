/*
 * Measures how loud the plain and the shelf-filtered playback of one frame range are. It turns the
 * two readings into a difference, a matching gain and a sentence. Both readings go through
 * measureOutputs, which maps the channels onto two outputs, runs each output through its own
 * ShelfFilter in fixed-size chunks when a filter is given, and feeds a LoudnessMeter. A
 * LoudnessComparison object only stores the two optional readings.
 */
#include "dsp/loudnesscomparison.h"

#include "dsp/loudnessmeter.h"
#include "dsp/shelffilter.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {
// Frames filtered per step, so that a long file never needs a filtered copy.
const std::size_t chunkFrames = 4096;
// What the listener hears: the engine plays the first two channels, and a
// single channel on both outputs.
const std::size_t outputChannels = 2;

// Loudness of frames [start, end) as played, through a shelf per output when
// `filter` is given.
std::optional<double> measureOutputs(const std::vector<std::vector<float>>& channels, int sampleRate,
                                     std::size_t start, std::size_t end, const LoudnessComparison::Filter* filter)
{
    if (channels.empty() || sampleRate <= 0)
        return std::nullopt;
    // The range is clamped to the shortest channel. For example, with channels of 10000 and 8000
    // frames, an end of 9000 becomes 8000.
    std::size_t frames = channels[0].size();
    for (const auto& channel : channels)
        frames = std::min(frames, channel.size());
    end = std::min(end, frames);
    // A start at or past the clamped end gives an empty range, which cannot be measured.
    if (end <= start)
        return std::nullopt;

    std::optional<LoudnessMeter> meter;
    try {
        // A rate or channel count that the meter refuses becomes none instead of an exception.
        meter.emplace(outputChannels, sampleRate);
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }

    std::vector<const float*> source;
    std::vector<ShelfFilter> shelves;
    shelves.reserve(outputChannels);
    // The per-output buffers are allocated only when filtering. They are never resized, so the
    // pointers in filteredChunk stay valid.
    std::vector<std::vector<float>> filtered(outputChannels, std::vector<float>(filter ? chunkFrames : 0));
    std::vector<const float*> filteredChunk;
    for (std::size_t k = 0; k < outputChannels; ++k) {
        // Output k reads channel min(k, last). A mono file feeds channel 0 to both outputs, and
        // channels past the second are ignored.
        source.push_back(channels[std::min(k, channels.size() - 1)].data());
        if (filter)
            shelves.emplace_back(sampleRate, filter->frequencyHz, filter->gainDb, filter->type);
        filteredChunk.push_back(filtered[k].data());
    }

    std::vector<const float*> sourceChunk(outputChannels);
    for (std::size_t at = start; at < end;) {
        // For example, 10000 frames are fed as chunks of 4096, 4096 and 1808.
        const std::size_t n = std::min(chunkFrames, end - at);
        for (std::size_t k = 0; k < outputChannels; ++k) {
            sourceChunk[k] = source[k] + at;
            // Without a filter this loop never runs, and the meter reads the source samples
            // directly.
            for (std::size_t i = 0; filter && i < n; ++i)
                filtered[k][i] = shelves[k].process_sample(sourceChunk[k][i]);
        }
        meter->add(filter ? filteredChunk : sourceChunk, n);
        at += n;
    }
    return meter->integratedLoudness();
}

} // namespace

LoudnessComparison::LoudnessComparison(std::optional<double> referenceLufs, std::optional<double> modifiedLufs)
    : reference(referenceLufs), modified(modifiedLufs)
{
}

LoudnessComparison LoudnessComparison::measure(const std::vector<std::vector<float>>& channels, int sampleRate,
                                               std::size_t start, std::size_t end, const Filter& filter)
{
    return LoudnessComparison(measureReference(channels, sampleRate, start, end),
                              measureModified(channels, sampleRate, start, end, filter));
}

std::optional<double> LoudnessComparison::measureReference(const std::vector<std::vector<float>>& channels,
                                                           int sampleRate, std::size_t start, std::size_t end)
{
    return measureOutputs(channels, sampleRate, start, end, nullptr);
}

std::optional<double> LoudnessComparison::measureModified(const std::vector<std::vector<float>>& channels,
                                                          int sampleRate, std::size_t start, std::size_t end,
                                                          const Filter& filter)
{
    return measureOutputs(channels, sampleRate, start, end, &filter);
}

double LoudnessComparison::difference() const
{
    // For example, a reference of -23.0 LUFS and a modified reading of -21.2 LUFS give +1.8.
    return isMeasurable() ? *modified - *reference : 0.0;
}

double LoudnessComparison::matchGainDb() const
{
    // For example, a difference of +1.8 LU gives -1.8 dB, which lowers the modified signal to the
    // reference level.
    return -difference();
}

QString LoudnessComparison::text() const
{
    if (!isMeasurable())
        return QStringLiteral("Loudness difference not measurable (silence or shorter than 0.4 s)");
    // The difference is rounded to one decimal, so anything below 0.05 in magnitude rounds to 0.0
    // and reads as equally loud.
    const double rounded = std::round(difference() * 10.0) / 10.0;
    if (rounded == 0.0)
        return QStringLiteral("Modified is as loud as reference");
    const QString amount = QString::number(std::abs(rounded), 'f', 1);
    // The number is printed as an absolute value, so the plus sign is written into the louder text
    // by hand.
    if (rounded > 0.0)
        return QStringLiteral("Modified is +%1 LU louder than reference").arg(amount);
    return QStringLiteral("Modified is %1 LU quieter than reference").arg(amount);
}
