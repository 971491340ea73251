#include "db/databasemanager.h"

#include "sqlitecli.h"
#include "temporaryworkingdirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

namespace {

struct Answer {
    const char* correct;
    const char* given;
    int milliseconds;
};

} // namespace

// Files, sessions and trials written and read back through DatabaseManager.
class TestDatabaseManager : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void freshDirectoryGetsEmptySchema();
    void secondStartKeepsEveryRow();
    void dropAndRecreateEmptiesEveryTable();

    void insertAudioFileRejectsOnlyTheSamePathText_data();
    void insertAudioFileRejectsOnlyTheSamePathText();
    void clearAudioFilesLeavesSessionsAndTrials();
    void sampleIdsStartAgainAfterClear();

    void sessionLifecycleStoresTimestamps();
    void unstoppedSessionHasZeroDuration();
    void durationIsWholeSecondsBetweenStoredTimestamps_data();
    void durationIsWholeSecondsBetweenStoredTimestamps();
    void updateEndTimeOfUnknownSessionSucceeds();

    void trialRoundTrip();
    void trialsBelongToTheirSession();

    void averagesOverEmptyDatabaseAreZero();
    void averageTrialsCountsChosenTrials();
    void averageResponseTimeIsPooledMeanInSeconds_data();
    void averageResponseTimeIsPooledMeanInSeconds();
    void averageSuccessIsPooledPercentage_data();
    void averageSuccessIsPooledPercentage();
    void averageSuccessComparesAnswerTextsExactly_data();
    void averageSuccessComparesAnswerTextsExactly();
    void averageDurationCountsUnstoppedSessions();
    void averagesLeaveOutTrialsOfUnknownSessions();
    void keepsOneConnectionUntilDestroyed();

    void confusionCountsPerLabelPair();
    void confusionCountsOfEmptySessionAreZero();

    void exportRowsJoinSessionFileAndTrial();
    void exportLeavesOutSessionsWithoutTrialsOrFile();
    void exportOfUnstoppedSessionHasEmptyEndDate();

    void sessionSettingsRoundTrip();
    void refusedSettingsRowLeavesNoSession();
    void outcomeUpdatesOnlySessionsWithSettings();
    void trialGainsRoundTrip();
    void trialWithGainStoresBothRows();
    void trialWithGainFailsWhole();
    void exportCarriesTheTrialGain();
    void failedExportQuerySaysWhy();

private:
    int addSession(int maxTrials, const QList<Answer>& answers);
    void setTimestamps(int sessionId, const QString& start, const QString& end);
    QString databasePath() const;
    // The averages as the statistics screen reads them, all at once.
    SessionAverages averagesAtOnce();

    std::unique_ptr<TemporaryWorkingDirectory> workingDirectory;
    std::unique_ptr<DatabaseManager> database;
};

void TestDatabaseManager::init()
{
    workingDirectory = std::make_unique<TemporaryWorkingDirectory>();
    QVERIFY(workingDirectory->isValid());
    database = std::make_unique<DatabaseManager>();
    QVERIFY(database->setupDatabase());
}

void TestDatabaseManager::cleanup()
{
    database.reset();
    workingDirectory.reset();
}

int TestDatabaseManager::addSession(int maxTrials, const QList<Answer>& answers)
{
    const int sessionId = database->createTestSession(1, maxTrials);
    for (const Answer& answer : answers)
        database->insertTrial(sessionId, answer.correct, answer.given, answer.milliseconds);
    return sessionId;
}

void TestDatabaseManager::setTimestamps(int sessionId, const QString& start, const QString& end)
{
    const QString endValue = end.isNull() ? QString("NULL") : QString("'%1'").arg(end);
    bool ok = false;
    const QString output = runSqlite3(
        databasePath(),
        QString("UPDATE test_sessions SET start_time = '%1', end_time = %2 WHERE session_id = %3;")
            .arg(start, endValue)
            .arg(sessionId),
        &ok);
    QVERIFY2(ok, qPrintable(output));
}

SessionAverages TestDatabaseManager::averagesAtOnce()
{
    return database->getAverages(database->getSessionsWithDuration());
}

QString TestDatabaseManager::databasePath() const
{
    return workingDirectory->filePath("audio_testing.db");
}

