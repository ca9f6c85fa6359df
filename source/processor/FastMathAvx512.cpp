// The array kernels eight values at a time. This is the only file built with AVX-512F enabled,
// with fused multiply-adds forbidden (they would round differently from the narrower and
// single-value forms), and it calls nothing but its own code, so no AVX-512 instruction reaches
// a machine without it.
#include "FastMath.h"

#if TESSARAN_AVX2_KERNELS
 #include <immintrin.h>

namespace tessaran
{
namespace fastmath
{
namespace
{
    // Runs the same kernel templates on eight floats at a time, held as 512-bit vectors of
    // doubles, so the order of operations matches the narrower forms. The flag below is set during
    // static initialisation and is tested before useAvx2, so the array functions in FastMath.h try
    // this path first. Each entry point handles whole blocks of eight and returns the count done.
    struct Avx512
    {
        using D = __m512d;
        static constexpr int lanes = 8;
        static D set (double v) noexcept { return _mm512_set1_pd (v); }
        static D add (D a, D b) noexcept { return _mm512_add_pd (a, b); }
        static D sub (D a, D b) noexcept { return _mm512_sub_pd (a, b); }
        static D mul (D a, D b) noexcept { return _mm512_mul_pd (a, b); }
        static D div (D a, D b) noexcept { return _mm512_div_pd (a, b); }
        // The bitwise operations go through integer vectors because the _pd versions at this width
        // need AVX-512DQ, while the flag below tests only for AVX-512F.
        static D bitAnd (D a, D b) noexcept { return bits (_mm512_and_si512 (ints (a), ints (b))); }
        static D bitOr (D a, D b) noexcept { return bits (_mm512_or_si512 (ints (a), ints (b))); }
        static D bitXor (D a, D b) noexcept { return bits (_mm512_xor_si512 (ints (a), ints (b))); }
        static D andNot (D a, D b) noexcept { return bits (_mm512_andnot_si512 (ints (a), ints (b))); }
        static D min (D a, D b) noexcept { return _mm512_min_pd (a, b); }
        static D load (const float* p) noexcept { return _mm512_cvtps_pd (_mm256_loadu_ps (p)); }
        static D loadScaled (const float* p, float scale) noexcept { return _mm512_cvtps_pd (_mm256_mul_ps (_mm256_loadu_ps (p), _mm256_set1_ps (scale))); }
        static void store (float* p, D v) noexcept { _mm256_storeu_ps (p, _mm512_cvtpd_ps (v)); }
        static D loadProduct (const float* p, const float* q) noexcept { return _mm512_cvtps_pd (_mm256_mul_ps (_mm256_loadu_ps (p), _mm256_loadu_ps (q))); }
        static void storeQuotient (float* p, D v, const float* d) noexcept { _mm256_storeu_ps (p, _mm256_div_ps (_mm512_cvtpd_ps (v), _mm256_loadu_ps (d))); }
        static D powerOfTwo (D n) noexcept { return fromInts (_mm256_add_epi32 (_mm512_cvtpd_epi32 (n), _mm256_set1_epi32 (1023)), 52); }
        // Moves the lowest bit of n to the sign bit, giving -0.0 for odd n and 0.0 for even. For f
        // = 0.6, n is 1 and r about 0.628, so the sine 0.588 is flipped to -0.588.
        static D oddSign (D n) noexcept { return fromInts (_mm256_and_si256 (_mm512_cvtpd_epi32 (n), _mm256_set1_epi32 (1)), 63); }

    private:
        static __m512i ints (D v) noexcept { return _mm512_castpd_si512 (v); }
        static D bits (__m512i v) noexcept { return _mm512_castsi512_pd (v); }
        static D fromInts (__m256i values, int shift) noexcept
        {
            return bits (_mm512_sll_epi64 (_mm512_cvtepi32_epi64 (values), _mm_cvtsi32_si128 (shift)));
        }
    };
}

// Clearing this leaves the choice to useAvx2; both must be false before the two-lane kernels see a
// whole array.
bool useAvx512 = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx512f") != 0;
}();

// The caller picks one wide form per call, so with n = 21 this returns 16 and the last five go to
// two SSE2 pairs and one single value, not to AVX2.
int tanhAvx512 (const float* in, float* out, int n) noexcept
{
    return runWholeVectors<Avx512> (in, out, n, [] (const float* p) { return tanhKernel<Avx512> (Avx512::load (p)); });
}

int tanhOfProductsAvx512 (const float* x, const float* s, const float* d, float* out, int n) noexcept
{
    return tanhOfProductsOver<Avx512> (x, s, d, out, n);
}

int sineOfCycleAvx512 (const float* f, float* out, int n) noexcept
{
    return runWholeVectors<Avx512> (f, out, n, [] (const float* p) { return sineOfCycleKernel<Avx512> (p); });
}

// There is no range reduction, so f must stay in [0, 1]: f = 0 puts r near pi/2 and gives 1, f = 1
// puts it near -pi/2 and gives -1.
int cosineOfHalfCycleAvx512 (const float* f, float* out, int n) noexcept
{
    return runWholeVectors<Avx512> (f, out, n, [] (const float* p) { return cosineOfHalfCycleKernel<Avx512> (p); });
}
}
}
#endif
