#pragma once

#include <QSqlDatabase>
#include <QString>

#include <functional>

class QSqlQuery;

// The connection to one database file, which the schema, the file list, the
// session store and the statistics and export queries all go through. It is
// Qt's default connection; it opens the file at the first use and keeps it
// open until destroyed. Like every Qt database connection it serves only the
// thread that made it.
class DatabaseManager {
public:
    explicit DatabaseManager(const QString& filePath);
    ~DatabaseManager();
    DatabaseManager(const DatabaseManager&) = delete;
    DatabaseManager& operator=(const DatabaseManager&) = delete;

    // Opened once and kept: opening again would close the file first,
    // costing more than most queries and ending any running transaction. A
    // file that could not be opened is tried again at the next call.
    bool open();
    QSqlDatabase& connection() { return db; }

    // A query on this connection, prepared with `sql`, read forward only (no
    // copy of the rows kept for going back). A failed prepare is reported
    // when the query is run.
    QSqlQuery prepare(const QString& sql);
    // Runs the query; a failure is logged with its reason, which is also
    // left in *reason when given.
    bool exec(QSqlQuery& query, QString* reason = nullptr);
    bool exec(const QString& sql);
    // Runs `writes` in one transaction: committed when they return true,
    // rolled back when they return false or the commit fails.
    bool inTransaction(const std::function<bool()>& writes);

private:
    QSqlDatabase db;
};