void TestDatabaseManager::freshDirectoryGetsEmptySchema()
{
    QVERIFY(QFile::exists(databasePath()));
    bool ok = false;
    const QString tables = runSqlite3(databasePath(),
                                      "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name;", &ok);
    QVERIFY2(ok, qPrintable(tables));
    QCOMPARE(tables, QString("audio_samples\nsession_settings\ntest_sessions\ntrial_gains\ntrials\n"));
    QVERIFY(database->getAudioFiles().isEmpty());
    QVERIFY(database->getSessionsWithDuration().isEmpty());
    QVERIFY(database->getTrialsForSession(1).isEmpty());
}

void TestDatabaseManager::secondStartKeepsEveryRow()
{
    QVERIFY(database->insertAudioFile("/music/a.wav", "a.wav"));
    const int sessionId = addSession(5, {{"A", "B", 700}});
    QVERIFY(database->updateTestSessionEndTime(sessionId));
    database.reset();

    DatabaseManager secondStart;
    QVERIFY(secondStart.setupDatabase());
    const QList<AudioSample> files = secondStart.getAudioFiles();
    QCOMPARE(files.size(), 1);
    QCOMPARE(files[0].path, QString("/music/a.wav"));
    QCOMPARE(secondStart.getSessionsWithDuration().size(), 1);
    const QList<SessionTrial> trials = secondStart.getTrialsForSession(sessionId);
    QCOMPARE(trials.size(), 1);
    QCOMPARE(trials[0].responseTime, 700);
}

void TestDatabaseManager::dropAndRecreateEmptiesEveryTable()
{
    QVERIFY(database->insertAudioFile("/music/a.wav", "a.wav"));
    const int sessionId = addSession(5, {{"A", "A", 100}});

    QVERIFY(database->dropAndRecreateTables());
    QVERIFY(database->getAudioFiles().isEmpty());
    QVERIFY(database->getSessionsWithDuration().isEmpty());
    QVERIFY(database->getTrialsForSession(sessionId).isEmpty());
    QVERIFY(database->insertAudioFile("/music/a.wav", "a.wav"));
}

void TestDatabaseManager::insertAudioFileRejectsOnlyTheSamePathText_data()
{
    QTest::addColumn<QString>("secondPath");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("same path") << "/music/take 1.wav" << false;
    QTest::newRow("other case") << "/music/Take 1.wav" << true;
    QTest::newRow("same file through another path text") << "/music/../music/take 1.wav" << true;
    QTest::newRow("other file") << "/music/take 2.wav" << true;
}

void TestDatabaseManager::insertAudioFileRejectsOnlyTheSamePathText()
{
    QFETCH(QString, secondPath);
    QFETCH(bool, accepted);

    QVERIFY(database->insertAudioFile("/music/take 1.wav", "take 1.wav"));
    QCOMPARE(database->insertAudioFile(secondPath, "second.wav"), accepted);

    const QList<AudioSample> files = database->getAudioFiles();
    QCOMPARE(files.size(), accepted ? 2 : 1);
    QCOMPARE(files[0].sampleId, 1);
    QCOMPARE(files[0].fileName, QString("take 1.wav"));
    QCOMPARE(files[0].path, QString("/music/take 1.wav"));
    if (accepted) {
        QCOMPARE(files[1].sampleId, 2);
        QCOMPARE(files[1].fileName, QString("second.wav"));
        QCOMPARE(files[1].path, secondPath);
    }
}

void TestDatabaseManager::clearAudioFilesLeavesSessionsAndTrials()
{
    QVERIFY(database->insertAudioFile("/music/a.wav", "a.wav"));
    QVERIFY(database->insertAudioFile("/music/b.wav", "b.wav"));
    const int sessionId = addSession(5, {{"A", "A", 100}, {"B", "A", 200}});

    QVERIFY(database->clearAudioFiles());
    QVERIFY(database->getAudioFiles().isEmpty());
    QCOMPARE(database->getSessionsWithDuration().size(), 1);
    QCOMPARE(database->getTrialsForSession(sessionId).size(), 2);
    QVERIFY(database->clearAudioFiles());
}

void TestDatabaseManager::sampleIdsStartAgainAfterClear()
{
    QVERIFY(database->insertAudioFile("/music/a.wav", "a.wav"));
    QVERIFY(database->insertAudioFile("/music/b.wav", "b.wav"));
    QVERIFY(database->clearAudioFiles());
    QVERIFY(database->insertAudioFile("/music/c.wav", "c.wav"));

    const QList<AudioSample> files = database->getAudioFiles();
    QCOMPARE(files.size(), 1);
    QCOMPARE(files[0].sampleId, 1);
}

