/*
 * Tests SystemMemory's parser for meminfo text. It reads the MemAvailable line, converts kB to
 * bytes by multiplying by 1024, and returns -1 when that line is missing, its number is
 * unreadable, its unit is not kB or the text is empty. The last test reads the value for the
 * running machine.
 */
#include "audio/loading/systemmemory.h"

#include <QtTest>

class TestSystemMemory : public QObject {
    Q_OBJECT

private slots:
    void parsesMemAvailable_data()
    {
        QTest::addColumn<QByteArray>("meminfo");
        QTest::addColumn<qint64>("bytes");

        // Other keys come before and after; only MemAvailable counts: 21000000 kB is 21504000000
        // bytes, beyond 32 bits, hence the qint64 multiply.
        QTest::newRow("kernel layout") << QByteArray("MemTotal:       24576000 kB\n"
                                                     "MemFree:        18000000 kB\n"
                                                     "MemAvailable:   21000000 kB\n"
                                                     "Buffers:           12345 kB\n")
                                       << qint64(21000000) * 1024;
        QTest::newRow("last line, no newline") << QByteArray("MemFree: 1 kB\nMemAvailable: 7 kB") << qint64(7 * 1024);
        QTest::newRow("missing (old kernel)") << QByteArray("MemTotal: 100 kB\nMemFree: 50 kB\n") << qint64(-1);
        QTest::newRow("garbled number") << QByteArray("MemAvailable: lots kB\n") << qint64(-1);
        // A unit other than kB, here MB, gives -1 rather than a rescaled value.
        QTest::newRow("unknown unit") << QByteArray("MemAvailable: 5 MB\n") << qint64(-1);
        QTest::newRow("empty") << QByteArray() << qint64(-1);
    }

    void parsesMemAvailable()
    {
        QFETCH(QByteArray, meminfo);
        QFETCH(qint64, bytes);
        QCOMPARE(SystemMemory::parseAvailableBytes(meminfo), bytes);
    }

    void readsThisMachine()
    {
        // Checks only that the value is positive, since the real figure changes from run to run.
        const qint64 available = SystemMemory::availableBytes();
        QVERIFY2(available > 0, "Linux has had MemAvailable since 3.14");
    }
};

QTEST_GUILESS_MAIN(TestSystemMemory)
#include "tst_systemmemory.moc"
