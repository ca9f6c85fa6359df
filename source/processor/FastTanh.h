#pragma once

#include <cmath>

namespace tessaran
{
// tanh for floats, evaluated in double precision and rounded once: within one float rounding of
// the exact value (tests hold it to std::tanh), at a fraction of the cost of the library's tanhf,
// which the per-sample drive, Shape and clipper curves call millions of times a second.
inline float fastTanh (float x) noexcept
{
    const double d = x;
    const double a = std::abs (d);
    if (a < 0.0625)
    {
        // Taylor series: the next term is below 1e-15 relative here.
        const double x2 = d * d;
        return (float) (d * (1.0 + x2 * (-1.0 / 3.0 + x2 * (2.0 / 15.0 + x2 * (-17.0 / 315.0 + x2 * (62.0 / 2835.0))))));
    }
    if (a > 9.5) // tanh rounds to +-1 in float well before this
        return x > 0.0f ? 1.0f : -1.0f;
    const double t = 1.0 - 2.0 / (std::exp (2.0 * a) + 1.0);
    return (float) std::copysign (t, d);
}
}
