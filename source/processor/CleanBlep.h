#pragma once

#include <array>
#include <cstddef>

// Band-limited corrections for the Clean quality's carriers. A carrier runs four times the host
// rate; where its naive shape jumps (a step) or bends (a change of slope), the difference between
// a step filtered by a short linear-phase low-pass and the naive step is added around the event.
// The low-pass passes everything below the host rate (the carrier harmonics whose products with
// the input can still land below the host's Nyquist) and stops everything that would fold back
// into the host's band at the oversampled rate.
namespace tessaran::blep
{
constexpr int halfLength = 8;              // samples either side of an event (the carrier's delay)
constexpr int length = 2 * halfLength;     // samples an event touches
constexpr int ringSize = 32;               // power of two above length + 1
constexpr int phases = 256;                // table points per sample

// A unit step (order 0) and a unit change of slope per sample (order 1) through the low-pass, at
// tau = -halfLength + i / phases from the event; the residual is these less the naive forms.
struct Tables
{
    std::array<float, length * phases + 2> step {}, ramp {};
};

const Tables& tables(); // built once, on first use (call it off the audio thread first)

// One channel's sum of delayed naive values and corrections: push the naive value of sample n,
// add the events found between samples n - 1 and n, then pop the output of sample n - halfLength.
class Accumulator
{
public:
    void clear() noexcept { ring.fill (0.0f); pos = 0; }

    // The naive value of the current sample, heard halfLength samples later.
    void push (float naive) noexcept { ring[(std::size_t) ((pos + halfLength) & (ringSize - 1))] += naive; }

    // A jump of the value (step) and of the slope per sample (bend) at t0 samples from the current
    // sample, -1 < t0 <= 0; the current sample's naive value is already past the event.
    void addEvent (float step, float bend, double t0) noexcept;

    float pop() noexcept
    {
        auto& slot = ring[(std::size_t) (pos & (ringSize - 1))];
        const float out = slot;
        slot = 0.0f;
        ++pos;
        return out;
    }

private:
    std::array<float, ringSize> ring {};
    int pos = 0;
};
}
