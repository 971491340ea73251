// Counts heap allocations and frees made inside the running engine's JACK
// process callback: this binary replaces the global operator new and delete,
// and wraps the process callback it registers with libjack so that counting
// is on exactly while the callback runs on JACK's thread.
#include "audio/jackclientaudioengine.h"
#include "testaudio.h"

#include <QtTest>

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// The flag is per thread, so only allocations on the thread running the callback are counted. The
// counters are atomic because they are written on JACK's thread and read on the test thread.
thread_local bool countingThisThread = false;
std::atomic<long> allocations{0};
std::atomic<long> frees{0};
std::atomic<long> countedPeriods{0};

void* allocate(std::size_t size)
{
    if (countingThisThread)
        ++allocations;
    // A zero-size request becomes 1 byte, so new still returns a distinct, non-null pointer.
    return std::malloc(size ? size : 1);
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (countingThisThread)
        ++allocations;
    const std::size_t align = static_cast<std::size_t>(alignment);
    // aligned_alloc needs a size that is a multiple of the alignment, so the size is rounded up:
    // 20 bytes at alignment 16 becomes 32.
    return std::aligned_alloc(align, (size + align - 1) / align * align);
}

void release(void* pointer)
{
    // Freeing null is not counted; it frees nothing.
    if (pointer && countingThisThread)
        ++frees;
    std::free(pointer);
}

JackProcessCallback engineCallback = nullptr;
void* engineArgument = nullptr;

// The engine's real callback and argument come from globals, so one engine at a time can be
// wrapped. Counting is on only around that call, and a period is counted after it returns.
int countingCallback(jack_nframes_t frames, void*)
{
    countingThisThread = true;
    const int result = engineCallback(frames, engineArgument);
    countingThisThread = false;
    ++countedPeriods;
    return result;
}

} // namespace

// Every form of new and delete is replaced so that all of them pass through the counters. The
// throwing forms turn a null from malloc into bad_alloc, and the nothrow forms return it.
void* operator new(std::size_t size)
{
    if (void* pointer = allocate(size))
        return pointer;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment)
{
    if (void* pointer = allocateAligned(size, alignment))
        return pointer;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment) { return operator new(size, alignment); }
void operator delete(void* pointer) noexcept { release(pointer); }
void operator delete[](void* pointer) noexcept { release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { release(pointer); }
void operator delete(void* pointer, std::align_val_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { release(pointer); }
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept { release(pointer); }

// The engine registers its process callback through this; it gets wrapped.
extern "C" int jack_set_process_callback(jack_client_t* client, JackProcessCallback callback, void* argument)
{
    using Register = int (*)(jack_client_t*, JackProcessCallback, void*);
    // RTLD_NEXT finds libjack's own definition behind this one; static, so it is looked up only
    // once.
    static const auto real = reinterpret_cast<Register>(dlsym(RTLD_NEXT, "jack_set_process_callback"));
    engineCallback = callback;
    engineArgument = argument;
    // libjack is given the wrapper with no argument; the engine's pointer reaches its callback
    // only through the globals.
    return real(client, countingCallback, nullptr);
}

namespace {

// Waits until count more callbacks have run from now, for up to 10 seconds; qWait keeps the event
// loop running meanwhile.
bool waitForPeriods(long count)
{
    const long target = countedPeriods.load() + count;
    QDeadlineTimer deadline(10000);
    while (countedPeriods.load() < target) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(2);
    }
    return true;
}

} // namespace

class TestEngineAllocations : public QObject {
    Q_OBJECT
private slots:
    // Checks that the hooks count on this thread at all, so the zeros asserted later mean
    // something.
    void countingCatchesAnAllocation()
    {
        const long before = allocations.load();
        countingThisThread = true;
        void* probe = ::operator new(16); // a call, which the compiler may not drop
        ::operator delete(probe);
        countingThisThread = false;
        QCOMPARE(allocations.load() - before, 1L);
    }

    void callbackNeverAllocatesOrFrees_data()
    {
        QTest::addColumn<SourceType>("source");
        QTest::addColumn<bool>("modified");
        QTest::newRow("file, reference") << SourceType::File << false;
        QTest::newRow("file, modified") << SourceType::File << true;
        QTest::newRow("live input, reference") << SourceType::JackInput << false;
        QTest::newRow("live input, modified") << SourceType::JackInput << true;
    }
    void callbackNeverAllocatesOrFrees()
    {
        QFETCH(SourceType, source);
        QFETCH(bool, modified);
        JackClientAudioEngine engine;
        // Room for three input ports, which the later addInPort must fit into.
        engine.reserveInPorts(3);
        engine.start();
        engine.connectToPhysical(0, 0);
        engine.connectFromPhysical(0, 0);
        engine.setAudioSource(source);
        engine.setIsPlayingModified(modified);
        QVERIFY(waitForPeriods(3));
        // Counts from start-up are discarded; only the callbacks from here on must make no
        // allocation.
        allocations = 0;
        frees = 0;
        const long periodsBefore = countedPeriods.load();

        // New files, among them mono and empty ones, and new filters arrive
        // while it runs; each replaces one the callback has been using.
        const auto samples = TestAudio::noise(3000, 1);
        for (int i = 0; i < 8; ++i) {
            // i is 2 or 5 here, so two of the eight files are mono and the rest stereo.
            if (i % 3 == 2)
                engine.setAudioFile(TestAudio::audioFile({samples}));
            else
                engine.setAudioFile(TestAudio::audioFile({samples, samples}));
            // Frequencies from 1000 to 4500, gains from -4 to 3, and volumes from 0 to 70, changed
            // each round.
            engine.setFilterConfig(1000 + 500 * i, i - 4);
            engine.setActiveFilterType(i % 2 ? FilterType::LowShelf : FilterType::HighShelf);
            engine.setVolumeLevel(10 * i);
            QVERIFY(waitForPeriods(2));
            // Runs on the test thread with counting off, so freeing replaced objects here is not
            // counted; the callback must only hand them back.
            engine.reclaimReplaced();
        }
        // An empty file, with no channels at all.
        engine.setAudioFile(TestAudio::audioFile({}));
        engine.addInPort("late"); // the port table grows within its reserve
        QVERIFY(waitForPeriods(3));
        engine.reclaimReplaced();

        QCOMPARE(engine.commandsInFlight(), std::size_t(0)); // all of it went through the callback
        // Eight rounds of two periods plus three more give at least 19.
        QVERIFY(countedPeriods.load() - periodsBefore >= 19);
        QCOMPARE(allocations.load(), 0L);
        QCOMPARE(frees.load(), 0L);
        engine.close();
    }
};

QTEST_GUILESS_MAIN(TestEngineAllocations)
#include "tst_engineallocations.moc"
