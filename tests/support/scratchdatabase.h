#pragma once

#include "scratchdirectory.h"

#include "db/databasemanager.h"

#include <QString>

// A database file with the program's tables in a directory of its own,
// opened as the program opens it (on the default connection).
class ScratchDatabase {
public:
    ScratchDatabase();

    // False when the directory or the tables could not be made.
    bool isValid() const { return valid; }
    QString path() const { return filePath; }
    DatabaseManager& manager() { return database; }

private:
    ScratchDirectory directory;
    QString filePath;
    DatabaseManager database;
    bool valid = false;
};
