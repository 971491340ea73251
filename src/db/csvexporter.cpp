#include "db/csvexporter.h"

#include <QFile>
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

} // namespace

void CSVExporter::exportToCSV(const QList<TestSessionData>& data, const QString& filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::WriteOnly))
        return;

    QTextStream out(&file);
    out << "SessionId,SessionStartDate,SessionEndDate,SampleFileName,SessionDuration,TrialId,"
           "CorrectResponse,UserResponse,ResponseTime\n";
    for (const TestSessionData& row : data) {
        out << row.sessionId << ',' << csvField(row.sessionStartDate) << ',' << csvField(row.sessionEndDate) << ','
            << csvField(row.sampleFileName) << ',' << row.sessionDuration << ',' << row.trialId << ','
            << csvField(row.correctResponse) << ',' << csvField(row.userResponse) << ',' << row.responseTime
            << '\n';
    }
}
