/*
 * Tests the loading indicator that follows an AudioLoader through connectTo, mostly by emitting
 * the loader's signals by hand. It shows text built from the file name and the percent, appears
 * only once a load has lasted longer than the show delay, and keeps track of several loads at
 * once, showing the newest and falling back to an older one when the newest ends. A load that ends
 * as loaded, failed or cancelled is removed, an end for a path never seen changes nothing, and the
 * indicator hides once no load remains. The last test runs a real load of a generated WAV file.
 */
#include "ui/loadingindicator.h"

#include "audio/loading/audioloader.h"
#include "testtone.h"
#include "testwav.h"

#include <QTemporaryDir>
#include <QtTest>

class TestLoadingIndicator : public QObject {
    Q_OBJECT

private slots:
    void showsOnlyAfterTheDelay();
    void quickLoadNeverShows();
    void hidesWhenEveryLoadEnds_data();
    void hidesWhenEveryLoadEnds();
    void followsARealLoad();
};

void TestLoadingIndicator::showsOnlyAfterTheDelay()
{
    AudioLoader loader;
    LoadingIndicator indicator;
    indicator.connectTo(&loader);
    QVERIFY(indicator.isHidden());
    indicator.setShowDelay(100);

    // A load at 0 % does not show the indicator at once.
    emit loader.progress("/music/long piece.wav", 0);
    QVERIFY(indicator.isHidden());
    emit loader.progress("/music/long piece.wav", 42);
    // Text and percent update even while the indicator is hidden; the text uses only the file name
    // from the path.
    QCOMPARE(indicator.text(), QString("Loading long piece.wav... 42 %"));
    QCOMPARE(indicator.percent(), 42);
    // After 30 ms of a 100 ms delay it is still hidden, and it appears later without any further
    // progress signal.
    QTest::qWait(30);
    QVERIFY(indicator.isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(!indicator.isHidden(), 5000);
}

void TestLoadingIndicator::quickLoadNeverShows()
{
    AudioLoader loader;
    LoadingIndicator indicator;
    indicator.connectTo(&loader);
    indicator.setShowDelay(50);
    emit loader.progress("/music/a.wav", 0);
    emit loader.progress("/music/a.wav", 100);
    // The load ends before the 50 ms delay has passed, so waiting three times that long still
    // shows nothing.
    emit loader.loaded("/music/a.wav", 0, nullptr);
    QTest::qWait(150);
    QVERIFY(indicator.isHidden());
}

void TestLoadingIndicator::hidesWhenEveryLoadEnds_data()
{
    QTest::addColumn<int>("ending"); // 0 loaded, 1 failed, 2 cancelled
    QTest::newRow("loaded") << 0;
    QTest::newRow("failed") << 1;
    QTest::newRow("cancelled") << 2;
}

void TestLoadingIndicator::hidesWhenEveryLoadEnds()
{
    QFETCH(int, ending);
    AudioLoader loader;
    LoadingIndicator indicator;
    indicator.connectTo(&loader);
    indicator.setShowDelay(0);
    const auto end = [&](const QString& path) {
        if (ending == 0)
            emit loader.loaded(path, 48000, nullptr);
        else if (ending == 1)
            emit loader.failed(path, "Could not load");
        else
            emit loader.cancelled(path);
    };

    // With no delay, the later of the two loads is the one shown.
    emit loader.progress("/music/a.wav", 10);
    emit loader.progress("/music/b.aiff", 60);
    QTRY_VERIFY(!indicator.isHidden());
    QCOMPARE(indicator.text(), QString("Loading b.aiff... 60 %"));

    // Ending the newest load brings the older one back into view with its last percent.
    end("/music/b.aiff");
    QVERIFY(!indicator.isHidden());
    QCOMPARE(indicator.text(), QString("Loading a.wav... 10 %"));
    end("/music/other.wav"); // never seen: no effect
    QVERIFY(!indicator.isHidden());
    end("/music/a.wav");
    QVERIFY(indicator.isHidden());
}

void TestLoadingIndicator::followsARealLoad()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("long.wav");
    // Twenty seconds of tone makes the load long enough to send several progress signals.
    QVERIFY(TestWav::write(path, TestTone::sine(440, 44100, 20 * 44100), 1, 44100));

    AudioLoader loader;
    LoadingIndicator indicator;
    indicator.connectTo(&loader);
    indicator.setShowDelay(0);
    QSignalSpy loadedSpy(&loader, &AudioLoader::loaded);
    bool shown = false;
    QStringList texts;
    connect(&loader, &AudioLoader::progress, this, [&] {
        QCoreApplication::processEvents(); // let the show timer fire
        shown = shown || !indicator.isHidden();
        texts << indicator.text();
    });
    loader.request(path, 48000);
    // The wait is generous because the load of a long file runs asynchronously.
    QVERIFY(loadedSpy.wait(30000));
    QVERIFY(shown);
    // Progress reached both 0 % and 100 %, and the indicator was shown at some point and then
    // hidden again once the load finished.
    QVERIFY(indicator.isHidden());
    QVERIFY(texts.contains("Loading long.wav... 0 %"));
    QVERIFY(texts.contains("Loading long.wav... 100 %"));
}

QTEST_MAIN(TestLoadingIndicator)
#include "tst_loadingindicator.moc"
