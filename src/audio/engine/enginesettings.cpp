/*
 * Replays stored engine settings onto a fresh engine and compares two sets of settings, where an
 * absent filter config differs from any present one.
 */
#include "audio/engine/enginesettings.h"

#include "audio/engine/jackclientaudioengine.h"

#include <tuple>

void EngineSettings::applyTo(JackClientAudioEngine& engine) const
{
    engine.setAudioSource(source);
    // Each optional setting is applied only if given, so one never given keeps the engine's
    // default.
    if (volumeLevel)
        engine.setVolumeLevel(*volumeLevel);
    if (filterType)
        engine.setActiveFilterType(*filterType);
    if (filterConfig)
        engine.setFilterConfig(filterConfig->frequency, filterConfig->gain);
    engine.setLoopRange(loopStart, loopEnd);
    engine.setModifiedGainDb(modifiedGainDb);
}

bool EngineSettings::operator==(const EngineSettings& other) const
{
    // The config is compared through a tuple with a presence flag, so an absent config equals only
    // another absent one, whatever zeros a present one holds.
    const auto configOf = [](const EngineSettings& settings) {
        return settings.filterConfig ? std::make_tuple(true, settings.filterConfig->frequency, settings.filterConfig->gain)
                                     : std::make_tuple(false, 0, 0.0);
    };
    return std::tie(source, volumeLevel, filterType, loopStart, loopEnd, modifiedGainDb)
               == std::tie(other.source, other.volumeLevel, other.filterType, other.loopStart, other.loopEnd,
                           other.modifiedGainDb)
           && configOf(*this) == configOf(other);
}
