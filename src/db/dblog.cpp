/*
 * Defines the db logging category; messages below info level are off unless the logging rules turn
 * them on.
 */
#include "db/dblog.h"

Q_LOGGING_CATEGORY(lcDb, "abxshelf.db", QtInfoMsg)
