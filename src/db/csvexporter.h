#pragma once

#include "db/testsessiondata.h"

#include <QList>
#include <QString>

// Writes export rows to a comma-separated file, one line per trial.
class CSVExporter {
public:
    void exportToCSV(const QList<TestSessionData>& data, const QString& filePath);
};
