#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "FastMath.h"

// Pieces the ring and amplitude stages share: per-channel carrier position, drive, the
// equal-power mix, phase offsets and stereo detune.
namespace tessaran
{
// floor() without a library call; exact for every double below 2^63 in magnitude.
inline double fastFloor (double x) noexcept
{
    const double t = (double) (int64_t) x;
    return t > x ? t - 1.0 : t;
}

struct CarrierPosition
{
    double phase[2] {};       // fraction of the current cycle, [0, 1)
    int64_t cycles[2] {};     // whole cycles since the last reset

    void clear() noexcept
    {
        phase[0] = phase[1] = 0.0;
        cycles[0] = cycles[1] = 0;
    }
};

struct DriveSettings
{
    bool active = false;
    float gain = 1.0f, normaliser = 1.0f;
    double inverseNormaliser = 1.0; // the ring's feedback loop works in double

    explicit DriveSettings (float driveDb) noexcept
    {
        gain = driveDb <= -100.0f ? 0.0f : std::pow (10.0f, driveDb / 20.0f);
        active = driveDb > 0.001f;
        normaliser = active ? std::max (fastTanh (gain), 0.001f) : 1.0f;
        inverseNormaliser = 1.0 / (double) normaliser;
    }
};

struct EqualPowerMix
{
    float dry = 1.0f, wet = 0.0f;

    explicit EqualPowerMix (float mix) noexcept
    {
        if (mix < 0.0f || ! (mix == mix))
            return;
        const float angle = std::min (1.0f, mix) * 1.5707963267948966f;
        dry = std::cos (angle);
        wet = std::sin (angle);
    }
};

// Remembers the last input of a setting that costs a transcendental call; the stages are called
// every control block with mostly unchanged controls. Inputs compare by bit pattern, so even the
// sign of a zero reaches the result exactly as before.
template <typename Result>
struct Memo
{
    uint32_t inputBits = 0;
    bool valid = false;
    Result result { 0.0f };

    template <typename Make>
    const Result& get (float input, Make&& make) noexcept
    {
        uint32_t bits;
        std::memcpy (&bits, &input, sizeof bits);
        if (bits != inputBits || ! valid)
        {
            result = make (input);
            inputBits = bits;
            valid = true;
        }
        return result;
    }
};

// Channel offsets in cycles from the phase and stereo phase in degrees.
inline void phaseOffsets (float phaseDeg, float stereoPhaseDeg, double (&offsets)[2]) noexcept
{
    offsets[0] = (double) phaseDeg / 360.0 - (double) stereoPhaseDeg / 720.0;
    offsets[1] = (double) phaseDeg / 360.0 + (double) stereoPhaseDeg / 720.0;
}

// Stereo detune ratios 2^-x and 2^x, x = spread / 2400, as e^-r and e^r from the even and odd
// halves of one short Taylor series (|r| <= 0.029: the first omitted term is below 1e-17).
inline void detuneRatios (float spreadCents, double& down, double& up) noexcept
{
    using namespace fastmath;
    const double r = (double) spreadCents * (0.6931471805599453 / 2400.0);
    const double r2 = r * r;
    const double even = 1.0 + r2 * (e2 + r2 * (e4 + r2 * e6));
    const double odd = r * (1.0 + r2 * (e3 + r2 * (e5 + r2 * e7)));
    down = even - odd;
    up = even + odd;
}

// Remembers the last smoothed spread so the detune ratios are only recomputed when it moves
// (they depend on nothing else, so the memory may outlive a block).
struct SpreadRatios
{
    float last = -1.0f; // "none": spread is never negative
    double ratio[2] { 1.0, 1.0 };

    void update (float spreadCents) noexcept
    {
        if (spreadCents == last)
            return;
        detuneRatios (spreadCents, ratio[0], ratio[1]);
        last = spreadCents;
    }
};

// Mid/side width on the wet pair.
inline void applyWidth (float& w0, float& w1, float width) noexcept
{
    const float mid = (w0 + w1) * 0.5f;
    const float side = (w0 - w1) * 0.5f * width;
    w0 = mid + side;
    w1 = mid - side;
}
}
