#pragma once

// How far a correct float implementation may stray from the reference, sample by sample.
//
// Each rounding of a float operation may land one half unit in the last place away from the
// reference's (eps = 2^-24 of the value): a fast kernel rounds at other points, works in double
// where the reference works in float, or takes sin, tanh and exp from polynomials that are right to
// within one rounding. These bounds add such roundings up and carry them through the signal path
// with the slopes of each step (first order, with the worst slope over the interval of doubt), so
// a feedback loop that amplifies a difference widens the bound by the same amount. Control values
// (sources, the matrix, the smoothed controls) are not given any room: their arithmetic, float
// where the description of the effect gives floats (the smoothers' exp and log, the LFO's float
// sine, the float gains), is taken as part of the sound, so they must agree to the bit.
//
// Two cases are not roundings: a carrier position within 1e-7 cycles of a jump of its shape (a
// square's edge, a saw's wrap, the cycle change of S&H) may fall on either side of it, and so may
// the float fraction of the position (its rounding moves the edge by up to 6e-8); such samples get
// the whole range of the shape as their bound.

#include <algorithm>
#include <cmath>

namespace reference::bounds
{
constexpr double eps = 1.0 / 16777216.0;

// Denormals are flushed to zero: an operation whose result lies near the smallest normal float may
// be flushed in one implementation and not in the other. Inside the feedback loop that is one more
// rounding (carried on like the others); at the output a floor far below anything audible.
constexpr double smallestNormal = 1.1754943508222875e-38;
constexpr double flushFloor = 1.0e-30;

// Roundings in evaluating a continuous carrier shape, with its float fraction one step off
// (slopes up to 8, for Exponential).
constexpr double continuousCarrier = 16.0 * eps;
constexpr double nearJump = 1.0e-7;
constexpr double wholeShape = 2.0;

// Largest slope of a * tanh (g x) / n over [x - e, x + e].
inline double tanhSlope (double x, double e, double g, double n)
{
    const double z = g * std::max (0.0, std::abs (x) - e);
    const double c = std::cosh (std::min (z, 300.0));
    return g / (n * c * c);
}

// Bound of tanh (g x) / n given a bound e on x: the slope, the rounding of g x, and the roundings
// of the function and the division.
inline double ofTanh (double x, double e, double g, double n, double result)
{
    return tanhSlope (x, e, g, n) * (e + eps * std::abs (x)) + 3.0 * eps * std::abs (result);
}

// Bound of a product of two bounded values.
inline double ofProduct (double a, double ea, double b, double eb, double result)
{
    return std::abs (a) * eb + std::abs (b) * ea + ea * eb + eps * std::abs (result);
}
}
