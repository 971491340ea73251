// Counts what the running engine's JACK process callback must never do:
// allocate or free heap memory, take a lock, or write to a file descriptor.
// This binary replaces the global operator new and delete, is linked with
// the C library's allocation, lock and write functions wrapped (-Wl,--wrap,
// see CMakeLists.txt: every call from the engine's code goes through the
// __wrap_ functions below), and wraps the process callback it registers with
// libjack so that counting is on exactly while the callback runs on JACK's
// thread.
#include "audio/engine/jackclientaudioengine.h"
#include "testaudio.h"

#include <QtTest>

#include <dlfcn.h>
#include <pthread.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>

extern "C" {
// Each __real_ name is bound by --wrap to the C library's own function, so the hooks below forward
// through these without calling back into their own wrappers.
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* pointer, std::size_t size);
void* __real_aligned_alloc(std::size_t alignment, std::size_t size);
int __real_posix_memalign(void** pointer, std::size_t alignment, std::size_t size);
void __real_free(void* pointer);
int __real_pthread_mutex_lock(pthread_mutex_t* mutex);
int __real_pthread_mutex_trylock(pthread_mutex_t* mutex);
int __real_pthread_mutex_timedlock(pthread_mutex_t* mutex, const struct timespec* deadline);
int __real_pthread_rwlock_rdlock(pthread_rwlock_t* lock);
int __real_pthread_rwlock_wrlock(pthread_rwlock_t* lock);
int __real_pthread_cond_wait(pthread_cond_t* condition, pthread_mutex_t* mutex);
ssize_t __real_write(int fd, const void* data, std::size_t size);
ssize_t __real_writev(int fd, const struct iovec* parts, int count);
std::size_t __real_fwrite(const void* data, std::size_t size, std::size_t count, FILE* stream);
int __real_fputs(const char* text, FILE* stream);
int __real_puts(const char* text);
}

namespace {

// Only a thread that has set this flag is counted, so the test thread and other threads can
// allocate, lock and write freely while JACK's thread is watched. The counters are atomics because
// JACK's thread increments them while the test thread resets and reads them.
thread_local bool countingThisThread = false;
std::atomic<long> allocations{0};
std::atomic<long> frees{0};
std::atomic<long> locks{0};
std::atomic<long> writes{0};
// Completed wrapped callbacks, incremented after counting is switched off; waitForPeriods polls it
// to know that periods have elapsed.
std::atomic<long> countedPeriods{0};

void count(std::atomic<long>& counter)
{
    if (countingThisThread)
        ++counter;
}

// Backs the replaced non-aligned operator new. A zero size becomes one byte because operator new
// must return a distinct non-null pointer, while malloc(0) may return null, which operator new
// would turn into bad_alloc. It calls __real_malloc directly so one new is counted once and not
// again through __wrap_malloc.
void* allocate(std::size_t size)
{
    count(allocations);
    return __real_malloc(size ? size : 1);
}

// Rounds the size up to a multiple of the alignment for aligned_alloc, e.g. size 20 at alignment
// 16 gives (20 + 15) / 16 * 16 = 32, while size 0 stays 0.
void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    count(allocations);
    const std::size_t align = static_cast<std::size_t>(alignment);
    return __real_aligned_alloc(align, (size + align - 1) / align * align);
}

// A null pointer is not counted, matching free(nullptr) doing nothing, so deleting null inside the
// callback is not reported as a free.
void release(void* pointer)
{
    if (pointer)
        count(frees);
    __real_free(pointer);
}

// The engine's own callback and argument, stored by the jack_set_process_callback interposer
// before it registers countingCallback with libjack, so they are set before libjack is handed
// countingCallback.
JackProcessCallback engineCallback = nullptr;
void* engineArgument = nullptr;

// This is what libjack actually calls. Counting is on for JACK's thread only while the engine's
// callback runs; its own argument is ignored because it was registered with null.
int countingCallback(jack_nframes_t frames, void*)
{
    countingThisThread = true;
    const int result = engineCallback(frames, engineArgument);
    countingThisThread = false;
    ++countedPeriods;
    return result;
}

} // namespace

