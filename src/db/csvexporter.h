#pragma once

#include "db/testsessiondata.h"

#include <QList>
#include <QString>

// Writes export rows to a comma-separated file, one line per trial. The file
// is replaced all at once or not at all: on any failure the previous file is
// left as it was.
class CSVExporter {
public:
    // False on failure, with the reason in *error when given.
    bool exportToCSV(const QList<TestSessionData>& data, const QString& filePath, QString* error = nullptr);
};
