#pragma once

#include "session/sessionsettings.h"

#include <QString>

#include <optional>

class QSqlQuery;
class QSqlRecord;

// Reads a session's settings from the rows of a query that selected
// `selectList()`, by column name. The columns are looked up once, when the
// reader is made for the query, not for every row.
class SessionSettingsReader {
public:
    // The settings columns of session_settings, each under the name it is
    // read by, for a SELECT that may join other tables.
    static QString selectList();

    explicit SessionSettingsReader(const QSqlRecord& columns);

    // None for a row without settings: the session has no settings row, or
    // the query did not select them (a file without the table).
    std::optional<SessionSettings> read(const QSqlQuery& row) const;

private:
    int settingsRow;
    int filterType;
    int gainDb;
    int frequencyHz;
    int volumePercent;
    int serverSampleRate;
    int fileName;
    int fileSha256;
    int fileSampleRate;
    int fileChannels;
    int fileFrames;
    int procedure;
    int thresholdDb;
    int thresholdSd;
    int loopStartFrame;
    int loopEndFrame;
    int keepPosition;
    int loudnessMatchDb;
    int unheardAnswers;
};
