#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define TESSARAN_SSE2 1
#endif

// tanh and the carriers' sine and cosine for floats, evaluated in double precision and rounded
// once: within one float rounding of the exact value (tests hold them to the library functions),
// at a fraction of the library's cost, which the per-sample drive, Shape, clipper and carrier
// curves would pay millions of times a second. Every function has an array form that works two,
// four (AVX2) or eight (AVX-512F) values at a time and gives exactly the single-value results.
namespace tessaran
{
namespace fastmath
{
    constexpr double log2e = 1.4426950408889634;
    constexpr double ln2Hi = 6.93147180369123816490e-01; // ln 2 split so that n * ln2Hi is exact
    constexpr double ln2Lo = 1.90821492927058770002e-10;
    constexpr double piHi = 3.141592653589793116;        // pi = piHi + piLo
    constexpr double piLo = 1.2246467991473532e-16;
    constexpr double halfPiHi = 1.5707963267948966;
    constexpr double halfPiLo = 6.123233995736766e-17;
    constexpr double shifter = 6755399441055744.0;      // 1.5 * 2^52: adding it rounds to an integer

    // Taylor coefficients; the first omitted term is below 2^-42 of the result over each range used.
    constexpr double e2 = 1.0 / 2, e3 = 1.0 / 6, e4 = 1.0 / 24, e5 = 1.0 / 120, e6 = 1.0 / 720, e7 = 1.0 / 5040,
                     e8 = 1.0 / 40320, e9 = 1.0 / 362880, e10 = 1.0 / 3628800;
    constexpr double s3 = -1.0 / 6, s5 = 1.0 / 120, s7 = -1.0 / 5040, s9 = 1.0 / 362880, s11 = -1.0 / 39916800,
                     s13 = 1.0 / 6227020800.0, s15 = -1.0 / 1307674368000.0, s17 = 1.0 / 355687428096000.0;

    // e^r - 1 for |r| <= ln2 / 2, in Estrin's scheme, without the leading 1 so that nothing
    // cancels near zero; the first omitted term is below 2^-42 of the result.
    inline double expm1Reduced (double r) noexcept
    {
        const double r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
        const double p0 = e2 + e3 * r, p1 = e4 + e5 * r, p2 = e6 + e7 * r, p3 = e8 + e9 * r;
        return r + r2 * (((p0 + p1 * r2) + (p2 + p3 * r2) * r4) + e10 * r8);
    }

    // sin r for |r| <= pi / 2 (a little beyond is fine), the polynomial in r^2 in Estrin's scheme:
    // the LFOs wait for it one after another.
    inline double sinReduced (double r) noexcept
    {
        const double z = r * r, z2 = z * z, z4 = z2 * z2;
        const double p0 = s3 + s5 * z, p1 = s7 + s9 * z, p2 = s11 + s13 * z, p3 = s15 + s17 * z;
        const double q0 = p0 + p1 * z2, q1 = p2 + p3 * z2;
        return r + (r * z) * (q0 + q1 * z4);
    }

    inline double bitsToDouble (uint64_t bits) noexcept
    {
        double d;
        std::memcpy (&d, &bits, sizeof d);
        return d;
    }

