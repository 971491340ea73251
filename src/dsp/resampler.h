#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Converts planar float audio from one sample rate to another with libsoxr
// (very high quality, linear phase). Meant for whole files, once, off the
// real-time and GUI threads: it reports progress and can be cancelled between
// blocks. Stateless between calls, so one object may convert from several
// threads at once.
class Resampler {
public:
    using Channels = std::vector<std::vector<float>>;
    // Called with the share of the input done, rising from 0 to exactly 1.
    using Progress = std::function<void(double)>;

    struct Result {
        Channels channels;
        std::string error; // empty unless the conversion failed
        bool cancelled = false;

        bool ok() const { return error.empty() && !cancelled; }
    };

    Resampler(int fromRate, int toRate);

    int fromRate() const { return inRate; }
    int toRate() const { return outRate; }
    // Both rates are positive; otherwise convert() fails with error().
    bool isValid() const { return message.empty(); }
    const std::string& error() const { return message; }
    // Equal rates: convert() only copies.
    bool isIdentity() const { return isValid() && inRate == outRate; }

    // Frames a conversion of `inputFrames` frames yields: the duration kept,
    // rounded to the nearest frame.
    static std::size_t outputFrames(std::size_t inputFrames, int fromRate, int toRate);

    // Converts every channel, as long as the shortest one. May throw
    // std::bad_alloc for the output. `cancel` is polled between blocks; a
    // cancelled result holds no samples.
    Result convert(const Channels& input, const Progress& progress = {},
                   const std::atomic<bool>* cancel = nullptr) const;

private:
    int inRate;
    int outRate;
    std::string message;
};
