// The playback position as the audio screens show it.
#include "ui/positiontext.h"

#include <QtTest>

// Checks, row by row, that PositionText::format turns a frame index and sample rate into
// "minutes:seconds.tenths" text, with each data row feeding one run of the test below.
class TestPositionText : public QObject {
    Q_OBJECT

private slots:
    void formatsMinutesSecondsAndTenths_data()
    {
        QTest::addColumn<qulonglong>("frame");
        QTest::addColumn<int>("sampleRate");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << 0ULL << 44100 << "00:00.0";
        // 4409 frames at 44100 Hz is just below 0.1 s, so tenths are truncated rather than
        // rounded.
        QTest::newRow("just under a tenth") << 4409ULL << 44100 << "00:00.0";
        QTest::newRow("a tenth") << 4410ULL << 44100 << "00:00.1";
        QTest::newRow("minute and a bit") << qulonglong(83.4 * 48000) << 48000 << "01:23.4";
        QTest::newRow("last tenth of a minute") << 59ULL * 44100 + 39690 << 44100 << "00:59.9";
        QTest::newRow("ten minutes") << 600ULL * 96000 << 96000 << "10:00.0";
        // The minutes field is not capped at two digits: 6000 s gives 100 minutes.
        QTest::newRow("beyond 99 minutes") << 6000ULL * 44100 << 44100 << "100:00.0";
        // A zero sample rate expects placeholder text instead of a division.
        QTest::newRow("no rate") << 1000ULL << 0 << "--:--.-";
    }

    void formatsMinutesSecondsAndTenths()
    {
        QFETCH(qulonglong, frame);
        QFETCH(int, sampleRate);
        QFETCH(QString, text);
        QCOMPARE(PositionText::format(std::size_t(frame), sampleRate), text);
    }
};

QTEST_APPLESS_MAIN(TestPositionText)
#include "tst_positiontext.moc"
