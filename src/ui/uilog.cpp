/*
 * Defines the logging category that the screens write their diagnostics to.
 */
#include "ui/uilog.h"

// QtInfoMsg makes info the lowest level logged by default, so info messages show too.
Q_LOGGING_CATEGORY(lcUi, "abxshelf.ui", QtInfoMsg)
