#pragma once

#include <QMetaType>

// The state of a training or test session as the screens announce it.
enum class SessionType : int {
    Stopped = 0,
    Started = 1,
};
Q_DECLARE_METATYPE(SessionType)
