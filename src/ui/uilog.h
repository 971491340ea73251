#pragma once

#include <QLoggingCategory>

// Diagnostics of the screens ("abxshelf.ui"). Debug chatter is off by default, warnings and errors
// are on; QT_LOGGING_RULES changes either.
Q_DECLARE_LOGGING_CATEGORY(lcUi)
