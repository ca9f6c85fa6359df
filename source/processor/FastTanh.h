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
// curves would pay millions of times a second. Every function has an array form that works two
// values at a time with SSE2 and gives exactly the results of the single-value form.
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

    // Taylor coefficients; the first omitted term is below 2^-44 over each range used.
    constexpr double e2 = 1.0 / 2, e3 = 1.0 / 6, e4 = 1.0 / 24, e5 = 1.0 / 120, e6 = 1.0 / 720, e7 = 1.0 / 5040,
                     e8 = 1.0 / 40320, e9 = 1.0 / 362880, e10 = 1.0 / 3628800, e11 = 1.0 / 39916800;
    constexpr double s3 = -1.0 / 6, s5 = 1.0 / 120, s7 = -1.0 / 5040, s9 = 1.0 / 362880, s11 = -1.0 / 39916800,
                     s13 = 1.0 / 6227020800.0, s15 = -1.0 / 1307674368000.0, s17 = 1.0 / 355687428096000.0,
                     s19 = -1.0 / 121645100408832000.0;
    constexpr double t3 = -1.0 / 3, t5 = 2.0 / 15, t7 = -17.0 / 315, t9 = 62.0 / 2835;

    // e^r for |r| <= ln2 / 2, in Estrin's scheme: the drive's tanh sits inside the ring stage's
    // feedback loop, where the length of the dependency chain sets the speed, not the count.
    inline double expReduced (double r) noexcept
    {
        const double r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
        const double q0 = 1.0 + r, q1 = e2 + e3 * r, q2 = e4 + e5 * r, q3 = e6 + e7 * r, q4 = e8 + e9 * r, q5 = e10 + e11 * r;
        return (q0 + q1 * r2) + (q2 + q3 * r2) * r4 + (q4 + q5 * r2) * r8;
    }

    // sin r for |r| <= pi / 2 (a little beyond is fine).
    inline double sinReduced (double r) noexcept
    {
        const double r2 = r * r;
        return r + r * r2 * (s3 + r2 * (s5 + r2 * (s7 + r2 * (s9 + r2 * (s11 + r2 * (s13 + r2 * (s15 + r2 * (s17 + r2 * s19))))))));
    }

    inline double bitsToDouble (uint64_t bits) noexcept
    {
        double d;
        std::memcpy (&d, &bits, sizeof d);
        return d;
    }

    // tanh of |x| for 0.0625 <= |x| <= 9.5: 1 - 2 / (e^2a + 1), e^2a = 2^n e^r.
    inline double tanhMiddle (double a) noexcept
    {
        const double y = 2.0 * a;
        const double n = (y * log2e + shifter) - shifter;
        const double r = (y - n * ln2Hi) - n * ln2Lo;
        const double scale = bitsToDouble ((uint64_t) ((int64_t) n + 1023) << 52);
        return 1.0 - 2.0 / (expReduced (r) * scale + 1.0);
    }

    inline double tanhSmall (double d) noexcept
    {
        const double x2 = d * d;
        return d * (1.0 + x2 * (t3 + x2 * (t5 + x2 * (t7 + x2 * t9))));
    }
}

