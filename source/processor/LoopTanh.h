#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "FastMath.h"

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
#endif

// tanh for the drive inside the ring stage's feedback loop, where each sample waits for the one
// before and the length of that dependency chain sets the speed. A table of Taylor polynomials
// around every sixteenth (degree 7, |t| <= 1/32: relative error below 4e-13) replaces the
// exponential's range reduction and the division; one segment's eight coefficients fill one
// cache line.
namespace tessaran
{
namespace looptanh
{
    constexpr int degree = 7;
    constexpr int segmentsPerUnit = 16;
    constexpr double largest = 12.0; // 1 - tanh (12) < 1e-10, far below a float's resolution
    constexpr double scaledLargest = largest * segmentsPerUnit;
    constexpr int numSegments = (int) scaledLargest + 1;

    // Coefficients in u = s - n, |u| <= 1/2, for the segment centred on n / 16.
    struct alignas (64) Segment
    {
        double b[degree + 1];
    };
    extern const std::array<Segment, numSegments> segments;

    // tanh (a / 16) for a >= 0, taking a's argument as 12 beyond 12 * 16 (and for a NaN, so the
    // loop's state stays finite). The caller scales by 16, free when folded into the drive gain.
    inline double ofScaledMagnitude (double a) noexcept
    {
        const double c = a < scaledLargest ? a : scaledLargest; // one minsd; a NaN gives the limit
        const double shifted = c + fastmath::shifter;           // rounds to a whole number, kept in the low bits
        const double u = c - (shifted - fastmath::shifter);
        uint64_t bits;
        std::memcpy (&bits, &shifted, sizeof bits);
        const double* b = segments[(size_t) (bits & 255u)].b;

        // Powers of u first: they do not wait for the table, so only two products and two sums
        // follow the coefficients' load.
        const double u2 = u * u, u4 = u2 * u2, u6 = u2 * u4;
        return ((b[0] + b[1] * u) + (b[2] + b[3] * u) * u2) + ((b[4] + b[5] * u) * u4 + (b[6] + b[7] * u) * u6);
    }

#if defined(__SSE2__) || defined(_M_X64)
    // The same for the two channels of a stereo pair in one register: every lane takes the
    // scalar form's operations in the same order, so each gives the scalar result bit for bit.
    // Only the coefficients come from two rows, one half-register load each.
    inline __m128d ofScaledMagnitudes (__m128d a) noexcept
    {
        const __m128d shift = _mm_set1_pd (fastmath::shifter);
        const __m128d c = _mm_min_pd (a, _mm_set1_pd (scaledLargest)); // a NaN gives the limit
        const __m128d shifted = _mm_add_pd (c, shift);
        const __m128d u = _mm_sub_pd (c, _mm_sub_pd (shifted, shift));
        const __m128i rows = _mm_castpd_si128 (shifted);
        const double* b0 = segments[(size_t) (_mm_extract_epi16 (rows, 0) & 255)].b;
        const double* b1 = segments[(size_t) (_mm_extract_epi16 (rows, 4) & 255)].b;
        auto coefficient = [b0, b1] (int k) noexcept { return _mm_loadh_pd (_mm_load_sd (b0 + k), b1 + k); };

        const __m128d u2 = _mm_mul_pd (u, u), u4 = _mm_mul_pd (u2, u2), u6 = _mm_mul_pd (u2, u4);
        const __m128d p01 = _mm_add_pd (coefficient (0), _mm_mul_pd (coefficient (1), u));
        const __m128d p23 = _mm_add_pd (coefficient (2), _mm_mul_pd (coefficient (3), u));
        const __m128d p45 = _mm_add_pd (coefficient (4), _mm_mul_pd (coefficient (5), u));
        const __m128d p67 = _mm_add_pd (coefficient (6), _mm_mul_pd (coefficient (7), u));
        return _mm_add_pd (_mm_add_pd (p01, _mm_mul_pd (p23, u2)), _mm_add_pd (_mm_mul_pd (p45, u4), _mm_mul_pd (p67, u6)));
    }
#endif
}
}
