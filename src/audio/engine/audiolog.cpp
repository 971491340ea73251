/*
 * Defines lcAudio; messages below info level start disabled.
 */
#include "audio/engine/audiolog.h"

Q_LOGGING_CATEGORY(lcAudio, "abxshelf.audio", QtInfoMsg)
