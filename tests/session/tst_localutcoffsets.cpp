// The table of a zone's offsets against the zone itself: at every
// transition, a second either side of it, and at instants spread over the
// table and beyond its ends.
#include "session/localutcoffsets.h"

#include <QDateTime>
#include <QtTest>

#include <random>

// Qt Test class with one data-driven slot: for each zone row it compares LocalUtcOffsets::at with
// QTimeZone::offsetFromUtc at every collected instant.
class TestLocalUtcOffsets : public QObject {
    Q_OBJECT
private slots:
    // The rows cover whole-hour summer time, a half-hour summer shift, a southern-hemisphere
    // schedule, a zone without summer time, and UTC itself.
    void agreesWithTheZone_data()
    {
        QTest::addColumn<QByteArray>("zoneId");
        QTest::newRow("central Europe") << QByteArray("Europe/Berlin");
        QTest::newRow("half-hour summer time") << QByteArray("Australia/Lord_Howe");
        QTest::newRow("southern hemisphere") << QByteArray("America/Santiago");
        QTest::newRow("no summer time") << QByteArray("Asia/Kolkata");
        QTest::newRow("UTC") << QByteArray("UTC");
    }
    void agreesWithTheZone()
    {
        QFETCH(QByteArray, zoneId);
        const QTimeZone zone(zoneId);
        // An unknown id gives an invalid QTimeZone, and stopping here keeps the table from being
        // compared against a zone with no data.
        QVERIFY(zone.isValid());
        const LocalUtcOffsets offsets(zone);

        const auto utc = [](qint64 seconds) { return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC); };
        // Both the transitions and the random instants are taken only from this 1950 to 2130 span,
        // measured in UTC seconds.
        const qint64 from = QDateTime(QDate(1950, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
        const qint64 to = QDateTime(QDate(2130, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
        QList<qint64> instants;
        for (const QTimeZone::OffsetData& transition : zone.transitions(utc(from), utc(to))) {
            // Each transition adds three instants: the second before, the instant itself and the
            // second after. A table that switches one second early or late then fails.
            for (qint64 shift : {-1, 0, 1})
                instants.append(transition.atUtc.toSecsSinceEpoch() + shift);
        }
        // Seed 7 makes the 5000 random instants the same on every run, so a failure can be
        // repeated.
        std::mt19937_64 random(7);
        std::uniform_int_distribution<qint64> anywhere(from, to);
        for (int i = 0; i < 5000; ++i)
            instants.append(anywhere(random));
        for (qint64 instant : std::as_const(instants)) {
            const int expected = zone.offsetFromUtc(utc(instant));
            // The failure message gives the table's offset and the instant in ISO form. The zone's
            // expected offset is not included.
            QVERIFY2(offsets.at(instant) == expected,
                     qPrintable(QString("%1 at %2").arg(offsets.at(instant)).arg(utc(instant).toString(Qt::ISODate))));
        }
    }
};

QTEST_GUILESS_MAIN(TestLocalUtcOffsets)
#include "tst_localutcoffsets.moc"
