/*
 * Checks ShelfFilter, a second-order low or high shelf whose coefficients get_B and get_A return,
 * and which filters one float at a time through process_sample. Coefficients are read through
 * FrequencyResponseHelper and checked against reference values, reference levels, the shelf shape
 * over many settings, stability for corner frequencies at or above Nyquist, a long-double model of
 * the recursion and the level of a filtered sine. A process-wide replacement of operator new
 * counts heap allocations, and the last slot uses it to show process_sample allocates nothing.
 */
#include "dsp/frequencyresponsehelper.h"
#include "dsp/shelffilter.h"

#include <QtTest>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <vector>

// Counts every heap allocation of the process, to prove that the per-sample
// path allocates nothing.
static std::atomic<long> allocationCount{0};

// Replaces the global allocation function, so allocations anywhere in the process, Qt included,
// are counted.
void* operator new(std::size_t size)
{
    // Relaxed order is enough: the counter is only read before and after a loop on the same
    // thread.
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    // A request for 0 bytes asks malloc for 1, so a successful call never returns a null pointer.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    // Failure throws std::bad_alloc as the standard requires of operator new.
    throw std::bad_alloc();
}
// Every replaced delete returns memory with free, since all memory here comes from malloc.
void operator delete(void* p) noexcept
{
    std::free(p);
}
// The sized form is replaced too so that no path reaches the library's own delete.
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void* operator new[](std::size_t size)
{
    // Array allocations go through the counting operator new and so are counted once each.
    return operator new(size);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

// Sample rate of every check that gives none of its own.
const double sampleRate = 44100.0;
// 2π, used to turn frequency and sample index into a sine phase.
const double twoPi = 6.283185307179586;

double responseAt(const ShelfFilter& filter, double hz, double rate = sampleRate)
{
    // Evaluates the filter's own b and a at one frequency and returns its level in dB.
    return FrequencyResponseHelper::calculate_frequency_response(filter.get_B(), filter.get_A(), rate, {hz}).at(0);
}

// Both poles of 1 + a1 z^-1 + a2 z^-2 inside the unit circle.
bool isStable(const std::vector<double>& a)
{
    // For a0 = 1, the poles lie inside the unit circle exactly when |a2| < 1 and |a1| < 1 + a2.
    return std::abs(a[2]) < 1.0 && std::abs(a[1]) < 1.0 + a[2];
}

std::vector<float> randomSignal(std::size_t length)
{
    // A fixed seed makes the noise, and so every comparison built on it, the same on each run.
    std::mt19937 generator(1234);
    std::uniform_real_distribution<float> amplitude(-1.0f, 1.0f);
    std::vector<float> signal(length);
    for (float& s : signal)
        s = amplitude(generator);
    return signal;
}

} // namespace

class TestShelfFilter : public QObject {
    Q_OBJECT

private slots:
    void coefficients_data();
    void coefficients();
    void responseAtReferencePoints_data();
    void responseAtReferencePoints();
    void shelfShape_data();
    void shelfShape();
    void zeroGainPassesSignalUnchanged_data();
    void zeroGainPassesSignalUnchanged();
    void unknownTypeIsHighShelf();
    void frequencyAtOrAboveNyquistStaysFiniteAndStable_data();
    void frequencyAtOrAboveNyquistStaysFiniteAndStable();
    void impulseResponseFollowsRecursion_data();
    void impulseResponseFollowsRecursion();
    void sineAmplitudeMatchesResponse_data();
    void sineAmplitudeMatchesResponse();
    void processSampleDoesNotAllocate();
};

void TestShelfFilter::coefficients_data()
{
    QTest::addColumn<FilterType>("type");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<double>("gain");
    QTest::addColumn<QList<double>>("expectedB");
    QTest::addColumn<QList<double>>("expectedA");

    QTest::newRow("high shelf 10000 +12 dB") << FilterType::HighShelf << 10000.0 << 12.0
                                             << QList<double>{2.1149994, -1.1831780, 0.4810516}
                                             << QList<double>{1.0, 0.2317868, 0.1810862};
    QTest::newRow("low shelf 10000 +12 dB") << FilterType::LowShelf << 10000.0 << 12.0
                                            << QList<double>{1.8823039, 0.4362932, 0.3408593}
                                            << QList<double>{1.0, -0.5594224, 0.2274476};
}

