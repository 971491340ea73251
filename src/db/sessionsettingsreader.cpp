/*
 * Reads a session_settings row out of a joined query. selectList gives the column list to put in
 * the SELECT, the constructor finds each column's position in the result once, and read turns one
 * result row into SessionSettings. The aliases that selectList writes are the names the
 * constructor looks up, so the two must change together.
 */
#include "db/sessionsettingsreader.h"

#include "session/filtertypekey.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>

namespace {

// Named apart from test_sessions.session_id, which a joined query also has.
const char* const settingsRowColumn = "settings_session_id";

// The other columns keep their names; a query that joins a table with a
// column of the same name renames that one.
const char* const settingsColumns[] = {
    "filter_type", "gain_db", "frequency_hz", "volume_percent", "server_sample_rate", "file_name",
    "file_sha256", "file_sample_rate", "file_channels", "file_frames", "procedure", "threshold_db",
    "threshold_sd", "loop_start_frame", "loop_end_frame", "keep_position", "loudness_match_db", "unheard_answers",
};

// A NULL column becomes nothing rather than the type's zero, so a threshold never recorded differs
// from a threshold of 0 dB.
template <typename Value>
std::optional<Value> optionalValue(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    return value.value<Value>();
}

} // namespace

QString SessionSettingsReader::selectList()
{
    // Each column is aliased, for example session_settings.gain_db AS gain_db, so the names in the
    // result record are exactly those the constructor looks up.
    QStringList columns{QStringLiteral("session_settings.session_id AS %1").arg(QLatin1String(settingsRowColumn))};
    for (const char* column : settingsColumns)
        columns.append(QStringLiteral("session_settings.%1 AS %1").arg(QLatin1String(column)));
    return columns.join(QStringLiteral(", "));
}

SessionSettingsReader::SessionSettingsReader(const QSqlRecord& columns)
    : settingsRow(columns.indexOf(settingsRowColumn))
    , filterType(columns.indexOf("filter_type"))
    , gainDb(columns.indexOf("gain_db"))
    , frequencyHz(columns.indexOf("frequency_hz"))
    , volumePercent(columns.indexOf("volume_percent"))
    , serverSampleRate(columns.indexOf("server_sample_rate"))
    , fileName(columns.indexOf("file_name"))
    , fileSha256(columns.indexOf("file_sha256"))
    , fileSampleRate(columns.indexOf("file_sample_rate"))
    , fileChannels(columns.indexOf("file_channels"))
    , fileFrames(columns.indexOf("file_frames"))
    , procedure(columns.indexOf("procedure"))
    , thresholdDb(columns.indexOf("threshold_db"))
    , thresholdSd(columns.indexOf("threshold_sd"))
    , loopStartFrame(columns.indexOf("loop_start_frame"))
    , loopEndFrame(columns.indexOf("loop_end_frame"))
    , keepPosition(columns.indexOf("keep_position"))
    , loudnessMatchDb(columns.indexOf("loudness_match_db"))
    , unheardAnswers(columns.indexOf("unheard_answers"))
{
}

std::optional<SessionSettings> SessionSettingsReader::read(const QSqlQuery& row) const
{
    // The settings row's own key decides whether there are settings. NULL means the left join
    // found no row for this session; -1 means the select had no settings columns.
    if (settingsRow < 0 || row.value(settingsRow).isNull())
        return std::nullopt;
    SessionSettings settings;
    // A stored key that parse does not recognise falls back to HighShelf.
    settings.filterType = FilterTypeKey::parse(row.value(filterType).toString()).value_or(FilterType::HighShelf);
    settings.gainDb = row.value(gainDb).toDouble();
    settings.frequencyHz = row.value(frequencyHz).toInt();
    settings.volumePercent = row.value(volumePercent).toInt();
    settings.serverSampleRate = row.value(serverSampleRate).toInt();
    settings.fileName = row.value(fileName).toString();
    settings.fileSha256 = row.value(fileSha256).toString();
    settings.fileSampleRate = row.value(fileSampleRate).toInt();
    settings.fileChannels = row.value(fileChannels).toInt();
    settings.fileFrames = row.value(fileFrames).toLongLong();
    // A NULL procedure keeps the value SessionSettings starts with instead of becoming an empty
    // text.
    if (!row.value(procedure).isNull())
        settings.procedure = row.value(procedure).toString();
    settings.thresholdDb = optionalValue<double>(row.value(thresholdDb));
    settings.thresholdSd = optionalValue<double>(row.value(thresholdSd));
    settings.loopStartFrame = optionalValue<qint64>(row.value(loopStartFrame));
    settings.loopEndFrame = optionalValue<qint64>(row.value(loopEndFrame));
    // keep_position is stored as 0 or 1 and read back as a bool.
    settings.keepPosition = optionalValue<bool>(row.value(keepPosition));
    settings.loudnessMatchDb = optionalValue<double>(row.value(loudnessMatchDb));
    // unheard_answers reads as 0 when NULL, since toInt gives 0 for a null value.
    settings.unheardAnswers = row.value(unheardAnswers).toInt();
    return settings;
}
