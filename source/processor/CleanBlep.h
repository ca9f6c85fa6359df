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
constexpr int phases = 256;                // table points per sample

// A unit step (order 0) and a unit change of slope per sample (order 1) through the low-pass, at
// tau = -halfLength + i / phases from the event; the residual is these less the naive forms.
struct Tables
{
    std::array<float, length * phases + 2> step {}, ramp {};
    // The same by table position within a sample, then sample: byPosition[p][j] is the point
    // p + j * phases (p up to phases, for the interpolation's upper point), so that an event's
    // sixteen samples read contiguous values.
    std::array<std::array<float, length>, phases + 1> stepByPosition {}, rampByPosition {};
};

const Tables& tables(); // built once, on first use (call it off the audio thread first)

// A jump of the value (step) and of the slope per sample (bend) at t0 samples from a sample,
// -1 < t0 <= 0, whose naive value is already past the event: the corrections of the samples
// halfLength before it to halfLength - 1 after it, added to out[0] .. out[length - 1].
void addEvent (float* out, float step, float bend, double t0) noexcept;
}
