// Denormal numbers count as zero while a FlushToZeroScope lives, and behave
// normally again once it ends.
#include "dsp/flushtozeroscope.h"

#include <QtTest>

namespace {

// Through volatiles, so that the compiler computes nothing ahead of time.
float halfOf(float value)
{
    volatile float operand = value;
    volatile float half = 0.5f;
    return operand * half;
}

double halfOf(double value)
{
    volatile double operand = value;
    volatile double half = 0.5;
    return operand * half;
}

} // namespace

class TestFlushToZeroScope : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
#if !defined(__x86_64__) && !defined(__SSE__) && !defined(__aarch64__)
        QSKIP("no flush-to-zero on this CPU");
#endif
    }

    void denormalsBecomeZeroInsideOnly()
    {
        const float smallFloat = 1e-39f;  // denormal
        const double smallDouble = 1e-310; // denormal
        QVERIFY(halfOf(smallFloat) != 0.0f);
        QVERIFY(halfOf(smallDouble) != 0.0);
        {
            const FlushToZeroScope scope;
            QCOMPARE(halfOf(smallFloat), 0.0f);
            QCOMPARE(halfOf(smallDouble), 0.0);
            // A normal operand whose result would be denormal gives zero too.
            QCOMPARE(halfOf(1.5e-38f), 0.0f);
            QCOMPARE(halfOf(1.0f), 0.5f);
        }
        QVERIFY(halfOf(smallFloat) != 0.0f);
        QVERIFY(halfOf(smallDouble) != 0.0);
    }

    void nestedScopesRestoreTheOuterMode()
    {
        {
            const FlushToZeroScope outer;
            {
                const FlushToZeroScope inner;
                QCOMPARE(halfOf(1e-39f), 0.0f);
            }
            QCOMPARE(halfOf(1e-39f), 0.0f);
        }
        QVERIFY(halfOf(1e-39f) != 0.0f);
    }
};

QTEST_GUILESS_MAIN(TestFlushToZeroScope)
#include "tst_flushtozeroscope.moc"
