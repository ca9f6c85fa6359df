/*
 * Runs the filter, split, bound and mix kernels over whole float arrays, choosing the vector width
 * at run time. Each entry point first tries its AVX2 twin, where that build is enabled and the
 * processor has both AVX2 and FMA, and otherwise falls through to the shared template over four
 * SSE2 lanes or single floats. The only state is the processor check, made once at start-up.
 */
#include "CleanKernelTemplates.h"

#include "FastMath.h"

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 // MSVC does not define __SSE2__, but x64 guarantees SSE2.
 #define TESSARAN_CLEAN_SSE2 1
#endif

namespace tessaran
{
namespace cleankernels
{
#if TESSARAN_AVX2_KERNELS
// In CleanKernelsAvx2.cpp, the only file of these built with AVX2 and FMA.
void halfBandUpAvx2 (const float*, const float*, int, const float*, float, bool, float*, int) noexcept;
void halfBandDownAvx2 (const float*, const float*, int, const float*, float, float*, int) noexcept;
void splitPairsAvx2 (const float*, float*, float*, int) noexcept;
void boundedCopyAvx2 (const float*, float*, int, float) noexcept;
void mixAndGainAvx2 (float*, const float*, int, float, float) noexcept;

namespace
{
    // FMA has its own processor flag, so useAvx2 alone does not cover it. Until this initialiser
    // has run the value is false, which selects the narrow kernels.
    const bool hasFma = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("fma") != 0;
    }();
}
 // The return leaves the calling kernel, so what follows the macro is the fallback. The pasted
 // name needs an Avx2 twin taking the same arguments.
 #define TESSARAN_CLEAN_WIDE(name, ...) if (fastmath::useAvx2 && hasFma) return name##Avx2 (__VA_ARGS__)
#else
 #define TESSARAN_CLEAN_WIDE(name, ...)
#endif

namespace
{
#if TESSARAN_CLEAN_SSE2
    struct Narrow
    {
        using F = __m128;
        static constexpr int lanes = 4;
        static F zero() noexcept { return _mm_setzero_ps(); }
        static F set (float v) noexcept { return _mm_set1_ps (v); }
        // Unaligned, because the branch loop shifts its read by one float per tap.
        static F load (const float* p) noexcept { return _mm_loadu_ps (p); }
        static void store (float* p, F v) noexcept { _mm_storeu_ps (p, v); }
        static F add (F a, F b) noexcept { return _mm_add_ps (a, b); }
        static F sub (F a, F b) noexcept { return _mm_sub_ps (a, b); }
        static F mul (F a, F b) noexcept { return _mm_mul_ps (a, b); }
        static F mulAdd (F acc, F a, F b) noexcept { return _mm_add_ps (acc, _mm_mul_ps (a, b)); }
        // With a NaN in either operand the second is returned, so boundedCopy's min (input, hi)
        // turns a NaN into the limit; swapping the operands would let it through.
        static F min (F a, F b) noexcept { return _mm_min_ps (a, b); }
        static F max (F a, F b) noexcept { return _mm_max_ps (a, b); }
        static F finiteOrZero (F v) noexcept
        {
            // -0.0f is the sign bit alone, so this clears the sign. Infinity and NaN fail the
            // comparison below, and their zero mask leaves 0.
            const F magnitude = _mm_andnot_ps (_mm_set1_ps (-0.0f), v);
            return _mm_and_ps (v, _mm_cmple_ps (magnitude, _mm_set1_ps (std::numeric_limits<float>::max())));
        }
        static void storeInterleaved (float* p, F a, F b) noexcept
        {
            // Writes a0 b0 a1 b1, then a2 b2 a3 b3.
            _mm_storeu_ps (p, _mm_unpacklo_ps (a, b));
            _mm_storeu_ps (p + 4, _mm_unpackhi_ps (a, b));
        }
        static void loadSplit (const float* p, F& even, F& odd) noexcept
        {
            const F a = _mm_loadu_ps (p), b = _mm_loadu_ps (p + 4);
            // From p0 to p7, even gets p0 p2 p4 p6 and odd p1 p3 p5 p7.
            even = _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0));
            odd = _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1));
        }
    };
#else
    struct Narrow // one value at a time
    {
        using F = float;
        // With one lane the templates' whole-vector loops reach n, leaving their tails nothing to
        // do.
        static constexpr int lanes = 1;
        static F zero() noexcept { return 0.0f; }
        static F set (float v) noexcept { return v; }
        static F load (const float* p) noexcept { return *p; }
        static void store (float* p, F v) noexcept { *p = v; }
        static F add (F a, F b) noexcept { return a + b; }
        static F sub (F a, F b) noexcept { return a - b; }
        static F mul (F a, F b) noexcept { return a * b; }
        static F mulAdd (F acc, F a, F b) noexcept { return acc + a * b; }
        static F min (F a, F b) noexcept { return a < b ? a : b; }
        static F max (F a, F b) noexcept { return a > b ? a : b; }
        static F finiteOrZero (F v) noexcept { return std::abs (v) <= std::numeric_limits<float>::max() ? v : 0.0f; }
        static void storeInterleaved (float* p, F a, F b) noexcept { p[0] = a; p[1] = b; }
        static void loadSplit (const float* p, F& even, F& odd) noexcept { even = p[0]; odd = p[1]; }
    };
#endif
    using K = Kernels<Narrow>;
}

void halfBandUp (const float* x, const float* r, int taps, const float* centre, float gain,
                 bool longFirst, float* out, int n) noexcept
{
    TESSARAN_CLEAN_WIDE (halfBandUp, x, r, taps, centre, gain, longFirst, out, n);
    // With four lanes, n = 55 goes as 32, 16 and 4 outputs per branch, then 3 through the spare
    // array, whose load reads one input past n.
    K::up (x, r, taps, centre, gain, longFirst, out, n);
}

void halfBandDown (const float* x, const float* r, int taps, const float* centre, float gain,
                   float* out, int n) noexcept
{
    TESSARAN_CLEAN_WIDE (halfBandDown, x, r, taps, centre, gain, out, n);
    K::down (x, r, taps, centre, gain, out, n);
}

void splitPairs (const float* in, float* first, float* second, int pairs) noexcept
{
    TESSARAN_CLEAN_WIDE (splitPairs, in, first, second, pairs);
    K::splitPairs (in, first, second, pairs);
}

void boundedCopy (const float* in, float* out, int n, float limit) noexcept
{
    TESSARAN_CLEAN_WIDE (boundedCopy, in, out, n, limit);
    // shapeCurve passes one array as both in and out, so each value has to be read before its
    // place is written.
    K::boundedCopy (in, out, n, limit);
}

void mixAndGain (float* w, const float* d, int n, float mix, float gain) noexcept
{
    TESSARAN_CLEAN_WIDE (mixAndGain, w, d, n, mix, gain);
    // For w = 0.5, d = 0.1, mix = 0.25 and gain = 2: (0.4 * 0.25 + 0.1) * 2 = 0.4.
    K::mixAndGain (w, d, n, mix, gain);
}
}
}