void TestDatabaseManager::sessionLifecycleStoresTimestamps()
{
    const int sessionId = database->createTestSession(1, 10);
    QVERIFY(sessionId > 0);
    QCOMPARE(database->createTestSession(1, 20), sessionId + 1);
    QVERIFY(database->updateTestSessionEndTime(sessionId));

    const QList<TestingSession> sessions = database->getSessionsWithDuration();
    QCOMPARE(sessions.size(), 2);
    QCOMPARE(sessions[0].sessionId, sessionId);
    QCOMPARE(sessions[0].sampleId, 1);
    QCOMPARE(sessions[0].maxTrials, 10);
    QVERIFY(sessions[0].duration >= 0);
    QCOMPARE(sessions[1].maxTrials, 20);

    // Local time as ISO 8601 text with milliseconds and no zone, as any
    // other tool reading the file sees it.
    bool ok = false;
    const QString stored = runSqlite3(
        databasePath(), QString("SELECT start_time, end_time FROM test_sessions WHERE session_id = %1;").arg(sessionId),
        &ok);
    QVERIFY2(ok, qPrintable(stored));
    static const QRegularExpression isoWithMilliseconds(
        "^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}\\|\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}\n$");
    QVERIFY2(isoWithMilliseconds.match(stored).hasMatch(), qPrintable(stored));
    const QDateTime start = QDateTime::fromString(stored.section('|', 0, 0), Qt::ISODateWithMs);
    QVERIFY(qAbs(start.secsTo(QDateTime::currentDateTime())) < 60);
}

void TestDatabaseManager::unstoppedSessionHasZeroDuration()
{
    const int sessionId = database->createTestSession(1, 10);
    setTimestamps(sessionId, "2024-03-01T10:00:00.000", QString());

    const QList<TestingSession> sessions = database->getSessionsWithDuration();
    QCOMPARE(sessions.size(), 1);
    QCOMPARE(sessions[0].duration, 0);
}

void TestDatabaseManager::durationIsWholeSecondsBetweenStoredTimestamps_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("duration");

    QTest::newRow("milliseconds dropped before subtracting")
        << "2024-03-01T10:00:00.900" << "2024-03-01T10:01:05.100" << 65;
    QTest::newRow("across midnight") << "2024-03-01T23:59:30.000" << "2024-03-02T00:00:10.000" << 40;
    QTest::newRow("over an hour") << "2024-03-01T10:00:00.000" << "2024-03-01T11:02:05.000" << 3725;
    // A clock set back between start and stop: a duration is never negative.
    QTest::newRow("end before start") << "2024-03-01T10:00:10.000" << "2024-03-01T10:00:00.000" << 0;
    QTest::newRow("unreadable end") << "2024-03-01T10:00:00.000" << "yesterday" << 0;
}

void TestDatabaseManager::durationIsWholeSecondsBetweenStoredTimestamps()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(int, duration);

    const int sessionId = database->createTestSession(1, 10);
    setTimestamps(sessionId, start, end);
    const QList<TestingSession> sessions = database->getSessionsWithDuration();
    QCOMPARE(sessions.size(), 1);
    QCOMPARE(sessions[0].duration, duration);
}

void TestDatabaseManager::updateEndTimeOfUnknownSessionSucceeds()
{
    QVERIFY(database->updateTestSessionEndTime(42));
    QVERIFY(database->getSessionsWithDuration().isEmpty());
}

void TestDatabaseManager::trialRoundTrip()
{
    const int sessionId = database->createTestSession(1, 10);
    QVERIFY(database->insertTrial(sessionId, "A", "B", 10));

    const QList<SessionTrial> trials = database->getTrialsForSession(sessionId);
    QCOMPARE(trials.size(), 1);
    QVERIFY(trials[0].trialId > 0);
    QCOMPARE(trials[0].sessionId, sessionId);
    QCOMPARE(trials[0].responseTime, 10);
    QCOMPARE(trials[0].correctResponse, QString("A"));
    QCOMPARE(trials[0].userResponse, QString("B"));
}

