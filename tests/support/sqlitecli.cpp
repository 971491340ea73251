/*
 * Pipes SQL into a sqlite3 child process and collects what it prints.
 */
#include "sqlitecli.h"

#include <QProcess>

QString runSqlite3(const QString& databasePath, const QString& sql, bool* ok)
{
    QProcess sqlite;
    // With -bail the tool stops at the first failing statement, so a nonzero exit code marks
    // failure.
    sqlite.start("sqlite3", {"-batch", "-bail", databasePath});
    sqlite.write(sql.toUtf8());
    sqlite.closeWriteChannel();
    // A run longer than 30 seconds counts as failed.
    const bool finished = sqlite.waitForFinished(30000);
    const bool succeeded = finished && sqlite.exitStatus() == QProcess::NormalExit && sqlite.exitCode() == 0;
    if (ok)
        *ok = succeeded;
    if (!succeeded)
        return QString::fromUtf8(sqlite.readAllStandardError()) + sqlite.errorString();
    return QString::fromUtf8(sqlite.readAllStandardOutput());
}
