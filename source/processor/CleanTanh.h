#pragma once

#include <algorithm>

// tanh for the Clean quality's curves (Shape, drive), to within a few float roundings: an odd
// polynomial of degree 13 over an even one of degree 6, on x clamped to +-7.9 (past which tanh
// rounds to +-1 in float). Plain float arithmetic, so that loops of it vectorise to the
// processor's full width; the specified path keeps its own, exactly rounded tanh.
namespace tessaran
{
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

// In place over n values.
inline void cleanTanh (float* v, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        v[i] = cleanTanh (v[i]);
}
}