void TestDatabaseManager::trialsBelongToTheirSession()
{
    const int first = addSession(5, {{"A", "A", 1}, {"B", "B", 2}});
    const int second = addSession(5, {{"B", "A", 3}});

    const QList<SessionTrial> firstTrials = database->getTrialsForSession(first);
    QCOMPARE(firstTrials.size(), 2);
    QCOMPARE(firstTrials[0].responseTime, 1);
    QCOMPARE(firstTrials[1].responseTime, 2);
    QVERIFY(firstTrials[0].trialId < firstTrials[1].trialId);
    const QList<SessionTrial> secondTrials = database->getTrialsForSession(second);
    QCOMPARE(secondTrials.size(), 1);
    QCOMPARE(secondTrials[0].responseTime, 3);
    QVERIFY(database->getTrialsForSession(second + 1).isEmpty());
}

void TestDatabaseManager::averagesOverEmptyDatabaseAreZero()
{
    QCOMPARE(database->getAverageTrialsPerSession(), 0.0);
    QCOMPARE(database->getAverageResponseTimePerTrial(), 0.0);
    QCOMPARE(database->getAverageDurationPerSession(), 0.0);
    QCOMPARE(database->getAverageSuccessPerSession(), 0.0);
    const SessionAverages averages = averagesAtOnce();
    QCOMPARE(averages.trialsPerSession, 0.0);
    QCOMPARE(averages.responseTimePerTrial, 0.0);
    QCOMPARE(averages.durationPerSession, 0.0);
    QCOMPARE(averages.successPerSession, 0.0);
}

void TestDatabaseManager::averageTrialsCountsChosenTrials()
{
    addSession(1, {{"A", "A", 10}});
    QCOMPARE(database->getAverageTrialsPerSession(), 1.0);
    // The chosen counts, not the answered trials.
    addSession(100, {});
    addSession(6, {{"A", "A", 10}});
    QCOMPARE(database->getAverageTrialsPerSession(), 107.0 / 3.0);
    QCOMPARE(averagesAtOnce().trialsPerSession, 107.0 / 3.0);
}

void TestDatabaseManager::averageResponseTimeIsPooledMeanInSeconds_data()
{
    QTest::addColumn<QList<QList<int>>>("sessions");
    QTest::addColumn<double>("seconds");

    QTest::newRow("one short answer") << QList<QList<int>>{{10}} << 0.010;
    QTest::newRow("just under a second") << QList<QList<int>>{{999}} << 0.999;
    QTest::newRow("pooled, not mean of session means") << QList<QList<int>>{{1000, 2000, 3000}, {7000}} << 3.25;
    QTest::newRow("session without trials adds nothing") << QList<QList<int>>{{1500}, {}, {2500}} << 2.0;
    QTest::newRow("no trials at all") << QList<QList<int>>{{}, {}} << 0.0;
    QTest::newRow("sum beyond 32 bits") << QList<QList<int>>{{2000000000, 2000000000}} << 2000000.0;
}

void TestDatabaseManager::averageResponseTimeIsPooledMeanInSeconds()
{
    QFETCH(QList<QList<int>>, sessions);
    QFETCH(double, seconds);

    for (const QList<int>& times : sessions) {
        QList<Answer> answers;
        for (int milliseconds : times)
            answers.append({"A", "A", milliseconds});
        addSession(5, answers);
    }
    QCOMPARE(database->getAverageResponseTimePerTrial(), seconds);
    QCOMPARE(averagesAtOnce().responseTimePerTrial, seconds);
}

void TestDatabaseManager::averageSuccessIsPooledPercentage_data()
{
    QTest::addColumn<QList<int>>("correctPerSession");
    QTest::addColumn<QList<int>>("wrongPerSession");
    QTest::addColumn<double>("percent");

    QTest::newRow("one right answer") << QList<int>{1} << QList<int>{0} << 100.0;
    QTest::newRow("one wrong answer") << QList<int>{0} << QList<int>{1} << 0.0;
    QTest::newRow("pooled over sessions") << QList<int>{10, 0} << QList<int>{0, 30} << 25.0;
    QTest::newRow("session without trials") << QList<int>{3, 0} << QList<int>{1, 0} << 75.0;
}

void TestDatabaseManager::averageSuccessIsPooledPercentage()
{
    QFETCH(QList<int>, correctPerSession);
    QFETCH(QList<int>, wrongPerSession);
    QFETCH(double, percent);

    for (int i = 0; i < correctPerSession.size(); ++i) {
        QList<Answer> answers;
        for (int n = 0; n < correctPerSession[i]; ++n)
            answers.append({n % 2 ? "A" : "B", n % 2 ? "A" : "B", 500});
        for (int n = 0; n < wrongPerSession[i]; ++n)
            answers.append({n % 2 ? "A" : "B", n % 2 ? "B" : "A", 500});
        addSession(40, answers);
    }
    QCOMPARE(database->getAverageSuccessPerSession(), percent);
    QCOMPARE(averagesAtOnce().successPerSession, percent);
}