    // tanh a for 0 <= a <= 9.5 as E / (E + 2), E = e^2a - 1 = 2^n (e^r - 1) + (2^n - 1): accurate
    // near zero too, so one formula covers the whole range without a branch.
    inline double tanhOfMagnitude (double a) noexcept
    {
        const double y = a + a;
        const double n = (y * log2e + shifter) - shifter;
        const double r = (y - n * ln2Hi) - n * ln2Lo;
        const double scale = bitsToDouble ((uint64_t) ((int64_t) n + 1023) << 52);
        const double e = scale * expm1Reduced (r) + (scale - 1.0);
        return e / (e + 2.0);
    }
}

inline float fastTanh (float x) noexcept
{
    const double d = x;
    const double a = std::abs (d);
    if (! (a <= 9.5)) // tanh (9.5) rounds to 1 in float (the array forms rely on it); NaN stays NaN
        return a > 9.5 ? (x > 0.0f ? 1.0f : -1.0f) : x;
    return (float) std::copysign (fastmath::tanhOfMagnitude (a), d);
}

// sin (2 pi f) with the product rounded to float first, as sinf (float (2 pi) * f) would see it.
inline float fastSineOfCycle (float f) noexcept
{
    using namespace fastmath;
    const double x = (double) (6.283185307179586f * f);
    const double n = (x * (1.0 / piHi) + shifter) - shifter;
    const double s = sinReduced ((x - n * piHi) - n * piLo);
    const bool odd = std::abs (n) < 1.0e18 && ((int64_t) n & 1) != 0;
    return (float) (odd ? -s : s);
}

// cos (pi f) for f in [0, 1], the product rounded to float first: sin (pi/2 - x).
inline float fastCosineOfHalfCycle (float f) noexcept
{
    using namespace fastmath;
    const double x = (double) (3.14159265358979f * f);
    return (float) sinReduced ((halfPiHi - x) + halfPiLo);
}

#if TESSARAN_SSE2
namespace fastmath
{
    // The kernels of the array forms, written once over a vector of doubles: two lanes here, four
    // and eight in the AVX2 and AVX-512 files. All must do exactly the single-value forms'
    // operations, in order.
    struct Sse2
    {
        using D = __m128d;
        static constexpr int lanes = 2;
        static D set (double v) noexcept { return _mm_set1_pd (v); }
        static D add (D a, D b) noexcept { return _mm_add_pd (a, b); }
        static D sub (D a, D b) noexcept { return _mm_sub_pd (a, b); }
        static D mul (D a, D b) noexcept { return _mm_mul_pd (a, b); }
        static D div (D a, D b) noexcept { return _mm_div_pd (a, b); }
        static D bitAnd (D a, D b) noexcept { return _mm_and_pd (a, b); }
        static D bitOr (D a, D b) noexcept { return _mm_or_pd (a, b); }
        static D bitXor (D a, D b) noexcept { return _mm_xor_pd (a, b); }
        static D andNot (D a, D b) noexcept { return _mm_andnot_pd (a, b); }
        static D min (D a, D b) noexcept { return _mm_min_pd (a, b); } // b where either is NaN
        static D load (const float* p) noexcept { return _mm_cvtps_pd (loadFloats (p)); }
        // The float product first, exactly as the single-value forms round it.
        static D loadScaled (const float* p, float scale) noexcept { return _mm_cvtps_pd (_mm_mul_ps (loadFloats (p), _mm_set1_ps (scale))); }
        static void store (float* p, D v) noexcept { storeFloats (p, _mm_cvtpd_ps (v)); }
        static D loadProduct (const float* p, const float* q) noexcept { return _mm_cvtps_pd (_mm_mul_ps (loadFloats (p), loadFloats (q))); }
        static void storeQuotient (float* p, D v, const float* d) noexcept
        {
            // The upper two lanes divide 0 by 0 and are never stored.
            storeFloats (p, _mm_div_ps (_mm_cvtpd_ps (v), loadFloats (d)));
        }

        // 2^n, and the sign bit where n is odd, for whole n held in doubles.
        static D powerOfTwo (D n) noexcept { return fromInts (_mm_add_epi32 (_mm_cvtpd_epi32 (n), _mm_set1_epi32 (1023)), 52); }
        static D oddSign (D n) noexcept { return fromInts (_mm_and_si128 (_mm_cvtpd_epi32 (n), _mm_set1_epi32 (1)), 63); }

    private:
        // Two floats, which need not be aligned as a double: moved as 64 integer bits.
        static __m128 loadFloats (const float* p) noexcept { return _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (p))); }
        static void storeFloats (float* p, __m128 v) noexcept { _mm_storel_epi64 (reinterpret_cast<__m128i*> (p), _mm_castps_si128 (v)); }
        static D fromInts (__m128i ints, int shift) noexcept
        {
            return _mm_castsi128_pd (_mm_sll_epi64 (_mm_unpacklo_epi32 (ints, _mm_setzero_si128()), _mm_cvtsi32_si128 (shift)));
        }
    };
}
#endif
} // namespace tessaran

