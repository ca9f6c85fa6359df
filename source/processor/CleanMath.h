#pragma once

#include <algorithm>

// The Clean quality's curves in plain float arithmetic, to within a few float roundings, so that
// loops of them vectorise to the processor's full width (the specified path keeps its own,
// exactly rounded forms): tanh for the Shape and drive curves, and the carriers' sine and cosine.
namespace tessaran
{
// sin x for |x| <= pi / 2: the Taylor series to x^11 (the first term left out is below 4e-8).
inline float cleanSinReduced (float x) noexcept
{
    const float z = x * x;
    return x * (1.0f + z * (-1.0f / 6.0f + z * (1.0f / 120.0f + z * (-1.0f / 5040.0f + z * (1.0f / 362880.0f + z * (-1.0f / 39916800.0f))))));
}

// sin (2 pi f) for f in [0, 1): about the middle of the cycle, folded into the quarter on each side.
inline float cleanSineOfCycle (float f) noexcept
{
    const float t = f - 0.5f; // sin (2 pi f) = -sin (2 pi t)
    const float folded = t > 0.25f ? 0.5f - t : t < -0.25f ? -0.5f - t : t;
    return -cleanSinReduced (6.2831853071795865f * folded);
}

// cos (pi f) for f in [0, 1]: sin (pi (1/2 - f)).
inline float cleanCosineOfHalfCycle (float f) noexcept
{
    return cleanSinReduced (3.14159265358979323f * (0.5f - f));
}

// tanh: an odd polynomial of degree 13 over an even one of degree 6, on x clamped to +-7.9 (past
// which tanh rounds to +-1 in float).
inline float cleanTanh (float v) noexcept
{
    constexpr float limit = 7.90531110763549805f;
    constexpr float a1 = 4.89352455891786e-03f, a3 = 6.37261928875436e-04f, a5 = 1.48572235717979e-05f,
                    a7 = 5.12229709037114e-08f, a9 = -8.60467152213735e-11f, a11 = 2.00018790482477e-13f,
                    a13 = -2.76076847742355e-16f;
    constexpr float b0 = 4.89352518554385e-03f, b2 = 2.26843463243900e-03f, b4 = 1.18534705686654e-04f,
                    b6 = 1.19825839466702e-06f;
    const float x = std::clamp (v, -limit, limit);
    const float x2 = x * x;
    const float p = x * (a1 + x2 * (a3 + x2 * (a5 + x2 * (a7 + x2 * (a9 + x2 * (a11 + x2 * a13))))));
    const float q = b0 + x2 * (b2 + x2 * (b4 + x2 * b6));
    return p / q;
}
}
