#pragma once

#include <QMetaType>

// What the audio engine plays.
enum class SourceType : int {
    File = 0,      // the loaded audio file, "Local audio files"
    JackInput = 1, // live JACK input, "Microphone/JACK"
};
Q_DECLARE_METATYPE(SourceType)
