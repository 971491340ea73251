#pragma once

#include "dsp/filtertype.h"

#include <QMetaType>
#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

// Integrated loudness of the reference and of the shelf-filtered (modified)
// signal over the same frames, and the gain that makes them equal: a shelf
// changes loudness, and a listener can hear that without hearing the tone.
class LoudnessComparison {
public:
    // The shelf the modified signal goes through.
    struct Filter {
        FilterType type = FilterType::HighShelf;
        double frequencyHz = 1000.0;
        double gainDb = 0.0;

        bool operator==(const Filter& other) const
        {
            return type == other.type && frequencyHz == other.frequencyHz && gainDb == other.gainDb;
        }
        bool operator!=(const Filter& other) const { return !(*this == other); }
    };

    // Not measurable on both sides.
    LoudnessComparison() = default;
    LoudnessComparison(std::optional<double> referenceLufs, std::optional<double> modifiedLufs);

    // Measures frames [start, end) (clamped to the shortest channel) as they
    // are played: the first two channels, a single channel on both outputs,
    // each output through a shelf of its own that starts at `start` at rest.
    static LoudnessComparison measure(const std::vector<std::vector<float>>& channels, int sampleRate,
                                      std::size_t start, std::size_t end, const Filter& filter);
    // Its two halves, measured apart so that the reference, which no filter
    // setting changes, is measured once.
    static std::optional<double> measureReference(const std::vector<std::vector<float>>& channels, int sampleRate,
                                                  std::size_t start, std::size_t end);
    static std::optional<double> measureModified(const std::vector<std::vector<float>>& channels, int sampleRate,
                                                 std::size_t start, std::size_t end, const Filter& filter);

    std::optional<double> referenceLoudness() const { return reference; }
    std::optional<double> modifiedLoudness() const { return modified; }
    bool isMeasurable() const { return reference.has_value() && modified.has_value(); }

    // Modified minus reference, in LU; 0 when not measurable.
    double difference() const;
    // The gain in dB that, applied to the modified signal, makes both measure
    // the same; 0 when not measurable.
    double matchGainDb() const;

    // "Modified is +1.8 LU louder than reference", "Modified is 1.2 LU quieter
    // than reference", "Modified is as loud as reference" (within 0.05 LU) or
    // "Loudness difference not measurable (silence or shorter than 0.4 s)".
    QString text() const;

    bool operator==(const LoudnessComparison& other) const
    {
        return reference == other.reference && modified == other.modified;
    }
    bool operator!=(const LoudnessComparison& other) const { return !(*this == other); }

private:
    std::optional<double> reference;
    std::optional<double> modified;
};
Q_DECLARE_METATYPE(LoudnessComparison)
