#pragma once

#include "db/audiosample.h"
#include "db/sessionaverages.h"
#include "db/sessiontrial.h"
#include "db/testingsession.h"
#include "db/testsessiondata.h"
#include "session/sessionsettings.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSqlDatabase>
#include <QString>

#include <optional>

class QSqlQuery;

// The one gateway to "audio_testing.db": schema, imported files, test
// sessions, trials, and the statistics and export queries. It keeps one
// connection open from the first call to its destruction; like every Qt
// database connection, that serves the thread that made the manager only.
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
    // Writes the session row and its settings row in one transaction: both
    // or neither. Returns the new session id, or -1.
    int createTestSession(int sampleId, int maxTrials, const SessionSettings& settings);
    bool updateTestSessionEndTime(int sessionId);
    // None for a session without a settings row (recorded before settings were).
    std::optional<SessionSettings> getSessionSettings(int sessionId);
    // The settings known only as the session goes on; false when the session
    // has no settings row or the write fails.
    bool updateSessionOutcome(int sessionId, const SessionOutcome& outcome);
    QList<TestingSession> getSessionsWithDuration();

    bool insertTrial(int sessionId, const QString& correctResponse, const QString& userResponse,
                     int responseTime);
    QList<SessionTrial> getTrialsForSession(int sessionId);
    bool insertTrialGain(int trialId, double gainDb);
    // A trial played at a gain of its own: the trial row and its gain in one
    // transaction, both or neither.
    bool insertTrialWithGain(int sessionId, const QString& correctResponse, const QString& userResponse,
                             int responseTime, double gainDb);
    // Trial id to gain in dB, for the trials of the session that have one.
    QMap<int, double> getTrialGainsForSession(int sessionId);

    double getAverageTrialsPerSession();
    double getAverageResponseTimePerTrial();
    double getAverageDurationPerSession();
    double getAverageSuccessPerSession();
    // The four averages at once, over `sessions` as getSessionsWithDuration
    // lists them: the trials are added up once, not once per average.
    SessionAverages getAverages(const QList<TestingSession>& sessions);
    QMap<QString, QMap<QString, int>> getConfusionMatrixCountsForSession(int sessionId);
    // On a failed query the list is empty and *error (when given) says why;
    // on success *error is empty.
    QList<TestSessionData> returnExportDataForAllSessions(QString* error = nullptr);
    QList<TestSessionData> returnExportDataForSession(int sessionId, QString* error = nullptr);

private:
    int insertSessionRows(int sampleId, int maxTrials, const SessionSettings& settings);
    QList<TestSessionData> runExportQuery(QSqlQuery& query, QString* error);
    bool hasSessionSettingsTable();
    bool hasTrialGainsTable();
    // The new trial's id, or -1.
    int insertTrialRow(int sessionId, const QString& correctResponse, const QString& userResponse,
                       int responseTime);
    // Within the caller's transaction, on the connection it opened.
    bool insertTrialGainRow(int trialId, double gainDb);
    QList<SessionTrial> readTrialsForSession(QSqlQuery& trialsQuery, int sessionId);
    // Over the trials of every session: how many, their summed response
    // times in milliseconds, and how many were answered correctly.
    struct TrialTotals {
        qint64 count = 0;
        qint64 responseTime = 0;
        qint64 correct = 0;
    };
    TrialTotals getTrialTotalsOfEverySession();
    static double meanResponseSeconds(const TrialTotals& totals);
    static double successPercent(const TrialTotals& totals);

    QSqlDatabase db;
};
