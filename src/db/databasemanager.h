#pragma once

#include "db/audiosample.h"
#include "db/sessiontrial.h"
#include "db/testingsession.h"
#include "db/testsessiondata.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSqlDatabase>
#include <QString>

class QSqlQuery;

// The one gateway to "audio_testing.db": schema, imported files, test
// sessions, trials, and the statistics and export queries.
class DatabaseManager : public QObject {
    Q_OBJECT
public:
    explicit DatabaseManager(QObject* parent = nullptr);
    ~DatabaseManager() override;

    bool openDatabase();
    void closeDatabase();
    bool executeQuery(const QString& sql);
    bool executeQuery(QSqlQuery& query);
    bool setupDatabase();
    bool dropAndRecreateTables();

    bool insertAudioFile(const QString& filePath, const QString& fileName);
    QList<AudioSample> getAudioFiles();
    bool clearAudioFiles();

    int createTestSession(int sampleId, int maxTrials);
    bool updateTestSessionEndTime(int sessionId);
    QList<TestingSession> getSessionsWithDuration();

    bool insertTrial(int sessionId, const QString& correctResponse, const QString& userResponse,
                     int responseTime);
    QList<SessionTrial> getTrialsForSession(int sessionId);

    double getAverageTrialsPerSession();
    double getAverageResponseTimePerTrial();
    double getAverageDurationPerSession();
    double getAverageSuccessPerSession();
    QMap<QString, QMap<QString, int>> getConfusionMatrixCountsForSession(int sessionId);
    QList<TestSessionData> returnExportDataForAllSessions();
    QList<TestSessionData> returnExportDataForSession(int sessionId);

private:
    QList<SessionTrial> readTrialsForSession(QSqlQuery& trialsQuery, int sessionId);
    // Over the trials of every session: how many, their summed response
    // times in milliseconds, and how many were answered correctly.
    struct TrialTotals {
        qint64 count = 0;
        qint64 responseTime = 0;
        qint64 correct = 0;
    };
    TrialTotals getTrialTotalsOfEverySession();

    QSqlDatabase db;
};
