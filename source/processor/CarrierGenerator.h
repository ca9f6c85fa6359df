#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <tuple>
#include <utility>

#include "FastMath.h"
#include "StageCommon.h"
#include "ValueSmoother.h"
#include "WaveformBank.h"

// The stages work in chunks: first the smoothed controls and the carrier of each channel are
// written into small arrays, then the signal path runs over them. One loop per shape keeps the
// shape switch out of the per-sample path.
namespace tessaran
{
constexpr int stageChunk = 64;

// Writes the smoother's next n values; true when they are all one constant. A reader that looks
// only at the first value of a constant run (Whole false) gets only that one written.
template <bool Whole = true, bool Multiplicative>
inline bool fillSmoothed (ValueSmoother<Multiplicative>& smoother, float* out, int n) noexcept
{
    if (smoother.getRemaining() == 0)
    {
        const float v = smoother.getTarget();
        if constexpr (Whole)
            for (int i = 0; i < n; ++i)
                out[i] = v;
        else
            out[0] = v;
        return true;
    }
    smoother.fill (out, n);
    return false;
}

// One smoother and the array its next values go to, for fillSmoothedTogether.
template <typename Smoother, bool Whole>
struct SmoothedInto
{
    static constexpr bool whole = Whole;
    Smoother& smoother;
    float* out;
};

template <typename Smoother>
inline SmoothedInto<Smoother, true> into (Smoother& smoother, float* out) noexcept
{
    return { smoother, out };
}

// The same for a reader that needs only out[0] when the values are constant.
template <typename Smoother>
inline SmoothedInto<Smoother, false> intoFirst (Smoother& smoother, float* out) noexcept
{
    return { smoother, out };
}

namespace detail
{
    template <typename Items, size_t... K>
    inline std::array<bool, sizeof... (K)> fillTogether (int n, const Items& items, std::index_sequence<K...>) noexcept
    {
        const bool ramping[] = { std::get<K> (items).smoother.rampsPast (n)... };
        float value[] = { std::get<K> (items).smoother.rampValue()... };
        const float step[] = { std::get<K> (items).smoother.rampStep()... };
        if ((ramping[K] || ...)) // mostly none: then not even a pass that tests each
            for (int i = 0; i < n; ++i)
                ((ramping[K] ? (void) (std::get<K> (items).out[i] = value[K] =
                                           std::decay_t<decltype (std::get<K> (items).smoother)>::stepped (value[K], step[K]))
                             : (void) 0),
                 ...);

        std::array<bool, sizeof... (K)> constant {};
        ((ramping[K] ? std::get<K> (items).smoother.advanceRamp (value[K], n)
                     : (void) (constant[K] = fillSmoothed<std::tuple_element_t<K, Items>::whole> (std::get<K> (items).smoother,
                                                                                               std::get<K> (items).out, n))),
         ...);
        return constant;
    }
}

// fillSmoothed for several smoothers at once; for each, true when its values are all one constant.
// Ramps that run on past the chunk are stepped together in one loop: each waits on its own sum or
// product every sample, and side by side those chains overlap instead of following one another.
template <typename... Items>
inline std::array<bool, sizeof... (Items)> fillSmoothedTogether (int n, Items... items) noexcept
{
    return detail::fillTogether (n, std::tuple<Items...> { items... }, std::index_sequence_for<Items...> {});
}

// Per-sample phase increments of both channels from the smoothed frequency and spread.
// `fineRatio` multiplies the frequency first (the ring stage's fine tune; 1 for the AM stage).
struct Increments
{
    double inc[2][stageChunk];
    bool inStep = false; // both channels advance identically

