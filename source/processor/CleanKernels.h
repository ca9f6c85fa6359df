#pragma once

// The Clean quality's per-sample array work: the half-band filters' polyphase branches, the
// input's bound and the master mix. Each runs four (SSE2) or eight (AVX2 with FMA, chosen at run
// time where the processor has both and fastmath::useAvx2 allows) values at a time. Both widths
// add the filters' taps in the same order; the eight-lane one fuses each multiply into its add,
// so the two differ in the last bits (Clean is not held bit for bit to anything).
namespace tessaran
{
namespace cleankernels
{
    // Readable floats every array a filter reads must hold past its n values (the last vector of
    // outputs is computed whole; what it reads there only reaches outputs past n).
    constexpr int slack = 64;

    // The long branch of n outputs: long[i] = sum over m < taps of r[m] * x[i + m] (r oldest sample
    // first), in order of m. up() writes 2n values, each long[i] next to gain * centre[i]
    // (long first or second); down() writes long[i] + gain * centre[i].
    void halfBandUp (const float* x, const float* r, int taps, const float* centre, float gain,
                     bool longFirst, float* out, int n) noexcept;
    void halfBandDown (const float* x, const float* r, int taps, const float* centre, float gain,
                       float* out, int n) noexcept;

    // first[j] = in[2j], second[j] = in[2j + 1], j < pairs.
    void splitPairs (const float* in, float* first, float* second, int pairs) noexcept;
    // out[i] = in[i] bounded to [-limit, limit].
    void boundedCopy (const float* in, float* out, int n, float limit) noexcept;
    // w[i] = ((w[i] - d[i]) * mix + d[i]) * gain, or +0 where that is not finite.
    void mixAndGain (float* w, const float* d, int n, float mix, float gain) noexcept;
}
}