// Throws bad_alloc on a null result; the array and nothrow forms funnel into allocate, so each
// form counts one allocation.
void* operator new(std::size_t size)
{
    if (void* pointer = allocate(size))
        return pointer;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
// Aligned forms go through allocateAligned so that over-aligned types are counted too.
void* operator new(std::size_t size, std::align_val_t alignment)
{
    if (void* pointer = allocateAligned(size, alignment))
        return pointer;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment) { return operator new(size, alignment); }
// Every delete form, sized or aligned, ends in release; the size and alignment are dropped because
// one free releases memory from both malloc and aligned_alloc.
void operator delete(void* pointer) noexcept { release(pointer); }
void operator delete[](void* pointer) noexcept { release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { release(pointer); }
void operator delete(void* pointer, std::align_val_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { release(pointer); }
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept { release(pointer); }

extern "C" {
// The linker sends the engine's calls here; each wrapper counts and forwards. Unlike allocate, a
// zero size is passed through unchanged.
void* __wrap_malloc(std::size_t size)
{
    count(allocations);
    return __real_malloc(size);
}
void* __wrap_calloc(std::size_t n, std::size_t size)
{
    count(allocations);
    return __real_calloc(n, size);
}
void* __wrap_realloc(void* pointer, std::size_t size)
{
    count(allocations);
    // realloc counts one allocation whatever it does, so the calloc, realloc, free row expects two
    // allocations and one free.
    return __real_realloc(pointer, size);
}
void* __wrap_aligned_alloc(std::size_t alignment, std::size_t size)
{
    count(allocations);
    return __real_aligned_alloc(alignment, size);
}
int __wrap_posix_memalign(void** pointer, std::size_t alignment, std::size_t size)
{
    count(allocations);
    return __real_posix_memalign(pointer, alignment, size);
}
// As in release, freeing null is not counted.
void __wrap_free(void* pointer)
{
    if (pointer)
        count(frees);
    __real_free(pointer);
}
int __wrap_pthread_mutex_lock(pthread_mutex_t* mutex)
{
    count(locks);
    return __real_pthread_mutex_lock(mutex);
}
// trylock is counted though it never blocks: the callback must not take a lock at all.
int __wrap_pthread_mutex_trylock(pthread_mutex_t* mutex)
{
    count(locks);
    return __real_pthread_mutex_trylock(mutex);
}
int __wrap_pthread_mutex_timedlock(pthread_mutex_t* mutex, const struct timespec* deadline)
{
    count(locks);
    return __real_pthread_mutex_timedlock(mutex, deadline);
}
int __wrap_pthread_rwlock_rdlock(pthread_rwlock_t* lock)
{
    count(locks);
    return __real_pthread_rwlock_rdlock(lock);
}
int __wrap_pthread_rwlock_wrlock(pthread_rwlock_t* lock)
{
    count(locks);
    return __real_pthread_rwlock_wrlock(lock);
}
// Waiting on a condition is counted as a lock.
int __wrap_pthread_cond_wait(pthread_cond_t* condition, pthread_mutex_t* mutex)
{
    count(locks);
    return __real_pthread_cond_wait(condition, mutex);
}
ssize_t __wrap_write(int fd, const void* data, std::size_t size)
{
    count(writes);
    return __real_write(fd, data, size);
}
ssize_t __wrap_writev(int fd, const struct iovec* parts, int n)
{
    count(writes);
    return __real_writev(fd, parts, n);
}
// Stdio writes are counted as writes in their own right, whether or not they reach a descriptor.
std::size_t __wrap_fwrite(const void* data, std::size_t size, std::size_t n, FILE* stream)
{
    count(writes);
    return __real_fwrite(data, size, n, stream);
}
int __wrap_fputs(const char* text, FILE* stream)
{
    count(writes);
    return __real_fputs(text, stream);
}
int __wrap_puts(const char* text)
{
    count(writes);
    return __real_puts(text);
}
}

// The engine registers its process callback through this; it gets wrapped.
extern "C" int jack_set_process_callback(jack_client_t* client, JackProcessCallback callback, void* argument)
{
    using Register = int (*)(jack_client_t*, JackProcessCallback, void*);
    // RTLD_NEXT finds the next definition after this binary's, libjack's, so this one interposes
    // on the engine's call. The static resolves it once, on first registration.
    static const auto real = reinterpret_cast<Register>(dlsym(RTLD_NEXT, "jack_set_process_callback"));
    engineCallback = callback;
    engineArgument = argument;
    return real(client, countingCallback, nullptr);
}

namespace {

// Waits until count more callbacks have completed than when it was called, running the Qt event
// loop in 2 ms steps, and returns false after 10 s. With count 0 the target equals the current
// count and it returns true at once.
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

// Lets a std::function be stored in a QTest data column.
Q_DECLARE_METATYPE(std::function<void()>)

class TestEngineAllocations : public QObject {
    Q_OBJECT
private slots:
    // Each kind of call is seen when made from a counting thread, through
    // a pointer the compiler cannot see through.
    void countingCatchesEachKindOfCall_data()
    {
        using Probe = std::function<void()>;
        QTest::addColumn<Probe>("probe");
        QTest::addColumn<int>("expectedAllocations");
        QTest::addColumn<int>("expectedFrees");
        QTest::addColumn<int>("expectedLocks");
        QTest::addColumn<int>("expectedWrites");
        QTest::newRow("operator new and delete") << Probe([] {
            // The volatile pointer keeps the compiler from eliding the new and delete pair, which
            // it may do for replaceable allocations.
            void* volatile p = ::operator new(16);
            ::operator delete(p);
        }) << 1 << 1 << 0 << 0;
        QTest::newRow("malloc and free") << Probe([] {
            // With --wrap, the address taken of malloc and free resolves to the wrappers, and
            // volatile function pointers keep the calls from being folded away, so the indirect
            // calls reach the counters.
            void* (*volatile allocateBytes)(std::size_t) = &malloc;
            void (*volatile freeBytes)(void*) = &free;
            freeBytes(allocateBytes(16));
        }) << 1 << 1 << 0 << 0;
        QTest::newRow("calloc, realloc, free") << Probe([] {
            void* (*volatile zeroed)(std::size_t, std::size_t) = &calloc;
            void* (*volatile grow)(void*, std::size_t) = &realloc;
            free(grow(zeroed(2, 8), 64));
        }) << 2 << 1 << 0 << 0;
        QTest::newRow("mutex") << Probe([] {
            static pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
            int (*volatile lock)(pthread_mutex_t*) = &pthread_mutex_lock;
            lock(&mutex);
            // Unlock is not wrapped, so only the lock is counted.
            pthread_mutex_unlock(&mutex);
        }) << 0 << 0 << 1 << 0;
        QTest::newRow("write to a descriptor") << Probe([] {
            ssize_t (*volatile writeBytes)(int, const void*, std::size_t) = &write;
            writeBytes(-1, "x", 1); // an invalid descriptor: the call is made, nothing written
        }) << 0 << 0 << 0 << 1;
    }
    void countingCatchesEachKindOfCall()
    {
        QFETCH(std::function<void()>, probe);
        QFETCH(int, expectedAllocations);
        QFETCH(int, expectedFrees);
        QFETCH(int, expectedLocks);
        QFETCH(int, expectedWrites);
        // Counting is on for the test thread only around the probe, so the allocations made by
        // QFETCH and QCOMPARE are not counted.
        allocations = frees = locks = writes = 0;
        countingThisThread = true;
        probe();
        countingThisThread = false;
        QCOMPARE(allocations.load(), long(expectedAllocations));
        QCOMPARE(frees.load(), long(expectedFrees));
        QCOMPARE(locks.load(), long(expectedLocks));
        QCOMPARE(writes.load(), long(expectedWrites));
    }

    void callbackNeverAllocatesLocksOrWrites_data()
    {
        QTest::addColumn<SourceType>("source");
        QTest::addColumn<bool>("modified");
        QTest::newRow("file, reference") << SourceType::File << false;
        QTest::newRow("file, modified") << SourceType::File << true;
        QTest::newRow("live input, reference") << SourceType::JackInput << false;
        QTest::newRow("live input, modified") << SourceType::JackInput << true;
    }
    void callbackNeverAllocatesLocksOrWrites()
    {
        QFETCH(SourceType, source);
        QFETCH(bool, modified);
        // Three reserved in-ports leave room for the later addInPort. After three periods,
        // reclaimReplaced and the counter reset, anything counted while the engine settled is not
        // held against the test.
        JackClientAudioEngine engine;
        engine.reserveInPorts(3);
        engine.start();
        engine.connectToPhysical(0, 0);
        engine.connectFromPhysical(0, 0);
        engine.setAudioSource(source);
        engine.setIsPlayingModified(modified);
        QVERIFY(waitForPeriods(3));
        engine.reclaimReplaced();
        allocations = frees = locks = writes = 0;
        const long periodsBefore = countedPeriods.load();

        // New files, among them mono and empty ones, play requests, track
        // switches, new filters, loop ranges and fades arrive while it runs; each replaces
        // something the callback has been using.
        const auto samples = TestAudio::noise(3000, 1);
        // One two-channel buffer shared by every play request below.
        const SharedAudio shared = std::make_shared<const PlayableAudio>(
            std::vector<std::vector<float>>{samples, samples}, 44100);
        // Each iteration picks by i % 3: 0 loads a stereo file, 1 plays the shared buffer, 2 loads
        // a mono file. The filter config runs from (1000, -4) at i = 0 to (4500, 3) at i = 7, the
        // volume from 0 to 70, and the filter type alternates.
        for (int i = 0; i < 8; ++i) {
            if (i % 3 == 2)
                engine.setAudioFile(TestAudio::audioFile({samples}));
            else if (i % 3 == 1)
                engine.playFromStart(shared, modified);
            else
                engine.setAudioFile(TestAudio::audioFile({samples, samples}));
            engine.setIsPlayingModified(modified);
            engine.setFilterConfig(1000 + 500 * i, i - 4);
            engine.setActiveFilterType(i % 2 ? FilterType::LowShelf : FilterType::HighShelf);
            engine.setVolumeLevel(10 * i);
            QVERIFY(waitForPeriods(2));
            // Called on the test thread only after the callback has had two periods to take up the
            // new state.
            engine.reclaimReplaced();
        }
        // Seamless switches crossfade (and warm the filters up), over a loop
        // range short enough to wrap within a period, at a loudness-match gain.
        engine.setLoopRange(100, 300);
        engine.playFromStart(shared, modified);
        for (int i = 0; i < 6; ++i) {
            engine.setModifiedGainDb(i - 3.5);
            // The flag alternates: with modified false, i = 0 asks for true, i = 1 for false, and
            // so on; with modified true the order is reversed.
            engine.playKeepingPosition(shared, (i % 2 == 0) != modified);
            // Waits of 0, 1, 2, 0, 1, 2 periods; a wait of 0 returns at once, so the next switch
            // arrives before another period has run.
            QVERIFY(waitForPeriods(i % 3)); // now and then mid-fade, turned back
            engine.reclaimReplaced();
        }
        engine.setLoopRange(0, 0);
        QVERIFY(waitForPeriods(2));
        engine.reclaimReplaced();
        // An audio file with no channels.
        engine.setAudioFile(TestAudio::audioFile({}));
        engine.addInPort("late"); // the port table grows within its reserve
        QVERIFY(waitForPeriods(3));
        engine.reclaimReplaced();

        QCOMPARE(engine.commandsInFlight(), std::size_t(0)); // all of it went through the callback
        // The waits alone guarantee 16 + 6 + 2 + 3 = 27 periods since periodsBefore, so this lower
        // bound holds with margin.
        QVERIFY(countedPeriods.load() - periodsBefore >= 19);
        // In this test only JACK's thread, inside countingCallback, ever has counting on, so any
        // nonzero count came from the engine's callback.
        QCOMPARE(allocations.load(), 0L);
        QCOMPARE(frees.load(), 0L);
        QCOMPARE(locks.load(), 0L);
        QCOMPARE(writes.load(), 0L);
        engine.close();
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestEngineAllocations)
#include "tst_engineallocations.moc"