    void compute (const float* freq, bool freqConstant, const float* spread, bool spreadConstant, int n,
                  double fineRatio, double minHz, double maxHz, double sampleRate, SpreadRatios& ratios) noexcept
    {
        // A multiplication by the period instead of a division per sample and channel: the
        // increment may differ in its last bit, some 1e-16 of a cycle.
        const double period = 1.0 / sampleRate;
        auto fine = [fineRatio] (float f0) noexcept { return fineRatio == 1.0 ? (double) f0 : (double) f0 * fineRatio; };
        auto incrementFor = [&] (int ch, float f0) noexcept
        {
            return std::clamp (ratios.ratio[ch] * fine (f0), minHz, maxHz) * period;
        };

        if (freqConstant && spreadConstant)
        {
            ratios.update (spread[0]);
            const double i0 = incrementFor (0, freq[0]), i1 = incrementFor (1, freq[0]);
            for (int i = 0; i < n; ++i)
            {
                inc[0][i] = i0;
                inc[1][i] = i1;
            }
            inStep = i0 == i1;
            return;
        }

        inStep = spreadConstant && spread[0] == 0.0f;
        if (spreadConstant)
        {
            ratios.update (spread[0]);
            for (int i = 0; i < n; ++i)
            {
                inc[0][i] = incrementFor (0, freq[i]);
                inc[1][i] = incrementFor (1, freq[i]);
            }
            return;
        }

        // A gliding spread: new ratios every sample, in a loop without state, which vectorises.
        // A constant frequency has only its first value written.
        float constantFreq[stageChunk];
        if (freqConstant)
        {
            std::fill (constantFreq, constantFreq + n, freq[0]);
            freq = constantFreq;
        }
        for (int i = 0; i < n; ++i)
        {
            double down, up;
            detuneRatios (spread[i], down, up);
            const double f = fine (freq[i]);
            inc[0][i] = std::clamp (down * f, minHz, maxHz) * period;
            inc[1][i] = std::clamp (up * f, minHz, maxHz) * period;
        }
        ratios.update (spread[n - 1]);
    }
};

// Positions of one chunk: the phase before each sample's step and the whole cycles it is in, as
// doubles. Only this is a serial chain; the rest of the carrier works over the arrays.
inline void stepPhases (CarrierPosition& position, int ch, const double* inc, int n,
                        double (&phases)[stageChunk], double (&cycleCounts)[stageChunk]) noexcept
{
    double phase = position.phase[ch];
    int64_t cycles = position.cycles[ch];
    double cyclesAsDouble = (double) cycles; // converted again only when the count moves
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC unroll 4 // the loop's own count and test would be a third of its work
#endif
    for (int i = 0; i < n; ++i)
    {
        phases[i] = phase;
        cycleCounts[i] = cyclesAsDouble;
        double next = phase + inc[i];
        // Outside [0, 1) as one unsigned comparison of the bits: every negative value (its sign
        // bit set) and every value from 1 up lie at or above the bits of 1. -0 comes in too, and
        // leaves as it came (its floor is 0).
        uint64_t bits;
        std::memcpy (&bits, &next, sizeof bits);
        if (bits >= 0x3ff0000000000000u)
        {
            const double w = fastFloor (next);
            cycles += (int64_t) w;
            cyclesAsDouble = (double) cycles;
            next -= w;
        }
        phase = next;
    }
    position.phase[ch] = phase;
    position.cycles[ch] = cycles;
}

template <int Wave>
inline void generateCarrier (CarrierPosition& position, int ch, double offset, const double* inc,
                             int n, uint32_t salt, float* out) noexcept
{
    double phases[stageChunk], cycleCounts[stageChunk], wholes[stageChunk];
    float from[stageChunk], to[stageChunk];
    stepPhases (position, ch, inc, n, phases, cycleCounts);

    // Where each sample is: the cycle it falls in (a whole number, as a double) and the fraction
    // of it. Adding 1.5 * 2^52 rounds to a whole number without a conversion, so the loop
    // vectorises; that holds below 2^51 cycles (decades of the fastest carrier), and beyond that
    // a conversion does the same.
    auto locate = [&] (auto roundToWhole) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            const double p = cycleCounts[i] + phases[i] + offset;
            const double rounded = roundToWhole (p); // nearest or truncated: floor is at most 1 below
            const double whole = rounded > p ? rounded - 1.0 : rounded;
            wholes[i] = whole;
            out[i] = (float) (p - whole);
        }
    };
    if (std::abs (cycleCounts[0]) < 1.0e15 && std::abs ((double) position.cycles[ch]) < 1.0e15)
        locate ([] (double p) noexcept { return (p + fastmath::shifter) - fastmath::shifter; });
    else
        locate ([] (double p) noexcept { return (double) (int64_t) p; });

    bool oneCycle = false;     // the whole chunk in one cycle
    float first = 0.0f, next = 0.0f; // that cycle's value and the next one's
    if constexpr (Wave == 9 || Wave == 10)
    {
        // Many chunks lie within one cycle: then the hashed values are two constants, drawn once,
        // with no per-sample arrays. The increments are positive (the stages hold every carrier
        // above 0 Hz), so the cycle never goes back within a chunk: equal ends mean one cycle.
        oneCycle = n > 0 && wholes[0] == wholes[n - 1];
        if (oneCycle)
        {
            const auto k = (int64_t) wholes[0];
            first = cycleNoise (k, ch, salt);
            if constexpr (Wave == 10)
                next = cycleNoise (k + 1, ch, salt);
            else
                for (int i = 0; i < n; ++i)
                    out[i] = first;
        }
        else
        {
            // The hashed values change only with the cycle; moving on by one, the glide's end
            // becomes its start.
            double cachedWhole = std::numeric_limits<double>::quiet_NaN(); // unequal to every cycle
            int64_t cachedCycle = 0;
            float a = 0.0f, b = 0.0f;
            for (int i = 0; i < n; ++i)
            {
                if (wholes[i] != cachedWhole)
                {
                    const auto k = (int64_t) wholes[i];
                    if constexpr (Wave == 10)
                    {
                        a = cachedWhole == cachedWhole && k == cachedCycle + 1 ? b : cycleNoise (k, ch, salt);
                        b = cycleNoise (k + 1, ch, salt);
                    }
                    else
                    {
                        a = cycleNoise (k, ch, salt);
                    }
                    cachedWhole = wholes[i];
                    cachedCycle = k;
                }
                if constexpr (Wave == 9)
                {
                    out[i] = a;
                }
                else
                {
                    from[i] = a;
                    to[i] = b;
                }
            }
        }
    }
    else if constexpr (Wave != 0 && Wave != 6 && Wave != 7)
    {
        for (int i = 0; i < n; ++i)
            out[i] = carrierValue (Wave, out[i], (int64_t) wholes[i], ch, salt);
    }

    if constexpr (Wave == 0 || Wave == 6 || Wave == 7)
    {
        fastSineOfCycle (out, out, n);
        if constexpr (Wave == 6)
            for (int i = 0; i < n; ++i)
                out[i] = 2.0f * std::max (out[i], 0.0f) - 1.0f;
        if constexpr (Wave == 7)
            for (int i = 0; i < n; ++i)
                out[i] = 2.0f * std::abs (out[i]) - 1.0f;
    }
    if constexpr (Wave == 10)
    {
        fastCosineOfHalfCycle (out, out, n);
        if (oneCycle)
            for (int i = 0; i < n; ++i)
                out[i] = first + (next - first) * (1.0f - out[i]) * 0.5f;
        else
            for (int i = 0; i < n; ++i)
                out[i] = from[i] + (to[i] - from[i]) * (1.0f - out[i]) * 0.5f;
    }
}

