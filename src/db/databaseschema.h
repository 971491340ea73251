#pragma once

class DatabaseManager;

// The tables of the database file: creates them in a new file and adds the
// newer ones to a file written before them. Tables already there are left
// exactly as they are declared, so older files open unchanged.
class DatabaseSchema {
public:
    explicit DatabaseSchema(DatabaseManager& database);

    // False when the file cannot be opened or lacks one of the three tables
    // every file has. The newer tables and the index may fail (a read-only
    // older file): such a file still shows and exports what it holds.
    bool setUp();

    // Whether the open file has the tables that came later; an older file
    // that could not take them has not.
    bool hasSessionSettings();
    bool hasTrialGains();

private:
    bool hasTable(const char* name);

    DatabaseManager& database;
};
