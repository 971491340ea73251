#pragma once

#include <QSqlDatabase>
#include <QString>

// Writes audio files, test sessions and trials straight into a database
// file on a connection of its own, all in one transaction: fast enough for
// thousands of rows, and with the timestamps the caller chooses. The tables
// must exist already.
class SessionDatabaseWriter {
public:
    explicit SessionDatabaseWriter(const QString& databaseFile = "audio_testing.db");
    ~SessionDatabaseWriter();
    SessionDatabaseWriter(const SessionDatabaseWriter&) = delete;
    SessionDatabaseWriter& operator=(const SessionDatabaseWriter&) = delete;

    // Each returns the new row id, or -1 on failure.
    int addAudioFile(const QString& path, const QString& fileName);
    // An empty end leaves the session unfinished (end_time NULL).
    int addSession(int sampleId, int maxTrials, const QString& start, const QString& end);
    int addTrial(int sessionId, const QString& correct, const QString& answer, int milliseconds);
    bool execute(const QString& sql);

    // Commits everything written so far; false if anything failed.
    bool commit();

private:
    int insert(const QString& sql, const QVariantList& values);

    QString connectionName;
    QSqlDatabase db;
    bool failed = false;
};
