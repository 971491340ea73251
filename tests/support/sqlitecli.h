#pragma once

#include <QString>

// Runs SQL through the sqlite3 command-line tool on a database file, so a
// test sees the file as any other tool sees it. Returns the tool's standard
// output (one row a line, columns separated by "|"); on failure sets *ok to
// false and returns the tool's error text.
QString runSqlite3(const QString& databasePath, const QString& sql, bool* ok = nullptr);
