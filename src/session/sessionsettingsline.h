#pragma once

#include "session/sessionsettings.h"

#include <QString>

#include <optional>

// The one line that tells what a session played, e.g.
// "High shelf +6 dB at 8000 Hz · drums.wav (SHA-256 3f9a1c0e…) · 48000 Hz · volume 50 %".
namespace SessionSettingsLine {
QString describe(const std::optional<SessionSettings>& settings);
}
