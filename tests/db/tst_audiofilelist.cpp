/*
 * Tests AudioFileList against a ScratchDatabase that init creates anew before every test function
 * and cleanup destroys after it, so the ids each test expects, starting at 1, do not depend on
 * earlier tests. Each test inserts paths and reads them back through all() in id order. One test
 * also records a session with trials through DatabaseSessionStore and reads them back through
 * StatisticsQueries, to see what clear() leaves behind.
 */
#include "db/audiofilelist.h"

#include "db/databasesessionstore.h"
#include "db/statisticsqueries.h"

#include "scratchdatabase.h"

#include <QtTest>

#include <memory>

// The imported files: one entry per path text, cleared without touching the
// sessions played with them.
class TestAudioFileList : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void insertRejectsOnlyTheSamePathText_data();
    void insertRejectsOnlyTheSamePathText();
    void clearLeavesSessionsAndTrials();
    void idsStartAgainAfterClear();

private:
    std::unique_ptr<ScratchDatabase> database;
};

void TestAudioFileList::init()
{
    database = std::make_unique<ScratchDatabase>();
    QVERIFY(database->isValid());
}

void TestAudioFileList::cleanup()
{
    database.reset();
}

void TestAudioFileList::insertRejectsOnlyTheSamePathText_data()
{
    QTest::addColumn<QString>("secondPath");
    QTest::addColumn<bool>("accepted");

    // The first row is the only rejection; every other row differs from the first path in some way
    // and must be kept.
    QTest::newRow("same path") << "/music/take 1.wav" << false;
    // Duplicates are told apart by exact text, so a change of letter case alone counts as a new
    // entry.
    QTest::newRow("other case") << "/music/Take 1.wav" << true;
    // Both texts name one file on disk, yet the row expects acceptance: dot segments are not
    // resolved before comparing.
    QTest::newRow("same file through another path text") << "/music/../music/take 1.wav" << true;
    QTest::newRow("other file") << "/music/take 2.wav" << true;
}

void TestAudioFileList::insertRejectsOnlyTheSamePathText()
{
    QFETCH(QString, secondPath);
    QFETCH(bool, accepted);

    AudioFileList files(database->manager());
    QVERIFY(files.insert("/music/take 1.wav", "take 1.wav"));
    QCOMPARE(files.insert(secondPath, "second.wav"), accepted);

    const QList<AudioSample> listed = files.all();
    // A rejected insert must add nothing, so the list keeps only the first entry.
    QCOMPARE(listed.size(), accepted ? 2 : 1);
    QCOMPARE(listed[0].sampleId, 1);
    QCOMPARE(listed[0].fileName, QString("take 1.wav"));
    QCOMPARE(listed[0].path, QString("/music/take 1.wav"));
    if (accepted) {
        QCOMPARE(listed[1].sampleId, 2);
        QCOMPARE(listed[1].fileName, QString("second.wav"));
        QCOMPARE(listed[1].path, secondPath);
    }
}

void TestAudioFileList::clearLeavesSessionsAndTrials()
{
    AudioFileList files(database->manager());
    QVERIFY(files.insert("/music/a.wav", "a.wav"));
    QVERIFY(files.insert("/music/b.wav", "b.wav"));
    DatabaseSessionStore store(&database->manager());
    // An empty optional becomes -1 instead of being dereferenced, so a failed createSession
    // reaches the storeTrial checks.
    const int sessionId = store.createSession(1, 5, SessionSettings()).value_or(-1);
    QVERIFY(store.storeTrial(sessionId, {"A", "A", 100, std::nullopt}));
    QVERIFY(store.storeTrial(sessionId, {"B", "A", 200, std::nullopt}));

    QVERIFY(files.clear());
    QVERIFY(files.all().isEmpty());
    StatisticsQueries statistics(database->manager());
    // The session and both its trials must survive clearing the file list.
    QCOMPARE(statistics.sessionsWithDuration().size(), 1);
    QCOMPARE(statistics.trialsOfSession(sessionId).size(), 2);
    // Clearing a list that is already empty still reports success.
    QVERIFY(files.clear());
}

void TestAudioFileList::idsStartAgainAfterClear()
{
    AudioFileList files(database->manager());
    QVERIFY(files.insert("/music/a.wav", "a.wav"));
    QVERIFY(files.insert("/music/b.wav", "b.wav"));
    QVERIFY(files.clear());
    QVERIFY(files.insert("/music/c.wav", "c.wav"));

    const QList<AudioSample> listed = files.all();
    QCOMPARE(listed.size(), 1);
    // After clear, numbering restarts at 1 instead of continuing at 3.
    QCOMPARE(listed[0].sampleId, 1);
}

QTEST_GUILESS_MAIN(TestAudioFileList)
#include "tst_audiofilelist.moc"
