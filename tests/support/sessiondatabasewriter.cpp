/*
 * Opens its own SQLite connection and keeps one transaction open from construction on; every
 * insert runs inside it, commit() ends it and opens the next, and the destructor rolls back
 * whatever was not committed. Once a step fails, the failed flag stays set, and every later insert
 * returns -1 without touching the database.
 */
#include "sessiondatabasewriter.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>
#include <QtDebug>

SessionDatabaseWriter::SessionDatabaseWriter(const QString& databaseFile)
    : connectionName("writer-" + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    // The random connection name lets several writers, and the program's default connection, exist
    // side by side.
    db = QSqlDatabase::addDatabase("QSQLITE", connectionName);
    db.setDatabaseName(databaseFile);
    failed = !db.open() || !db.transaction();
    if (failed)
        qWarning() << "SessionDatabaseWriter:" << db.lastError().text();
}

SessionDatabaseWriter::~SessionDatabaseWriter()
{
    if (db.isOpen()) {
        db.rollback();
        db.close();
    }
    // The handle must be released before removeDatabase, or Qt warns that the connection is still
    // in use.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName);
}

int SessionDatabaseWriter::insert(const QString& sql, const QVariantList& values)
{
    if (failed)
        return -1;
    QSqlQuery query(db);
    query.prepare(sql);
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        qWarning() << "SessionDatabaseWriter:" << query.lastError().text();
        failed = true;
        return -1;
    }
    // A statement that inserts nothing yields an invalid id, which toInt turns into 0.
    return query.lastInsertId().toInt();
}

int SessionDatabaseWriter::addAudioFile(const QString& path, const QString& fileName)
{
    return insert("INSERT INTO audio_samples (file_name, path) VALUES (?, ?)", {fileName, path});
}

int SessionDatabaseWriter::addSession(int sampleId, int maxTrials, const QString& start, const QString& end)
{
    // An empty end becomes a null QVariant, which is stored as NULL.
    return insert("INSERT INTO test_sessions (sample_id, max_trials, start_time, end_time) VALUES (?, ?, ?, ?)",
                  {sampleId, maxTrials, start, end.isEmpty() ? QVariant() : QVariant(end)});
}

int SessionDatabaseWriter::addTrial(int sessionId, const QString& correct, const QString& answer, int milliseconds)
{
    return insert("INSERT INTO trials (session_id, correct_response, user_response, response_time) "
                  "VALUES (?, ?, ?, ?)",
                  {sessionId, correct, answer, milliseconds});
}

bool SessionDatabaseWriter::execute(const QString& sql)
{
    // The returned id is ignored; only the failed flag tells whether the statement ran.
    insert(sql, {});
    return !failed;
}

bool SessionDatabaseWriter::commit()
{
    // A failed commit, or a commit after an earlier failure, rolls back everything since the last
    // commit.
    if (failed || !db.commit()) {
        db.rollback();
        failed = true;
        return false;
    }
    // Starts the next transaction, so later inserts are batched again; its result becomes the
    // return value.
    return db.transaction();
}
