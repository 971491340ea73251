// Durations of stored local session times across daylight-saving changes.
// Runs with TZ=Europe/Berlin: in 2026 clocks go from 02:00 to 03:00 on
// 29 March and from 03:00 back to 02:00 on 25 October.
#include "session/sessionduration.h"

#include <QTimeZone>
#include <QtTest>

class TestSessionDuration : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void seconds_data();
    void seconds();
};

void TestSessionDuration::initTestCase()
{
    // Every expected duration below follows Berlin's rules, so the test stops here under any other
    // system zone.
    QCOMPARE(QTimeZone::systemTimeZoneId(), QByteArray("Europe/Berlin"));
}

void TestSessionDuration::seconds_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("duration");

    QTest::newRow("plain") << "2026-01-05T10:00:00.000" << "2026-01-05T10:02:05.250" << 125;
    // Milliseconds are dropped from each time before subtracting, so 00.900 and 01.100 become 00
    // and 01, one second apart even though only 200 ms separate them.
    QTest::newRow("milliseconds dropped per time") << "2026-01-05T10:00:00.900" << "2026-01-05T10:00:01.100" << 1;
    QTest::newRow("spring change: one hour, not two")
        << "2026-03-29T01:30:00.000" << "2026-03-29T03:30:00.000" << 3600;
    // 01:59:30 in winter time is 00:59:30 UTC, and 03:00:30 in summer time is 01:00:30 UTC, so the
    // gap is one minute.
    QTest::newRow("spring change, a minute across")
        << "2026-03-29T01:59:30.000" << "2026-03-29T03:00:30.000" << 60;
    // 01:30 in summer time is 23:30 UTC the day before, and 03:30 in winter time is 02:30 UTC, so
    // the gap is three hours.
    QTest::newRow("autumn change: three hours, not two")
        << "2026-10-25T01:30:00.000" << "2026-10-25T03:30:00.000" << 3 * 3600;
    // Twenty minutes matches reading the start 02:50 as summer time (00:50 UTC) and the end 02:10
    // as winter time (01:10 UTC). The in-order row below expects the plain 40 minutes.
    QTest::newRow("autumn repeated hour, end reads earlier")
        << "2026-10-25T02:50:00.000" << "2026-10-25T02:10:00.000" << 20 * 60;
    QTest::newRow("autumn repeated hour, in order")
        << "2026-10-25T02:10:00.000" << "2026-10-25T02:50:00.000" << 40 * 60;
    QTest::newRow("into the repeated hour")
        << "2026-10-25T01:50:00.000" << "2026-10-25T02:20:00.000" << 30 * 60;
    QTest::newRow("out of the repeated hour")
        << "2026-10-25T02:40:00.000" << "2026-10-25T03:10:00.000" << 30 * 60;
    // A negative difference is expected to come out as zero.
    QTest::newRow("end before start is never negative")
        << "2026-01-05T10:00:00.000" << "2026-01-05T09:00:00.000" << 0;
    // These dates, past 2100, check that the daylight-saving changes still apply that far ahead.
    QTest::newRow("spring change after 2100") << "2101-03-27T01:30:00.000" << "2101-03-27T03:30:00.000" << 3600;
    QTest::newRow("autumn change after 2100") << "2101-10-30T01:30:00.000" << "2101-10-30T03:30:00.000" << 3 * 3600;
    QTest::newRow("space for the T, no milliseconds") << "2026-01-05 10:00:00" << "2026-01-05T10:02:05" << 125;
    QTest::newRow("no seconds") << "2026-01-05T10:00" << "2026-01-05T10:02:05.250" << 125;
    QTest::newRow("repeated autumn hour, no milliseconds")
        << "2026-10-25 02:50:00" << "2026-10-25 02:10:00" << 20 * 60;
    // An hour of 24 is expected to read as 00:00 of the same day, so an end ten seconds after
    // midnight gives 10.
    QTest::newRow("out of range hour reads as midnight") << "2026-01-05T24:00:00.000" << "2026-01-05T00:00:10.000" << 10;
    // An empty end or an unparsable start gives 0, not an error.
    QTest::newRow("never stopped") << "2026-01-05T10:00:00.000" << "" << 0;
    QTest::newRow("unreadable") << "yesterday" << "2026-01-05T10:00:00.000" << 0;
}

void TestSessionDuration::seconds()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(int, duration);
    QCOMPARE(SessionDuration::seconds(start, end), duration);
}

QTEST_GUILESS_MAIN(TestSessionDuration)
#include "tst_sessionduration.moc"
