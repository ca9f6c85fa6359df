// The Clean kernels eight floats at a time. Built with AVX2 and FMA enabled (only the filters'
// explicit multiply-adds fuse; contraction stays off); everything here is its own code in an
// unnamed namespace or a plain function, so no such instruction reaches a machine without them.
#include "CleanKernelTemplates.h"

#if TESSARAN_AVX2_KERNELS
 #include <immintrin.h>

namespace tessaran
{
namespace cleankernels
{
namespace
{
    struct Wide
    {
        using F = __m256;
        static constexpr int lanes = 8;
        static F zero() noexcept { return _mm256_setzero_ps(); }
        static F set (float v) noexcept { return _mm256_set1_ps (v); }
        static F load (const float* p) noexcept { return _mm256_loadu_ps (p); }
        static void store (float* p, F v) noexcept { _mm256_storeu_ps (p, v); }
        static F add (F a, F b) noexcept { return _mm256_add_ps (a, b); }
        static F sub (F a, F b) noexcept { return _mm256_sub_ps (a, b); }
        static F mul (F a, F b) noexcept { return _mm256_mul_ps (a, b); }
        static F mulAdd (F acc, F a, F b) noexcept { return _mm256_fmadd_ps (a, b, acc); }
        static F min (F a, F b) noexcept { return _mm256_min_ps (a, b); }
        static F max (F a, F b) noexcept { return _mm256_max_ps (a, b); }
        static F finiteOrZero (F v) noexcept
        {
            const F magnitude = _mm256_andnot_ps (_mm256_set1_ps (-0.0f), v);
            return _mm256_and_ps (v, _mm256_cmp_ps (magnitude, _mm256_set1_ps (std::numeric_limits<float>::max()), _CMP_LE_OQ));
        }
        static void storeInterleaved (float* p, F a, F b) noexcept
        {
            const F lo = _mm256_unpacklo_ps (a, b), hi = _mm256_unpackhi_ps (a, b); // per 128-bit half
            _mm256_storeu_ps (p, _mm256_permute2f128_ps (lo, hi, 0x20));
            _mm256_storeu_ps (p + 8, _mm256_permute2f128_ps (lo, hi, 0x31));
        }
        static void loadSplit (const float* p, F& even, F& odd) noexcept
        {
            const F a = _mm256_loadu_ps (p), b = _mm256_loadu_ps (p + 8);
            // Per 128-bit half a0 a2 b0 b2 | a4 a6 b4 b6; then the middle pairs swapped.
            even = _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (_mm256_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0))), _MM_SHUFFLE (3, 1, 2, 0)));
            odd = _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (_mm256_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1))), _MM_SHUFFLE (3, 1, 2, 0)));
        }
    };
    using K = Kernels<Wide>;
}

void halfBandUpAvx2 (const float* x, const float* r, int taps, const float* centre, float gain,
                     bool longFirst, float* out, int n) noexcept
{
    K::up (x, r, taps, centre, gain, longFirst, out, n);
}

void halfBandDownAvx2 (const float* x, const float* r, int taps, const float* centre, float gain,
                       float* out, int n) noexcept
{
    K::down (x, r, taps, centre, gain, out, n);
}

void splitPairsAvx2 (const float* in, float* first, float* second, int pairs) noexcept
{
    K::splitPairs (in, first, second, pairs);
}

void boundedCopyAvx2 (const float* in, float* out, int n, float limit) noexcept
{
    K::boundedCopy (in, out, n, limit);
}

void mixAndGainAvx2 (float* w, const float* d, int n, float mix, float gain) noexcept
{
    K::mixAndGain (w, d, n, mix, gain);
}
}
}
#endif