void TestShelfFilter::coefficients()
{
    QFETCH(FilterType, type);
    QFETCH(double, frequency);
    QFETCH(double, gain);
    QFETCH(QList<double>, expectedB);
    QFETCH(QList<double>, expectedA);

    // Normalised form: three coefficients each with a0 exactly 1.0, and the others within 1e-6 of
    // the listed values.
    const ShelfFilter filter(sampleRate, frequency, gain, type);
    const std::vector<double>& b = filter.get_B();
    const std::vector<double>& a = filter.get_A();
    QCOMPARE(b.size(), std::size_t(3));
    QCOMPARE(a.size(), std::size_t(3));
    QCOMPARE(a[0], 1.0);
    for (int i = 0; i < 3; ++i) {
        QVERIFY2(std::abs(b[i] - expectedB[i]) < 1e-6, qPrintable(QString("b[%1] = %2").arg(i).arg(b[i], 0, 'g', 17)));
        QVERIFY2(std::abs(a[i] - expectedA[i]) < 1e-6, qPrintable(QString("a[%1] = %2").arg(i).arg(a[i], 0, 'g', 17)));
    }
}

void TestShelfFilter::responseAtReferencePoints_data()
{
    QTest::addColumn<FilterType>("type");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<double>("gain");
    QTest::addColumn<double>("hz");
    QTest::addColumn<double>("expectedDb");
    QTest::addColumn<double>("tolerance");

    const double corner = 10000.0;
    // 20 Hz is not quite DC, so a high shelf only gets within 0.01 dB of flat there.
    QTest::newRow("high 20 Hz") << FilterType::HighShelf << 10000.0 << 12.0 << 20.0 << 0.0 << 0.01;
    // At its corner frequency the shelf gives exactly half its dB gain, 6 of 12.
    QTest::newRow("high corner") << FilterType::HighShelf << 10000.0 << 12.0 << corner << 6.0 << 1e-9;
    QTest::newRow("high 22050 Hz") << FilterType::HighShelf << 10000.0 << 12.0 << 22050.0 << 12.0 << 1e-9;
    QTest::newRow("low 20 Hz") << FilterType::LowShelf << 10000.0 << 12.0 << 20.0 << 12.0 << 0.01;
    QTest::newRow("low corner") << FilterType::LowShelf << 10000.0 << 12.0 << corner << 6.0 << 1e-9;
    QTest::newRow("low 22050 Hz") << FilterType::LowShelf << 10000.0 << 12.0 << 22050.0 << 0.0 << 1e-9;
    // With the corner at 1000 Hz, 20 Hz sits only 50 times lower, so the -20 dB floor is only
    // reached to within 0.1 dB.
    QTest::newRow("low -20 dB 20 Hz") << FilterType::LowShelf << 1000.0 << -20.0 << 20.0 << -20.0 << 0.1;
    QTest::newRow("low -20 dB corner")
        << FilterType::LowShelf << 1000.0 << -20.0 << 1000.0 << -10.0 << 1e-9;
}

void TestShelfFilter::responseAtReferencePoints()
{
    QFETCH(FilterType, type);
    QFETCH(double, frequency);
    QFETCH(double, gain);
    QFETCH(double, hz);
    QFETCH(double, expectedDb);
    QFETCH(double, tolerance);

    const double db = responseAt(ShelfFilter(sampleRate, frequency, gain, type), hz);
    QVERIFY2(std::abs(db - expectedDb) <= tolerance, qPrintable(QString("%1 dB").arg(db, 0, 'g', 17)));
}

// A shelf reaches its full gain at one end of the band, 0 dB at the other and
// half its gain (in dB) at its frequency in Hz, whatever the settings and the
// sample rate. The tolerance allows for the digits that a very low corner
// loses near 0 Hz.
void TestShelfFilter::shelfShape_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<FilterType>("type");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<double>("gain");

    // 2 rates × 2 types × 4 corners × 6 gains give 96 rows, each named after its settings.
    for (const double rate : {44100.0, 48000.0}) {
        for (const FilterType type : {FilterType::HighShelf, FilterType::LowShelf}) {
            for (const double frequency : {20.0, 1000.0, 8000.0, 20000.0}) {
                for (const double gain : {-24.0, -3.0, 0.5, 6.0, 12.5, 24.0}) {
                    const QString name = QString("%1 Hz %2 %3 %4 dB")
                                             .arg(rate)
                                             .arg(type == FilterType::HighShelf ? "high" : "low")
                                             .arg(frequency)
                                             .arg(gain);
                    QTest::newRow(qPrintable(name)) << rate << type << frequency << gain;
                }
            }
        }
    }
}

