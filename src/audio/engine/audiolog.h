#pragma once

#include <QLoggingCategory>

// Diagnostics of the JACK client, the engine and its worker, with libjack's own messages
// ("abxshelf.audio"). Debug chatter is off by default, warnings and errors are on; QT_LOGGING_RULES
// changes either.
Q_DECLARE_LOGGING_CATEGORY(lcAudio)
