#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "FastMath.h"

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
}
}