void TestDatabaseManager::averageSuccessComparesAnswerTextsExactly_data()
{
    QTest::addColumn<QString>("correct");
    QTest::addColumn<QString>("given");
    QTest::addColumn<double>("percent");

    QTest::newRow("same label") << "B" << "B" << 100.0;
    QTest::newRow("other case") << "a" << "A" << 0.0;
    QTest::newRow("trailing space") << "A" << "A " << 0.0;
    // A missing text reads as an empty one.
    QTest::newRow("both missing") << QString() << QString() << 100.0;
    QTest::newRow("missing and empty") << QString() << "" << 100.0;
    QTest::newRow("missing and a label") << QString() << "A" << 0.0;
}

void TestDatabaseManager::averageSuccessComparesAnswerTextsExactly()
{
    QFETCH(QString, correct);
    QFETCH(QString, given);
    QFETCH(double, percent);

    QVERIFY(database->insertTrial(addSession(5, {}), correct, given, 500));
    QCOMPARE(database->getAverageSuccessPerSession(), percent);
}

void TestDatabaseManager::averageDurationCountsUnstoppedSessions()
{
    setTimestamps(addSession(5, {}), "2024-03-01T10:00:00.000", "2024-03-01T10:00:10.000");
    setTimestamps(addSession(5, {}), "2024-03-01T11:00:00.000", "2024-03-01T11:00:30.000");
    setTimestamps(addSession(5, {}), "2024-03-01T12:00:00.000", QString());
    QCOMPARE(database->getAverageDurationPerSession(), 40.0 / 3.0);
    QCOMPARE(averagesAtOnce().durationPerSession, 40.0 / 3.0);

    // Stopped right after it started: never negative.
    QVERIFY(database->dropAndRecreateTables());
    QVERIFY(database->updateTestSessionEndTime(database->createTestSession(1, 5)));
    QVERIFY(database->getAverageDurationPerSession() >= 0.0);
}

void TestDatabaseManager::averagesLeaveOutTrialsOfUnknownSessions()
{
    addSession(5, {{"A", "A", 1000}});
    QVERIFY(database->insertTrial(99, "A", "B", 9000));
    QCOMPARE(database->getAverageResponseTimePerTrial(), 1.0);
    QCOMPARE(database->getAverageSuccessPerSession(), 100.0);
    QCOMPARE(averagesAtOnce().responseTimePerTrial, 1.0);
    QCOMPARE(averagesAtOnce().successPerSession, 100.0);
}

// Reopening would cost more than most queries: the connection made at the
// first call serves every later one, and goes with the manager.
void TestDatabaseManager::keepsOneConnectionUntilDestroyed()
{
    // A temporary table lives exactly as long as its connection.
    QSqlQuery marker;
    QVERIFY(marker.exec("CREATE TEMP TABLE connection_marker (x INTEGER)"));
    QVERIFY(database->insertAudioFile("/music/a.wav", "a.wav"));
    addSession(5, {{"A", "A", 100}});
    QCOMPARE(database->getAudioFiles().size(), 1);
    QCOMPARE(averagesAtOnce().trialsPerSession, 5.0);
    QVERIFY2(marker.exec("SELECT COUNT(*) FROM connection_marker"), qPrintable(marker.lastError().text()));
    marker.finish();

    database.reset();
    const QString canonicalPath = QFileInfo(databasePath()).canonicalFilePath();
    for (const QFileInfo& descriptor : QDir("/proc/self/fd").entryInfoList(QDir::System | QDir::Files))
        QVERIFY2(descriptor.symLinkTarget() != canonicalPath, "the database file is still open");
}

void TestDatabaseManager::confusionCountsPerLabelPair()
{
    const int sessionId = addSession(5, {{"A", "A", 1}, {"A", "A", 2}, {"B", "A", 3}, {"a", "A", 4}, {"B", "X", 5}});
    addSession(5, {{"A", "B", 1}, {"B", "B", 2}});

    const QMap<QString, QMap<QString, int>> counts = database->getConfusionMatrixCountsForSession(sessionId);
    QCOMPARE(counts.keys(), QStringList({"A", "B"}));
    QCOMPARE(counts["A"].keys(), QStringList({"A", "B"}));
    QCOMPARE(counts["B"].keys(), QStringList({"A", "B"}));
    QCOMPARE(counts["A"]["A"], 2);
    QCOMPARE(counts["A"]["B"], 0);
    QCOMPARE(counts["B"]["A"], 1);
    QCOMPARE(counts["B"]["B"], 0);
}

