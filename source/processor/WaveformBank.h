#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "FastMath.h"

// One bank of shapes for every oscillator: the two effect stages evaluate the carrier list at
// audio rate, the LFOs evaluate their own (differently ordered) list at control rate.
namespace tessaran
{
    // Salts that keep the hashed random streams of the two stages apart ("RING", "AMOD").
    constexpr uint32_t ringSalt = 0x52494E47u;
    constexpr uint32_t amplitudeSalt = 0x414D4F44u;

    namespace detail
    {
        constexpr float expNormaliser = 53.5981483f; // e^4 - 1

        inline float sine (float f) noexcept { return fastSineOfCycle (f); } // sinf (twoPi * f)
    }

    // Stateless random value of one carrier cycle, in [-1, 1]: SplitMix64 over index, channel and salt.
    inline float cycleNoise (int64_t cycleIndex, int channel, uint32_t salt) noexcept
    {
        uint64_t z = static_cast<uint64_t> (cycleIndex)
                   ^ (static_cast<uint64_t> (channel + 1) * uint64_t { 0x9E3779B97F4A7C15u })
                   ^ (static_cast<uint64_t> (salt) << 32);
        z ^= z >> 30;
        z *= uint64_t { 0xBF58476D1CE4E5B9u };
        z ^= z >> 27;
        z *= uint64_t { 0x94D049BB133111EBu };
        z ^= z >> 31;
        const auto bits = static_cast<double> (z & uint64_t { 0xFFFFFFu });
        // 2 bits / (2^24 - 1) - 1 rounded to float; multiplying by the reciprocal lands on the same
        // float for every one of the 2^24 values (checked exhaustively), without a division.
        return static_cast<float> (2.0 * bits * (1.0 / 16777215.0) - 1.0);
    }

    // Effect-stage shape (index clamped to 0..10) at fractional phase f of cycle k.
    inline float carrierValue (int shapeIndex, float f, int64_t k, int channel, uint32_t salt) noexcept
    {
        switch (std::clamp (shapeIndex, 0, 10))
        {
            case 0:  return detail::sine (f);
            case 1:  return 1.0f - 4.0f * std::abs (f - 0.5f);
            case 2:  return 2.0f * f - 1.0f;
            case 3:  return f < 0.5f ? 1.0f : -1.0f;
            case 4:  return 1.0f - 2.0f * f;
            case 5:  return f < 0.25f ? 1.0f : -1.0f;
            case 6:  return 2.0f * std::max (detail::sine (f), 0.0f) - 1.0f;
            case 7:  return 2.0f * std::abs (detail::sine (f)) - 1.0f;
            case 8:  return 2.0f * (std::exp (4.0f * f) - 1.0f) / detail::expNormaliser - 1.0f;
            case 9:  return cycleNoise (k, channel, salt);
            default:
            {
                const float a = cycleNoise (k, channel, salt);
                const float b = cycleNoise (k + 1, channel, salt);
                return a + (b - a) * (1.0f - fastCosineOfHalfCycle (f)) * 0.5f; // cosf (pi * f)
            }
        }
    }

    // LFO shape (index clamped to 0..6); held/from/to are the LFO's random values.
    inline float lfoShapeValue (int shapeIndex, double f, float held, float from, float to) noexcept
    {
        switch (std::clamp (shapeIndex, 0, 6))
        {
            case 0:  return detail::sine (static_cast<float> (f));
            case 1:  return static_cast<float> (1.0 - 4.0 * std::abs (f - 0.5));
            case 2:  return static_cast<float> (2.0 * f - 1.0);
            case 3:  return static_cast<float> (1.0 - 2.0 * f);
            case 4:  return f < 0.5 ? 1.0f : -1.0f;
            case 5:  return held;
            default:
            {
                const double t = (1.0 - std::cos (3.141592653589793 * f)) * 0.5;
                return static_cast<float> (from + (to - from) * t); // the end points' difference is a float
            }
        }
    }
}
