/*
 * Turns a position in a cycle, a fraction f from 0 to 1, into a waveform value. carrierValue and
 * lfoShapeValue clamp the shape number and pick a formula; the carrier's noise shapes also need
 * the cycle index, channel and salt, which cycleNoise hashes so that equal arguments give equal
 * values. hardenShape bends a finished value towards a square. These functions keep no state,
 * while Random48 advances its seed on each draw.
 */
#include "Reference.h"

#include <algorithm>
#include <cmath>

// The waveform bank. A sine "computed in single precision" is sin (x) for the float x = 2 pi f
// (2 pi as a float, the product rounded to float), the result the float nearest to it: the
// function is evaluated in double and rounded once. Other functions of floats likewise.
namespace reference
{
namespace
{
constexpr double pi = 3.14159265358979323846;

float sineOfCycle (float f)
{
    const float x = 2.0f * (float) pi * f;
    return (float) std::sin ((double) x);
}
}

float cycleNoise (int64_t k, int channel, uint32_t salt)
{
    uint64_t z = (uint64_t) k ^ ((uint64_t) (channel + 1) * 0x9E3779B97F4A7C15ull) ^ ((uint64_t) salt << 32);
    z ^= z >> 30;
    z *= 0xBF58476D1CE4E5B9ull;
    z ^= z >> 27;
    z *= 0x94D049BB133111EBull;
    z ^= z >> 31;
    const uint64_t b = z & 0xFFFFFFull;
    // b runs from 0 to 16777215, so its ends map to -1 and 1.
    return (float) (2.0 * (double) b / 16777215.0 - 1.0);
}

float carrierValue (int shape, float f, int64_t k, int channel, uint32_t salt)
{
    switch (std::clamp (shape, 0, 10))
    {
        case 0: return sineOfCycle (f);
        case 1: return 1.0f - 4.0f * std::abs (f - 0.5f);
        case 2: return 2.0f * f - 1.0f;
        case 3: return f < 0.5f ? 1.0f : -1.0f;
        case 4: return 1.0f - 2.0f * f;
        case 5: return f < 0.25f ? 1.0f : -1.0f;
        case 6: return 2.0f * std::max (sineOfCycle (f), 0.0f) - 1.0f;
        case 7: return 2.0f * std::abs (sineOfCycle (f)) - 1.0f;
        case 8: return 2.0f * ((float) std::exp ((double) (4.0f * f)) - 1.0f) / 53.5981483f - 1.0f;
        // 53.5981483 is e^4 - 1, which brings the rise from f = 0 to f = 1 onto -1 to 1.
        case 9: return cycleNoise (k, channel, salt);
        default:
        {
            // Neighbouring cycles share a draw: f = 0 gives a, and f near 1 approaches b, which is
            // the next cycle's a, so the curve has no jump.
            const float a = cycleNoise (k, channel, salt);
            const float b = cycleNoise (k + 1, channel, salt);
            const float x = (float) pi * f;
            const float c = (float) std::cos ((double) x);
            return a + (b - a) * (1.0f - c) / 2.0f;
        }
    }
}

float hardenShape (float value, float shape)
{
    shape = std::clamp (shape, 0.0f, 1.0f);
    if (shape <= 0.0001f)
        return value;
    const float k = 1.0f + 7.0f * shape;
    const float numerator = (float) std::tanh ((double) (k * value));
    // Dividing by tanh (k) holds an input of 1 at 1; at shape 1, k is 8 and 0.25 becomes about
    // 0.96.
    const float denominator = std::max ((float) std::tanh ((double) k), 0.001f);
    return numerator / denominator;
}

float lfoShapeValue (int shape, double f, float held, float from, float to)
{
    switch (std::clamp (shape, 0, 6))
    {
        case 0: return sineOfCycle ((float) f);
        case 1: return (float) (1.0 - 4.0 * std::abs (f - 0.5));
        case 2: return (float) (2.0 * f - 1.0);
        case 3: return (float) (1.0 - 2.0 * f);
        case 4: return f < 0.5 ? 1.0f : -1.0f;
        case 5: return held;
        default:
        {
            const double t = (1.0 - std::cos (pi * f)) / 2.0;
            return (float) (from + (to - from) * t);
        }
    }
}

float Random48::nextFloat()
{
    seed = (int64_t) (((uint64_t) seed * 0x5DEECE66Dull + 11) & ((1ull << 48) - 1));
    const auto bits = (uint32_t) (seed >> 16);
    // Rounding bits to float can reach 2^32, which would return 1; the cap keeps the result below
    // it.
    return std::min ((float) bits / 4294967296.0f, 0.99999988f);
}
}