void TestDatabaseManager::confusionCountsOfEmptySessionAreZero()
{
    const QMap<QString, QMap<QString, int>> counts = database->getConfusionMatrixCountsForSession(7);
    const QMap<QString, int> zeros{{"A", 0}, {"B", 0}};
    QCOMPARE(counts, (QMap<QString, QMap<QString, int>>{{"A", zeros}, {"B", zeros}}));
}

void TestDatabaseManager::exportRowsJoinSessionFileAndTrial()
{
    QVERIFY(database->insertAudioFile("/music/a.wav", "a.wav"));
    QVERIFY(database->insertAudioFile("/music/b.wav", "b.wav"));
    const int first = database->createTestSession(2, 5);
    QVERIFY(database->insertTrial(first, "A", "B", 1234));
    QVERIFY(database->insertTrial(first, "B", "B", 99));
    setTimestamps(first, "2024-03-01T10:00:00.250", "2024-03-01T10:02:03.750");
    const int second = database->createTestSession(1, 5);
    QVERIFY(database->insertTrial(second, "A", "A", 5));

    const QList<TestSessionData> all = database->returnExportDataForAllSessions();
    QCOMPARE(all.size(), 3);
    const TestSessionData& row = all[0];
    QCOMPARE(row.sessionId, first);
    QCOMPARE(row.sessionStartDate, QString("2024-03-01T10:00:00.250"));
    QCOMPARE(row.sessionEndDate, QString("2024-03-01T10:02:03.750"));
    QCOMPARE(row.sampleFileName, QString("b.wav"));
    QCOMPARE(row.sessionDuration, 123);
    QCOMPARE(row.correctResponse, QString("A"));
    QCOMPARE(row.userResponse, QString("B"));
    QCOMPARE(row.responseTime, 1234);
    QCOMPARE(all[1].responseTime, 99);
    QVERIFY(all[0].trialId < all[1].trialId);
    QCOMPARE(all[2].sessionId, second);
    QCOMPARE(all[2].sampleFileName, QString("a.wav"));

    const QList<TestSessionData> one = database->returnExportDataForSession(second);
    QCOMPARE(one.size(), 1);
    QCOMPARE(one[0].sessionId, second);
    QCOMPARE(one[0].trialId, all[2].trialId);
    QVERIFY(database->returnExportDataForSession(second + 1).isEmpty());
}

void TestDatabaseManager::exportLeavesOutSessionsWithoutTrialsOrFile()
{
    QVERIFY(database->insertAudioFile("/music/a.wav", "a.wav"));
    const int withoutTrials = addSession(5, {});
    const int withTrials = addSession(5, {{"A", "A", 10}});
    QCOMPARE(database->returnExportDataForAllSessions().size(), 1);
    QVERIFY(database->returnExportDataForSession(withoutTrials).isEmpty());

    // Clearing the file list orphans the session: still counted, not exported.
    QVERIFY(database->clearAudioFiles());
    QVERIFY(database->returnExportDataForAllSessions().isEmpty());
    QVERIFY(database->returnExportDataForSession(withTrials).isEmpty());
    QCOMPARE(database->getSessionsWithDuration().size(), 2);
    QCOMPARE(database->getAverageSuccessPerSession(), 100.0);
}

void TestDatabaseManager::exportOfUnstoppedSessionHasEmptyEndDate()
{
    QVERIFY(database->insertAudioFile("/music/a.wav", "a.wav"));
    const int sessionId = addSession(5, {{"A", "A", 10}});

    const QList<TestSessionData> rows = database->returnExportDataForSession(sessionId);
    QCOMPARE(rows.size(), 1);
    QVERIFY(!rows[0].sessionStartDate.isEmpty());
    QCOMPARE(rows[0].sessionEndDate, QString());
    QCOMPARE(rows[0].sessionDuration, 0);
}