inline void generateCarrier (int wave, CarrierPosition& position, int ch, double offset, const double* inc,
                             int n, uint32_t salt, float* out) noexcept
{
    switch (std::clamp (wave, 0, 10))
    {
        case 0:  generateCarrier<0> (position, ch, offset, inc, n, salt, out); break;
        case 1:  generateCarrier<1> (position, ch, offset, inc, n, salt, out); break;
        case 2:  generateCarrier<2> (position, ch, offset, inc, n, salt, out); break;
        case 3:  generateCarrier<3> (position, ch, offset, inc, n, salt, out); break;
        case 4:  generateCarrier<4> (position, ch, offset, inc, n, salt, out); break;
        case 5:  generateCarrier<5> (position, ch, offset, inc, n, salt, out); break;
        case 6:  generateCarrier<6> (position, ch, offset, inc, n, salt, out); break;
        case 7:  generateCarrier<7> (position, ch, offset, inc, n, salt, out); break;
        case 8:  generateCarrier<8> (position, ch, offset, inc, n, salt, out); break;
        case 9:  generateCarrier<9> (position, ch, offset, inc, n, salt, out); break;
        default: generateCarrier<10> (position, ch, offset, inc, n, salt, out); break;
    }
}

// The Shape control's curve (shape 0..1) over a chunk of each channel's carrier: towards a square
// with the same zero crossings, +-1 kept: tanh (k c) / tanh (k), k = 1 + 7 shape, the tanh calls
// in their array form; tanh (k) once for all channels.
inline void hardenCarriers (float (&c)[2][stageChunk], int channels, const float* shape, bool shapeConstant, int n) noexcept
{
    float s[stageChunk], k[stageChunk], denominator[stageChunk];
    if (shapeConstant)
    {
        const float s0 = std::clamp (shape[0], 0.0f, 1.0f);
        if (s0 <= 0.0001f)
            return;
        const float k0 = 1.0f + 7.0f * s0;
        const float d0 = std::max (fastTanh (k0), 0.001f);
        for (int i = 0; i < n; ++i)
            k[i] = k0, denominator[i] = d0;
        for (int ch = 0; ch < channels; ++ch)
            fastTanhOfProducts (c[ch], k, denominator, c[ch], n);
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        s[i] = std::clamp (shape[i], 0.0f, 1.0f);
        k[i] = 1.0f + 7.0f * s[i];
    }
    fastTanh (k, denominator, n);
    for (int i = 0; i < n; ++i)
        denominator[i] = std::max (denominator[i], 0.001f);
    for (int ch = 0; ch < channels; ++ch)
    {
        float hardened[stageChunk];
        fastTanhOfProducts (c[ch], k, denominator, hardened, n);
        for (int i = 0; i < n; ++i)
            c[ch][i] = s[i] <= 0.0001f ? c[ch][i] : hardened[i];
    }
}

