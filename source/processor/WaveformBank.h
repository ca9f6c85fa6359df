#pragma once

#include <cstdint>

// One bank of shapes for every oscillator: the two effect stages evaluate the carrier list at
// audio rate, the LFOs evaluate their own (differently ordered) list at control rate.
namespace tessaran
{
    // Salts that keep the hashed random streams of the two stages apart ("RING", "AMOD").
    constexpr uint32_t ringSalt = 0x52494E47u;
    constexpr uint32_t amplitudeSalt = 0x414D4F44u;

    // Stateless random value of one carrier cycle, in [-1, 1]; a pure function of its arguments.
    float cycleNoise (int64_t cycleIndex, int channel, uint32_t salt) noexcept;

    // Effect-stage shape (index clamped to 0..10) at fractional phase f of cycle k.
    float carrierValue (int shapeIndex, float f, int64_t cycleIndex, int channel, uint32_t salt) noexcept;

    // The Shape control's curve; shape is 0..1. Pushes any shape towards a square with the same
    // zero crossings, keeping +-1 at +-1.
    float hardenShape (float value, float shape) noexcept;

    // LFO shape (index clamped to 0..6); held/from/to are the LFO's random values.
    float lfoShapeValue (int shapeIndex, double f, float held, float from, float to) noexcept;
}