namespace {

SessionSettings lowShelfSettings()
{
    SessionSettings settings;
    settings.filterType = FilterType::LowShelf;
    settings.gainDb = -4.5;
    settings.frequencyHz = 250;
    settings.volumePercent = 50;
    settings.serverSampleRate = 48000;
    settings.fileName = "a.wav";
    settings.fileSha256 = QString(64, 'a');
    settings.fileSampleRate = 44100;
    settings.fileChannels = 2;
    settings.fileFrames = 123456789012;
    return settings;
}

} // namespace

void TestDatabaseManager::sessionSettingsRoundTrip()
{
    const int plain = database->createTestSession(1, 5);
    const int sessionId = database->createTestSession(1, 12, lowShelfSettings());
    QVERIFY(sessionId > plain);
    QVERIFY(!database->getSessionSettings(plain));

    const std::optional<SessionSettings> read = database->getSessionSettings(sessionId);
    QVERIFY(read);
    QCOMPARE(read->filterType, FilterType::LowShelf);
    QCOMPARE(read->gainDb, -4.5);
    QCOMPARE(read->frequencyHz, 250);
    QCOMPARE(read->volumePercent, 50);
    QCOMPARE(read->serverSampleRate, 48000);
    QCOMPARE(read->fileName, QString("a.wav"));
    QCOMPARE(read->fileSha256, QString(64, 'a'));
    QCOMPARE(read->fileFrames, 123456789012);
    QCOMPARE(read->procedure, QString("fixed"));
    QVERIFY(!read->thresholdDb && !read->loopStartFrame && !read->keepPosition && !read->loudnessMatchDb);
    QCOMPARE(read->unheardAnswers, 0);

    // Plain columns as any other tool reads them; later columns NULL.
    bool ok = false;
    QCOMPARE(runSqlite3(databasePath(),
                        "SELECT session_id, filter_type, gain_db, frequency_hz, volume_percent, server_sample_rate, "
                        "file_name, file_sample_rate, file_channels, file_frames, procedure, threshold_db IS NULL, "
                        "loop_start_frame IS NULL, typeof(gain_db) FROM session_settings;",
                        &ok),
             QString("%1|low_shelf|-4.5|250|50|48000|a.wav|44100|2|123456789012|fixed|1|1|real\n").arg(sessionId));
    QVERIFY(ok);
}

void TestDatabaseManager::refusedSettingsRowLeavesNoSession()
{
    const int first = database->createTestSession(1, 5, lowShelfSettings());
    // A stray settings row holds the id the next session would get, so its
    // settings row cannot be written: the session row must not stay either.
    bool ok = false;
    runSqlite3(databasePath(), QString("INSERT INTO session_settings (session_id) VALUES (%1);").arg(first + 1), &ok);
    QVERIFY(ok);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Database error: .*UNIQUE"));
    QCOMPARE(database->createTestSession(1, 5, lowShelfSettings()), -1);
    QCOMPARE(runSqlite3(databasePath(), "SELECT session_id FROM test_sessions;"), QString("%1\n").arg(first));
    // The connection is usable afterwards, outside any transaction.
    QVERIFY(database->insertTrial(first, "A", "B", 10));
    QCOMPARE(runSqlite3(databasePath(), "SELECT count(*) FROM trials;"), QString("1\n"));
}

void TestDatabaseManager::outcomeUpdatesOnlySessionsWithSettings()
{
    const int plain = database->createTestSession(1, 5);
    const int recorded = database->createTestSession(1, 5, lowShelfSettings());
    SessionOutcome outcome;
    outcome.unheardAnswers = 1;
    outcome.thresholdDb = 2.25;
    QVERIFY(database->updateSessionOutcome(recorded, outcome));
    QVERIFY(!database->updateSessionOutcome(plain, outcome));
    const std::optional<SessionSettings> read = database->getSessionSettings(recorded);
    QCOMPARE(read->unheardAnswers, 1);
    QCOMPARE(read->thresholdDb.value_or(0.0), 2.25);
    QVERIFY(!read->thresholdSd);
    QCOMPARE(read->gainDb, -4.5); // the rest is kept
}

