#pragma once

#include <QMetaType>

// What a test button plays.
enum class TrackType : int {
    Reference = 0, // the unprocessed signal
    Modified = 1,  // the shelf-filtered signal
};
Q_DECLARE_METATYPE(TrackType)