inline float fastTanh (float x) noexcept
{
    const double d = x;
    const double a = std::abs (d);
    if (a < 0.0625)
        return (float) fastmath::tanhSmall (d); // the next Taylor term is below 1e-15 relative here
    if (! (a <= 9.5)) // tanh rounds to +-1 in float well before this; NaN stays NaN
        return a > 9.5 ? (x > 0.0f ? 1.0f : -1.0f) : x;
    return (float) std::copysign (fastmath::tanhMiddle (a), d);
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
    inline __m128d load2 (const float* p) noexcept
    {
        return _mm_cvtps_pd (_mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (p))));
    }

    inline void store2 (float* p, __m128d v) noexcept
    {
        _mm_store_sd (reinterpret_cast<double*> (p), _mm_castps_pd (_mm_cvtpd_ps (v)));
    }

    inline __m128d select (__m128d mask, __m128d a, __m128d b) noexcept // mask ? a : b
    {
        return _mm_or_pd (_mm_and_pd (mask, a), _mm_andnot_pd (mask, b));
    }

    inline __m128d sinReduced2 (__m128d r) noexcept
    {
        const __m128d r2 = _mm_mul_pd (r, r);
        __m128d p = _mm_set1_pd (s19);
        for (const double c : { s17, s15, s13, s11, s9, s7, s5, s3 })
            p = _mm_add_pd (_mm_set1_pd (c), _mm_mul_pd (r2, p));
        return _mm_add_pd (r, _mm_mul_pd (_mm_mul_pd (r, r2), p));
    }

    // 2^n for whole n given as doubles (as the integer conversion of n would make it).
    inline __m128d powerOfTwo2 (__m128d n) noexcept
    {
        const __m128i ints = _mm_add_epi32 (_mm_cvtpd_epi32 (n), _mm_set1_epi32 (1023));
        return _mm_castsi128_pd (_mm_slli_epi64 (_mm_unpacklo_epi32 (ints, _mm_setzero_si128()), 52));
    }

    inline __m128d tanh2 (__m128d d) noexcept
    {
        const __m128d signMask = _mm_set1_pd (-0.0);
        const __m128d a = _mm_andnot_pd (signMask, d);

        const __m128d x2 = _mm_mul_pd (d, d);
        __m128d small = _mm_set1_pd (t9);
        for (const double c : { t7, t5, t3, 1.0 })
            small = _mm_add_pd (_mm_set1_pd (c), _mm_mul_pd (x2, small));
        small = _mm_mul_pd (d, small);

        const __m128d y = _mm_add_pd (a, a);
        const __m128d n = _mm_sub_pd (_mm_add_pd (_mm_mul_pd (y, _mm_set1_pd (log2e)), _mm_set1_pd (shifter)), _mm_set1_pd (shifter));
        const __m128d r = _mm_sub_pd (_mm_sub_pd (y, _mm_mul_pd (n, _mm_set1_pd (ln2Hi))), _mm_mul_pd (n, _mm_set1_pd (ln2Lo)));
        const __m128d r2 = _mm_mul_pd (r, r), r4 = _mm_mul_pd (r2, r2), r8 = _mm_mul_pd (r4, r4);
        auto pair = [r] (double c0, double c1) { return _mm_add_pd (_mm_set1_pd (c0), _mm_mul_pd (_mm_set1_pd (c1), r)); };
        const __m128d q0 = _mm_add_pd (_mm_set1_pd (1.0), r), q1 = pair (e2, e3), q2 = pair (e4, e5), q3 = pair (e6, e7),
                      q4 = pair (e8, e9), q5 = pair (e10, e11);
        const __m128d e = _mm_add_pd (_mm_add_pd (_mm_add_pd (q0, _mm_mul_pd (q1, r2)), _mm_mul_pd (_mm_add_pd (q2, _mm_mul_pd (q3, r2)), r4)),
                                      _mm_mul_pd (_mm_add_pd (q4, _mm_mul_pd (q5, r2)), r8));
        const __m128d one = _mm_set1_pd (1.0);
        const __m128d middle = _mm_sub_pd (one, _mm_div_pd (_mm_set1_pd (2.0), _mm_add_pd (_mm_mul_pd (e, powerOfTwo2 (n)), one)));

        const __m128d sign = _mm_and_pd (signMask, d);
        const __m128d large = _mm_or_pd (sign, one);
        const __m128d result = select (_mm_cmplt_pd (a, _mm_set1_pd (0.0625)), small,
                                       select (_mm_cmpgt_pd (a, _mm_set1_pd (9.5)), large, _mm_or_pd (sign, middle)));
        return result;
    }
}
#endif

// out[i] = fastTanh (in[i]); in and out may be the same array.
inline void fastTanh (const float* in, float* out, int n) noexcept
{
    int i = 0;
#if TESSARAN_SSE2
    for (; i + 2 <= n; i += 2)
        fastmath::store2 (out + i, fastmath::tanh2 (fastmath::load2 (in + i)));
#endif
    for (; i < n; ++i)
        out[i] = fastTanh (in[i]);
}

// out[i] = fastSineOfCycle (f[i]); f and out may be the same array.
inline void fastSineOfCycle (const float* f, float* out, int n) noexcept
{
    int i = 0;
#if TESSARAN_SSE2
    using namespace fastmath;
    for (; i + 2 <= n; i += 2)
    {
        // The float product first, exactly as the single-value form rounds it.
        const __m128 xf = _mm_mul_ps (_mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (f + i))), _mm_set1_ps (6.283185307179586f));
        const __m128d xd = _mm_cvtps_pd (xf);
        const __m128d n = _mm_sub_pd (_mm_add_pd (_mm_mul_pd (xd, _mm_set1_pd (1.0 / piHi)), _mm_set1_pd (shifter)), _mm_set1_pd (shifter));
        const __m128d r = _mm_sub_pd (_mm_sub_pd (xd, _mm_mul_pd (n, _mm_set1_pd (piHi))), _mm_mul_pd (n, _mm_set1_pd (piLo)));
        const __m128d s = sinReduced2 (r);
        const __m128i odd = _mm_and_si128 (_mm_cvtpd_epi32 (n), _mm_set1_epi32 (1));
        const __m128d flip = _mm_castsi128_pd (_mm_slli_epi64 (_mm_unpacklo_epi32 (odd, _mm_setzero_si128()), 63));
        store2 (out + i, _mm_xor_pd (s, flip));
    }
#endif
    for (; i < n; ++i)
        out[i] = fastSineOfCycle (f[i]);
}

// out[i] = fastCosineOfHalfCycle (f[i]); f and out may be the same array.
inline void fastCosineOfHalfCycle (const float* f, float* out, int n) noexcept
{
    int i = 0;
#if TESSARAN_SSE2
    using namespace fastmath;
    for (; i + 2 <= n; i += 2)
    {
        const __m128 xf = _mm_mul_ps (_mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (f + i))), _mm_set1_ps (3.14159265358979f));
        const __m128d r = _mm_add_pd (_mm_sub_pd (_mm_set1_pd (halfPiHi), _mm_cvtps_pd (xf)), _mm_set1_pd (halfPiLo));
        store2 (out + i, sinReduced2 (r));
    }
#endif
    for (; i < n; ++i)
        out[i] = fastCosineOfHalfCycle (f[i]);
}
}
