#pragma once

#include <QLoggingCategory>

// Diagnostics of the session layer: warnings on, debug off by default.
Q_DECLARE_LOGGING_CATEGORY(lcSession)
