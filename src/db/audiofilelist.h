#pragma once

#include "db/audiosample.h"

#include <QList>
#include <QString>

class DatabaseManager;

// The imported audio files (the audio_samples table) that both audio screens
// offer.
class AudioFileList {
public:
    explicit AudioFileList(DatabaseManager& database);

    // False when the same path text is listed already or the write fails;
    // another spelling of the same file's path is a new entry.
    bool insert(const QString& path, const QString& fileName);
    // By id, which is the order of import; empty when nothing can be read.
    QList<AudioSample> all();
    // Empties the list; the sessions and trials played with its files stay,
    // and the ids start again from 1.
    bool clear();

private:
    DatabaseManager& database;
};