// Carriers of every processed channel for one chunk, hardened by the per-sample Shape values.
inline void generateCarriers (int wave, int channels, CarrierPosition& position, const double (&offsets)[2],
                              const Increments& increments, const float* shape, bool shapeConstant, int n,
                              uint32_t salt, float (&carrier)[2][stageChunk]) noexcept
{
    // Channels in step (same offset, same increments, same position) share one carrier unless
    // the shape hashes the channel number.
    const bool shared = channels == 2 && wave < 9 && increments.inStep && offsets[0] == offsets[1]
                        && position.phase[0] == position.phase[1] && position.cycles[0] == position.cycles[1];

    const int generated = shared ? 1 : channels;
    for (int ch = 0; ch < generated; ++ch)
        generateCarrier (wave, position, ch, offsets[ch], increments.inc[ch], n, salt, carrier[ch]);

    hardenCarriers (carrier, generated, shape, shapeConstant, n);

    if (shared)
    {
        for (int i = 0; i < n; ++i)
            carrier[1][i] = carrier[0][i];
        position.phase[1] = position.phase[0];
        position.cycles[1] = position.cycles[0];
    }
}

// Width on the wet pair, then the equal-power mix written over the dry input.
inline void widthAndMix (float* const* data, int channels, float (&wet)[2][stageChunk], int start, int n,
                         float width, const EqualPowerMix& gains) noexcept
{
    if (channels > 1)
        for (int i = 0; i < n; ++i)
            applyWidth (wet[0][i], wet[1][i], width);

    const float wetGain = gains.wet, dryGain = gains.dry; // locals: the stores below can't change them
    for (int ch = 0; ch < channels; ++ch)
    {
        float* __restrict x = data[ch] + start;
        const float* __restrict w = wet[ch];
        for (int i = 0; i < n; ++i)
            x[i] = w[i] * wetGain + x[i] * dryGain;
    }
}
}
