/*
 * Keeps the audio_samples table through the shared DatabaseManager: each method opens the
 * connection first, which costs nothing once it is open, and gives up with false or an empty list
 * when it cannot. insert looks for the exact path text before writing, so the check and the write
 * are two separate statements.
 */
#include "db/audiofilelist.h"

#include "db/databasemanager.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

AudioFileList::AudioFileList(DatabaseManager& database)
    : database(database)
{
}

bool AudioFileList::insert(const QString& path, const QString& fileName)
{
    if (!database.open())
        return false;
    QSqlQuery listed = database.prepare("SELECT sample_id FROM audio_samples WHERE path = ?");
    listed.addBindValue(path);
    // A failed lookup and a path already listed both end here with false; next() is true only when
    // a row with that path exists.
    if (!database.exec(listed) || listed.next())
        return false;

    QSqlQuery insert = database.prepare("INSERT INTO audio_samples (file_name, path) VALUES (?, ?)");
    insert.addBindValue(fileName);
    insert.addBindValue(path);
    return database.exec(insert);
}

QList<AudioSample> AudioFileList::all()
{
    QList<AudioSample> samples;
    if (!database.open())
        return samples;
    QSqlQuery query = database.prepare("SELECT sample_id, file_name, path FROM audio_samples ORDER BY sample_id");
    if (!database.exec(query))
        return samples;
    const QSqlRecord columns = query.record();
    // Column positions are taken once from the result, not for every row.
    const int sampleId = columns.indexOf("sample_id");
    const int fileName = columns.indexOf("file_name");
    const int path = columns.indexOf("path");
    while (query.next()) {
        AudioSample sample;
        sample.sampleId = query.value(sampleId).toInt();
        sample.fileName = query.value(fileName).toString();
        sample.path = query.value(path).toString();
        samples.append(sample);
    }
    return samples;
}

bool AudioFileList::clear()
{
    return database.open() && database.exec(QStringLiteral("DELETE FROM audio_samples"));
}
