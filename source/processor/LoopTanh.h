#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "FastMath.h"

// tanh for the drive inside the ring stage's feedback loop, where each sample waits for the one
// before and the length of the dependency chain sets the speed. A table of Taylor polynomials
// around every eighth (degree 8, |t| <= 1/16: relative error below 3e-12, far under a float's
// rounding) replaces the exponential's range reduction and one of the two divisions.
namespace tessaran
{
namespace looptanh
{
    constexpr int degree = 8;
    constexpr int segmentsPerUnit = 8;
    constexpr double largest = 9.5; // beyond this tanh rounds to +-1 in float
    constexpr int numSegments = (int) (largest * segmentsPerUnit) + 1;

    // Coefficients in u = a * 8 - n, |u| <= 1/2, for the segment centred on n / 8.
    using Segment = std::array<double, degree + 1>;
    extern const std::array<Segment, numSegments> segments;

    // tanh (a) for 0.0625 <= a <= 9.5.
    inline double ofMagnitude (double a) noexcept
    {
        const double a8 = a * (double) segmentsPerUnit; // exact
        const double shifted = a8 + fastmath::shifter;   // rounds to a whole number, kept in the low bits
        const double u = a8 - (shifted - fastmath::shifter);
        uint64_t bits;
        std::memcpy (&bits, &shifted, sizeof bits);
        const auto& b = segments[(size_t) (bits & 127u)];

        const double u2 = u * u, u4 = u2 * u2;
        const double p01 = b[0] + b[1] * u, p23 = b[2] + b[3] * u, p45 = b[4] + b[5] * u, p67 = b[6] + b[7] * u;
        return (p01 + p23 * u2) + (p45 + p67 * u2) * u4 + b[8] * (u4 * u4);
    }
}

// tanh (x) * scale rounded once to float, within one rounding of the exact value; NaN stays NaN.
inline float loopTanhScaled (float x, double scale) noexcept
{
    const double d = x;
    const double a = std::abs (d);
    if (a < 0.0625)
        return (float) (fastmath::tanhSmall (d) * scale);
    if (! (a <= looptanh::largest))
        return a > looptanh::largest ? (float) (x > 0.0f ? scale : -scale) : x;
    // The sign goes onto the scale, off the table's dependency chain (the product is the same).
    return (float) (looptanh::ofMagnitude (a) * std::copysign (scale, d));
}
}
