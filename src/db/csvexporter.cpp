#include "db/csvexporter.h"

#include "session/filtertypekey.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

namespace {

// A field holding a separator, a quote or a line break would break the
// file's columns; such a field is quoted, every other one stays verbatim.
QString csvField(const QString& text)
{
    static const QString needsQuoting = QStringLiteral(",\"\r\n");
    for (const QChar c : text) {
        if (needsQuoting.contains(c)) {
            QString quoted = text;
            quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
            return QLatin1Char('"') + quoted + QLatin1Char('"');
        }
    }
    return text;
}

QString optionalNumber(const std::optional<double>& value)
{
    return value ? QString::number(*value, 'g', 10) : QString();
}

// The settings columns after the nine trial columns; empty for a session
// recorded without settings.
void writeSettings(QTextStream& out, const std::optional<SessionSettings>& settings)
{
    if (!settings) {
        out << ",,,,,,,,,,,,";
        return;
    }
    out << FilterTypeKey::of(settings->filterType) << ',' << QString::number(settings->gainDb, 'g', 10) << ','
        << settings->frequencyHz << ',' << settings->volumePercent << ',' << settings->serverSampleRate << ','
        << csvField(settings->fileSha256) << ',' << settings->fileSampleRate << ',' << settings->fileChannels << ','
        << settings->fileFrames << ',' << settings->unheardAnswers << ',' << csvField(settings->procedure) << ','
        << optionalNumber(settings->thresholdDb) << ',' << optionalNumber(settings->thresholdSd);
}

} // namespace

bool CSVExporter::exportToCSV(const QList<TestSessionData>& data, const QString& filePath, QString* error)
{
    // A file the user may not write stays as it is, even where the directory
    // would let a replacement be renamed over it.
    if (QFileInfo(filePath).isFile()) {
        QFile existing(filePath);
        if (!existing.open(QIODevice::WriteOnly | QIODevice::Append)) {
            if (error)
                *error = existing.errorString();
            return false;
        }
    }
    QSaveFile file(filePath);
    const auto fail = [&] {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail();

    QTextStream out(&file);
    out << "SessionId,SessionStartDate,SessionEndDate,SampleFileName,SessionDuration,TrialId,"
           "CorrectResponse,UserResponse,ResponseTime,"
           "FilterType,GainDb,FrequencyHz,VolumePercent,ServerSampleRate,FileSha256,"
           "FileSampleRate,FileChannels,FileFrames,UnheardAnswers,Procedure,ThresholdDb,ThresholdSd,TrialGainDb\n";
    for (const TestSessionData& row : data) {
        out << row.sessionId << ',' << csvField(row.sessionStartDate) << ',' << csvField(row.sessionEndDate) << ','
            << csvField(row.sampleFileName) << ',' << row.sessionDuration << ',' << row.trialId << ','
            << csvField(row.correctResponse) << ',' << csvField(row.userResponse) << ',' << row.responseTime
            << ',';
        writeSettings(out, row.settings);
        out << ',';
        if (row.trialGainDb)
            out << QString::number(*row.trialGainDb, 'g', 10);
        out << '\n';
    }
    out.flush();
    if (out.status() != QTextStream::Ok || file.error() != QFileDevice::NoError)
        return fail();
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}
