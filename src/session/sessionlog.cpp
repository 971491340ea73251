/*
 * Defines the session logging category, whose debug messages stay off by default.
 */
#include "session/sessionlog.h"

Q_LOGGING_CATEGORY(lcSession, "abxshelf.session", QtInfoMsg)
