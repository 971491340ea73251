#pragma once

#include <QString>

// Whole seconds between two stored session times. They are local wall-clock
// texts without a zone ("2026-03-29T01:59:00.000"), so they are read with the
// local time zone's rules; where a text names a repeated hour (the autumn
// change) the reading that gives the smaller non-negative duration is taken.
// Never negative; 0 when either text is empty or unreadable.
namespace SessionDuration {
int seconds(const QString& startTime, const QString& endTime);
}
