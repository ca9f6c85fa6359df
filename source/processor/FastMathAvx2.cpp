// The array kernels four values at a time. This is the only file built with AVX2 enabled (not
// FMA: a fused multiply-add would round differently from the two-lane and single-value forms),
// and it calls nothing but its own code, so no AVX2 instruction reaches a machine without it.
#include "FastMath.h"

#if TESSARAN_AVX2_KERNELS
 #include <immintrin.h>

namespace tessaran
{
namespace fastmath
{
namespace
{
    // Evaluates tanh, sine and cosine on four floats at a time by giving the shared kernel
    // templates a 256-bit vector of doubles. Inputs, or their float products, are widened to
    // double, run through the polynomial and rounded back to float. The entry points return how
    // many leading values they did, and the caller finishes the rest with narrower forms. The
    // unnamed namespace keeps these instantiations private to this file.
    struct Avx2
    {
        using D = __m256d;
        static constexpr int lanes = 4;
        static D set (double v) noexcept { return _mm256_set1_pd (v); }
        static D add (D a, D b) noexcept { return _mm256_add_pd (a, b); }
        static D sub (D a, D b) noexcept { return _mm256_sub_pd (a, b); }
        static D mul (D a, D b) noexcept { return _mm256_mul_pd (a, b); }
        static D div (D a, D b) noexcept { return _mm256_div_pd (a, b); }
        static D bitAnd (D a, D b) noexcept { return _mm256_and_pd (a, b); }
        static D bitOr (D a, D b) noexcept { return _mm256_or_pd (a, b); }
        static D bitXor (D a, D b) noexcept { return _mm256_xor_pd (a, b); }
        static D andNot (D a, D b) noexcept { return _mm256_andnot_pd (a, b); }
        static D min (D a, D b) noexcept { return _mm256_min_pd (a, b); }
        static D load (const float* p) noexcept { return _mm256_cvtps_pd (_mm_loadu_ps (p)); }
        static D loadScaled (const float* p, float scale) noexcept { return _mm256_cvtps_pd (_mm_mul_ps (_mm_loadu_ps (p), _mm_set1_ps (scale))); }
        static void store (float* p, D v) noexcept { _mm_storeu_ps (p, _mm256_cvtpd_ps (v)); }
        static D loadProduct (const float* p, const float* q) noexcept { return _mm256_cvtps_pd (_mm_mul_ps (_mm_loadu_ps (p), _mm_loadu_ps (q))); }
        static void storeQuotient (float* p, D v, const float* d) noexcept { _mm_storeu_ps (p, _mm_div_ps (_mm256_cvtpd_ps (v), _mm_loadu_ps (d))); }
        // Adds the exponent bias and shifts the sum into a double's exponent field: n = 3 gives
        // 1026 << 52, which is 8.0. tanhKernel caps its magnitude at 9.5, so there n runs from 0
        // to 27 for any number.
        static D powerOfTwo (D n) noexcept { return fromInts (_mm_add_epi32 (_mm256_cvtpd_epi32 (n), _mm_set1_epi32 (1023)), 52); }
        static D oddSign (D n) noexcept { return fromInts (_mm_and_si128 (_mm256_cvtpd_epi32 (n), _mm_set1_epi32 (1)), 63); }

    private:
        // Sign extension here and zero extension in Sse2 give the same bits, because shifts by 52
        // or 63 push the upper half out.
        static D fromInts (__m128i ints, int shift) noexcept
        {
            return _mm256_castsi256_pd (_mm256_sll_epi64 (_mm256_cvtepi32_epi64 (ints), _mm_cvtsi32_si128 (shift)));
        }
    };
}

// Static storage starts as zero, so this reads false until the initialiser has run, and an earlier
// caller simply skips this path.
bool useAvx2 = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();

// With n = 10 this does eight values and returns 8; below four it returns 0 and writes nothing.
int tanhAvx2 (const float* in, float* out, int n) noexcept
{
    return runWholeVectors<Avx2> (in, out, n, [] (const float* p) { return tanhKernel<Avx2> (Avx2::load (p)); });
}

int tanhOfProductsAvx2 (const float* x, const float* s, const float* d, float* out, int n) noexcept
{
    return tanhOfProductsOver<Avx2> (x, s, d, out, n);
}

int sineOfCycleAvx2 (const float* f, float* out, int n) noexcept
{
    return runWholeVectors<Avx2> (f, out, n, [] (const float* p) { return sineOfCycleKernel<Avx2> (p); });
}

int cosineOfHalfCycleAvx2 (const float* f, float* out, int n) noexcept
{
    return runWholeVectors<Avx2> (f, out, n, [] (const float* p) { return cosineOfHalfCycleKernel<Avx2> (p); });
}
}
}
#endif
