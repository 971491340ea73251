/*
 * Builds the file path from the already constructed directory, then sets up the program's tables;
 * valid only when both succeed.
 */
#include "scratchdatabase.h"

#include "db/databaseschema.h"

ScratchDatabase::ScratchDatabase()
    : filePath(directory.filePath("abxshelf.db"))
    , database(filePath)
{
    valid = directory.isValid() && DatabaseSchema(database).setUp();
}
