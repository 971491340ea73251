#pragma once

#include "db/testsessiondata.h"

#include <QList>
#include <QString>

#include <optional>

class DatabaseManager;

// The rows of a CSV export: one per trial of a session whose audio file is
// still listed, with the session's settings and the trial's gain where they
// were recorded. On a failed read the list is empty and *error (when given)
// says why; on success *error is empty, also for an export without rows.
class ExportQueries {
public:
    explicit ExportQueries(DatabaseManager& database);

    QList<TestSessionData> rowsOfAllSessions(QString* error = nullptr);
    QList<TestSessionData> rowsOfSession(int sessionId, QString* error = nullptr);

private:
    // Of every session, or of the one given.
    QList<TestSessionData> readRows(std::optional<int> sessionId, QString* error);
    QString select();

    DatabaseManager& database;
};