void TestDatabaseManager::trialGainsRoundTrip()
{
    const int sessionId = database->createTestSession(1, 5, lowShelfSettings());
    const int other = database->createTestSession(1, 5, lowShelfSettings());
    QVERIFY(database->insertTrial(sessionId, "A", "A", 10));
    QVERIFY(database->insertTrial(other, "A", "A", 10));
    QVERIFY(database->insertTrial(sessionId, "B", "A", 10));
    QVERIFY(database->insertTrialGain(1, 6.0));
    QVERIFY(database->insertTrialGain(2, 5.0));
    QVERIFY(database->insertTrialGain(3, 4.5));
    QCOMPARE(database->getTrialGainsForSession(sessionId), (QMap<int, double>{{1, 6.0}, {3, 4.5}}));
    QCOMPARE(database->getTrialGainsForSession(other), (QMap<int, double>{{2, 5.0}}));
}

void TestDatabaseManager::trialWithGainStoresBothRows()
{
    const int sessionId = database->createTestSession(1, 80, lowShelfSettings());
    QVERIFY(database->insertTrialWithGain(sessionId, "A", "B", 700, -4.5));
    QVERIFY(database->insertTrialWithGain(sessionId, "B", "B", 800, -8.5));
    const QList<SessionTrial> trials = database->getTrialsForSession(sessionId);
    QCOMPARE(trials.size(), 2);
    QCOMPARE(trials[0].userResponse, QString("B"));
    QCOMPARE(trials[1].responseTime, 800);
    QCOMPARE(database->getTrialGainsForSession(sessionId),
             (QMap<int, double>{{trials[0].trialId, -4.5}, {trials[1].trialId, -8.5}}));
}

// A trial whose gain cannot be stored is not stored either: its answer
// without its gain would misplace every later trial of the staircase.
void TestDatabaseManager::trialWithGainFailsWhole()
{
    const int sessionId = database->createTestSession(1, 80, lowShelfSettings());
    QVERIFY(database->executeQuery("DROP TABLE trial_gains"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Database error: .*trial_gains"));
    QVERIFY(!database->insertTrialWithGain(sessionId, "A", "A", 500, 2.0));
    QCOMPARE(database->getTrialsForSession(sessionId).size(), 0);
    // Without the table the export still runs, with empty gains.
    QVERIFY(database->insertAudioFile("/music/a.wav", "a.wav"));
    QVERIFY(database->insertTrial(sessionId, "A", "A", 500));
    QString error;
    const QList<TestSessionData> rows = database->returnExportDataForAllSessions(&error);
    QCOMPARE(error, QString());
    QCOMPARE(rows.size(), 1);
    QVERIFY(!rows[0].trialGainDb);
}

void TestDatabaseManager::exportCarriesTheTrialGain()
{
    QVERIFY(database->insertAudioFile("/music/a.wav", "a.wav"));
    const int threshold = database->createTestSession(1, 80, lowShelfSettings());
    QVERIFY(database->insertTrialWithGain(threshold, "A", "A", 10, 6.0));
    QVERIFY(database->insertTrialWithGain(threshold, "A", "B", 10, 2.0));
    const int fixed = database->createTestSession(1, 5, lowShelfSettings());
    QVERIFY(database->insertTrial(fixed, "A", "A", 10));

    const QList<TestSessionData> all = database->returnExportDataForAllSessions();
    QCOMPARE(all.size(), 3);
    QCOMPARE(all[0].trialGainDb, std::optional<double>(6.0));
    QCOMPARE(all[1].trialGainDb, std::optional<double>(2.0));
    QVERIFY(!all[2].trialGainDb);
    const QList<TestSessionData> one = database->returnExportDataForSession(threshold);
    QCOMPARE(one.size(), 2);
    QCOMPARE(one[1].trialGainDb, std::optional<double>(2.0));
}

void TestDatabaseManager::failedExportQuerySaysWhy()
{
    QVERIFY(database->insertAudioFile("/music/a.wav", "a.wav"));
    QVERIFY(database->insertTrial(database->createTestSession(1, 5), "A", "A", 10));
    QString error = "stale";
    QCOMPARE(database->returnExportDataForAllSessions(&error).size(), 1);
    QCOMPARE(error, QString());

    bool ok = false;
    runSqlite3(databasePath(), "DROP TABLE trials;", &ok);
    QVERIFY(ok);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Database error: .*trials"));
    QVERIFY(database->returnExportDataForAllSessions(&error).isEmpty());
    QVERIFY2(error.contains("trials"), qPrintable(error));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Database error: .*trials"));
    QVERIFY(database->returnExportDataForSession(1, &error).isEmpty());
    QVERIFY(!error.isEmpty());
}

QTEST_GUILESS_MAIN(TestDatabaseManager)
#include "tst_databasemanager.moc"