void TestShelfFilter::shelfShape()
{
    QFETCH(double, rate);
    QFETCH(FilterType, type);
    QFETCH(double, frequency);
    QFETCH(double, gain);

    const ShelfFilter filter(rate, frequency, gain, type);
    const bool low = type == FilterType::LowShelf;
    // At 0 Hz a low shelf gives its full gain and a high shelf 0 dB.
    QVERIFY(std::abs(responseAt(filter, 0.0, rate) - (low ? gain : 0.0)) < 1e-6);
    // At Nyquist the roles swap: 0 dB for a low shelf and full gain for a high shelf.
    QVERIFY(std::abs(responseAt(filter, rate / 2, rate) - (low ? 0.0 : gain)) < 1e-6);
    // Half the gain in dB at the corner, within 1e-6, for every row, including 20 kHz at 44.1 kHz
    // close to Nyquist.
    QVERIFY(std::abs(responseAt(filter, frequency, rate) - gain / 2) < 1e-6);
}

void TestShelfFilter::zeroGainPassesSignalUnchanged_data()
{
    QTest::addColumn<FilterType>("type");
    QTest::newRow("high") << FilterType::HighShelf;
    QTest::newRow("low") << FilterType::LowShelf;
}

void TestShelfFilter::zeroGainPassesSignalUnchanged()
{
    QFETCH(FilterType, type);

    ShelfFilter filter(sampleRate, 3000.0, 0.0, type);
    // With 0 dB gain the numerator equals the denominator to 1e-15, so H is 1.
    for (int i = 0; i < 3; ++i)
        QVERIFY(std::abs(filter.get_B()[i] - filter.get_A()[i]) < 1e-15);
    for (const float s : randomSignal(4096))
        QVERIFY(std::abs(filter.process_sample(s) - s) <= 1e-7f);
}

void TestShelfFilter::unknownTypeIsHighShelf()
{
    const ShelfFilter high(sampleRate, 5000.0, 9.0, FilterType::HighShelf);
    // A value of the enum with no named case yields the high shelf's coefficients exactly.
    const ShelfFilter other(sampleRate, 5000.0, 9.0, static_cast<FilterType>(7));
    QCOMPARE(other.get_B(), high.get_B());
    QCOMPARE(other.get_A(), high.get_A());
}

void TestShelfFilter::frequencyAtOrAboveNyquistStaysFiniteAndStable_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("frequency");
    QTest::newRow("slider's highest at 44100") << 44100.0 << 20000.0;
    QTest::newRow("exactly Nyquist") << 44100.0 << 22050.0;
    QTest::newRow("slider's highest at 32000") << 32000.0 << 20000.0;
    QTest::newRow("far above at 22050") << 22050.0 << 20000.0;
}

// The training slider reaches 20 kHz whatever rate the server runs at.
void TestShelfFilter::frequencyAtOrAboveNyquistStaysFiniteAndStable()
{
    QFETCH(double, rate);
    QFETCH(double, frequency);
    // Both shapes at +24 dB, the far end of the gain range, must give finite coefficients and
    // poles inside the unit circle.
    for (const FilterType type : {FilterType::HighShelf, FilterType::LowShelf}) {
        const ShelfFilter filter(rate, frequency, 24.0, type);
        for (int i = 0; i < 3; ++i) {
            QVERIFY(std::isfinite(filter.get_B()[i]));
            QVERIFY(std::isfinite(filter.get_A()[i]));
        }
        QVERIFY(isStable(filter.get_A()));
    }
}

void TestShelfFilter::impulseResponseFollowsRecursion_data()
{
    QTest::addColumn<FilterType>("type");
    QTest::newRow("high") << FilterType::HighShelf;
    QTest::newRow("low") << FilterType::LowShelf;
}

