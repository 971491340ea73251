/*
 * Wraps Qt's default SQLite connection for one file. The constructor only registers it, open()
 * connects at first use, and every query, statement and transaction of the database classes runs
 * on the same handle. Failures are logged under the db category and reported as false rather than
 * thrown.
 */
#include "db/databasemanager.h"

#include "db/dblog.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

void logError(const QSqlError& error)
{
    qCWarning(lcDb).noquote() << QStringLiteral("Database error: ") + error.text();
}

} // namespace

DatabaseManager::DatabaseManager(const QString& filePath)
{
    // addDatabase without a name makes this the default connection; a second manager made while
    // this one lives replaces its registration.
    db = QSqlDatabase::addDatabase("QSQLITE");
    db.setDatabaseName(filePath);
}

DatabaseManager::~DatabaseManager()
{
    if (db.isOpen())
        db.close();

    // Give the default connection back, unless a later manager has taken it
    // over in the meantime.
    const bool stillOurs = QSqlDatabase::database(QSqlDatabase::defaultConnection, false).driver() == db.driver();
    db = QSqlDatabase();
    if (stillOurs)
        QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
}

bool DatabaseManager::open()
{
    if (db.isOpen())
        return true;
    const bool opened = db.open();
    if (!opened)
        qCWarning(lcDb).noquote() << QStringLiteral("Error opening database: ") + db.lastError().text();
    return opened;
}

QSqlQuery DatabaseManager::prepare(const QString& sql)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(sql);
    return query;
}

bool DatabaseManager::exec(QSqlQuery& query, QString* reason)
{
    // A failed prepare leaves its reason here; exec() would only add "No query".
    const QSqlError prepareError = query.lastError();
    // The reason has to be read before exec, since exec replaces lastError.
    if (query.exec())
        return true;
    const QSqlError error = prepareError.isValid() ? prepareError : query.lastError();
    logError(error);
    if (reason)
        *reason = error.text();
    return false;
}

bool DatabaseManager::exec(const QString& sql)
{
    QSqlQuery query(db);
    const bool ok = query.exec(sql);
    if (!ok)
        logError(query.lastError());
    return ok;
}

bool DatabaseManager::inTransaction(const std::function<bool()>& writes)
{
    if (!db.transaction()) {
        logError(db.lastError());
        return false;
    }
    const bool written = writes();
    // A commit that fails after successful writes is logged here; writes that return false are
    // rolled back without a further log line.
    if (!written || !db.commit()) {
        if (written)
            logError(db.lastError());
        db.rollback();
        return false;
    }
    return true;
}
