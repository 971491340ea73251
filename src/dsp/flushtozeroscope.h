#pragma once

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#define ABX_FLUSH_TO_ZERO_SSE 1
#endif

// While alive, the calling thread treats denormal floats and doubles as zero
// (denormals-are-zero) and rounds results that would be denormal to zero
// (flush-to-zero); the destructor restores the previous mode. A filter
// decaying on silence or on very quiet input otherwise sinks into denormal
// numbers, which cost some CPUs a hundred times a normal operation: enough
// to miss a real-time deadline. Touches only a CPU register: no system call.
//
// x86-64: the SSE control register (MXCSR), which also governs scalar double
// arithmetic there. AArch64: the FZ bit of FPCR (AArch64 flushes inputs as
// well when it is set). Other CPUs: no change; their denormal cost is left as
// it is.
class FlushToZeroScope {
public:
    FlushToZeroScope()
    {
#if defined(ABX_FLUSH_TO_ZERO_SSE)
        saved = _mm_getcsr();
        _mm_setcsr(saved | flushToZeroBit | denormalsAreZeroBit);
#elif defined(__aarch64__)
        saved = __builtin_aarch64_get_fpcr64();
        __builtin_aarch64_set_fpcr64(saved | flushToZeroBit);
#endif
    }
    ~FlushToZeroScope()
    {
#if defined(ABX_FLUSH_TO_ZERO_SSE)
        _mm_setcsr(saved);
#elif defined(__aarch64__)
        __builtin_aarch64_set_fpcr64(saved);
#endif
    }
    FlushToZeroScope(const FlushToZeroScope&) = delete;
    FlushToZeroScope& operator=(const FlushToZeroScope&) = delete;

private:
#if defined(ABX_FLUSH_TO_ZERO_SSE)
    static constexpr unsigned int flushToZeroBit = 0x8000;   // MXCSR.FTZ
    static constexpr unsigned int denormalsAreZeroBit = 0x0040; // MXCSR.DAZ
    unsigned int saved = 0;
#elif defined(__aarch64__)
    static constexpr unsigned long long flushToZeroBit = 1ull << 24; // FPCR.FZ
    unsigned long long saved = 0;
#endif
};