void TestShelfFilter::impulseResponseFollowsRecursion()
{
    QFETCH(FilterType, type);

    ShelfFilter filter(sampleRate, 10000.0, 12.0, type);
    const std::vector<double> b = filter.get_B();
    const std::vector<double> a = filter.get_A();

    // The first output of an impulse is b0, and the second is b1 - a1 b0, with state starting at
    // zero.
    QCOMPARE(filter.process_sample(1.0f), static_cast<float>(b[0]));
    // The outputs so far serve as h[1] and h[0] to seed the recursion below.
    QCOMPARE(filter.process_sample(0.0f), static_cast<float>(b[1] - a[1] * b[0]));

    // h[n] = b[n] - a1 h[n-1] - a2 h[n-2], with b[n] = 0 beyond the third tap.
    long double h1 = b[1] - a[1] * b[0];
    long double h2 = b[0];
    // 200 samples of the impulse tail, computed in long double as the model, must each match the
    // filter within 1e-6.
    for (int n = 2; n < 200; ++n) {
        const long double tap = n == 2 ? b[2] : 0.0L;
        const long double h = tap - a[1] * h1 - a[2] * h2;
        const float y = filter.process_sample(0.0f);
        QVERIFY2(std::abs(y - static_cast<double>(h)) < 1e-6, qPrintable(QString("sample %1").arg(n)));
        // Shift the two previous outputs along for the next step.
        h2 = h1;
        h1 = h;
    }
}

void TestShelfFilter::sineAmplitudeMatchesResponse_data()
{
    QTest::addColumn<FilterType>("type");
    QTest::addColumn<double>("hz");

    // Frequencies with a whole number of periods in one second.
    for (const FilterType type : {FilterType::HighShelf, FilterType::LowShelf}) {
        const char* name = type == FilterType::HighShelf ? "high" : "low";
        // Each is a whole number of cycles per 44100 samples, so summing over one second cancels
        // the cross terms exactly.
        for (const double hz : {100.0, 441.0, 1575.0, 4410.0, 11025.0})
            QTest::newRow(qPrintable(QString("%1 %2 Hz").arg(name).arg(hz))) << type << hz;
    }
}

// The recursion in the time domain must produce the gain that the transfer
// function predicts.
void TestShelfFilter::sineAmplitudeMatchesResponse()
{
    QFETCH(FilterType, type);
    QFETCH(double, hz);

    ShelfFilter filter(sampleRate, 10000.0, 12.0, type);
    const int length = static_cast<int>(sampleRate);
    // One full second is run first so that the start transient has died away before measuring.
    for (int n = 0; n < length; ++n) // settle
        filter.process_sample(static_cast<float>(0.25 * std::sin(twoPi * hz * n / sampleRate)));

    double inPhase = 0.0, quadrature = 0.0;
    for (int n = 0; n < length; ++n) {
        const double phase = twoPi * hz * n / sampleRate;
        const double y = filter.process_sample(static_cast<float>(0.25 * std::sin(phase)));
        // Correlates the output with sine and cosine at the input frequency, which picks out its
        // level whatever its phase.
        inPhase += y * std::sin(phase);
        quadrature += y * std::cos(phase);
    }
    // The peak is 2 × |(in-phase, quadrature)| / N; a pure sine of peak A gives sums of A N / 2.
    const double amplitude = 2.0 * std::hypot(inPhase, quadrature) / length;
    // The expected peak is the 0.25 input scaled by the linear gain, 10^(dB / 20).
    const double expected = 0.25 * std::pow(10.0, responseAt(filter, hz) / 20.0);
    // Relative error must stay below 1e-4.
    QVERIFY2(std::abs(amplitude / expected - 1.0) < 1e-4,
             qPrintable(QString("amplitude %1, expected %2").arg(amplitude).arg(expected)));
}

void TestShelfFilter::processSampleDoesNotAllocate()
{
    ShelfFilter filter(sampleRate, 10000.0, 12.0, FilterType::HighShelf);
    // The signal is built before counting starts, so its own allocation does not count.
    const std::vector<float> signal = randomSignal(4096);
    float sink = 0.0f;

    const long before = allocationCount.load();
    for (const float s : signal)
        sink += filter.process_sample(s);
    const long after = allocationCount.load();

    QVERIFY(std::isfinite(sink));
    // Exactly zero allocations are allowed over 4096 calls.
    QCOMPARE(after - before, 0L);
}

QTEST_GUILESS_MAIN(TestShelfFilter)
#include "tst_shelffilter.moc"