#include "FastMathKernels.h"

namespace tessaran
{

#if TESSARAN_AVX2_KERNELS
namespace fastmath
{
    // Four at a time where the processor has AVX2 (checked once, at load); each returns how many
    // values it did, a multiple of four. In FastMathAvx2.cpp, the one file built for AVX2.
    extern bool useAvx2; // tests switch it off to check the two-lane kernels
    int tanhAvx2 (const float* in, float* out, int n) noexcept;
    int tanhOfProductsAvx2 (const float* x, const float* s, const float* d, float* out, int n) noexcept;
    int sineOfCycleAvx2 (const float* f, float* out, int n) noexcept;
    int cosineOfHalfCycleAvx2 (const float* f, float* out, int n) noexcept;

    // Eight at a time with AVX-512F, the same way (FastMathAvx512.cpp).
    extern bool useAvx512;
    int tanhAvx512 (const float* in, float* out, int n) noexcept;
    int tanhOfProductsAvx512 (const float* x, const float* s, const float* d, float* out, int n) noexcept;
    int sineOfCycleAvx512 (const float* f, float* out, int n) noexcept;
    int cosineOfHalfCycleAvx512 (const float* f, float* out, int n) noexcept;
}
 #define TESSARAN_WIDE(name, ...) (fastmath::useAvx512 ? fastmath::name##Avx512 (__VA_ARGS__) \
                                   : fastmath::useAvx2 ? fastmath::name##Avx2 (__VA_ARGS__) : 0)
#else
 #define TESSARAN_WIDE(name, ...) 0
#endif

// out[i] = fastTanh (in[i]); in and out may be the same array.
inline void fastTanh (const float* in, float* out, int n) noexcept
{
    int i = TESSARAN_WIDE (tanh, in, out, n);
#if TESSARAN_SSE2
    using V = fastmath::Sse2;
    i += fastmath::runWholeVectors<V> (in + i, out + i, n - i, [] (const float* p) { return fastmath::tanhKernel<V> (V::load (p)); });
#endif
    for (; i < n; ++i)
        out[i] = fastTanh (in[i]);
}

// out[i] = fastTanh (x[i] * s[i]) / d[i], in one pass: the drive and the Shape curve. out may be x.
inline void fastTanhOfProducts (const float* x, const float* s, const float* d, float* out, int n) noexcept
{
    int i = TESSARAN_WIDE (tanhOfProducts, x, s, d, out, n);
#if TESSARAN_SSE2
    i += fastmath::tanhOfProductsOver<fastmath::Sse2> (x + i, s + i, d + i, out + i, n - i);
#endif
    for (; i < n; ++i)
        out[i] = fastTanh (x[i] * s[i]) / d[i];
}

// out[i] = fastSineOfCycle (f[i]); f and out may be the same array.
inline void fastSineOfCycle (const float* f, float* out, int n) noexcept
{
    int i = TESSARAN_WIDE (sineOfCycle, f, out, n);
#if TESSARAN_SSE2
    using V = fastmath::Sse2;
    i += fastmath::runWholeVectors<V> (f + i, out + i, n - i, [] (const float* p) { return fastmath::sineOfCycleKernel<V> (p); });
#endif
    for (; i < n; ++i)
        out[i] = fastSineOfCycle (f[i]);
}

// out[i] = fastCosineOfHalfCycle (f[i]); f and out may be the same array.
inline void fastCosineOfHalfCycle (const float* f, float* out, int n) noexcept
{
    int i = TESSARAN_WIDE (cosineOfHalfCycle, f, out, n);
#if TESSARAN_SSE2
    using V = fastmath::Sse2;
    i += fastmath::runWholeVectors<V> (f + i, out + i, n - i, [] (const float* p) { return fastmath::cosineOfHalfCycleKernel<V> (p); });
#endif
    for (; i < n; ++i)
        out[i] = fastCosineOfHalfCycle (f[i]);
}
}

#undef TESSARAN_WIDE
#undef TESSARAN_SSE2
