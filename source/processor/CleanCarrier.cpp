#include "CleanCarrier.h"

#include "FastMath.h"
#include "StageCommon.h"
#include "WaveformBank.h"

#include <algorithm>
#include <cmath>

namespace tessaran
{
const std::array<float, CleanCarrier::fineLength>& CleanCarrier::decimator() noexcept
{
    // From eight times the host rate to four: flat to the host rate, some 70 dB down from three
    // times it on (what would fold at four times the rate into the reach of the products), centred
    // on its middle tap (the carrier's delay stays blep::halfLength at four times the rate).
    static const auto taps = []
    {
        std::array<float, fineLength> h {};
        constexpr double cutoff = 0.25, beta = 6.5;
        auto i0 = [] (double x)
        {
            double sum = 1.0, term = 1.0;
            for (int k = 1; k < 40; ++k)
            {
                term *= (x / (2.0 * k)) * (x / (2.0 * k));
                sum += term;
            }
            return sum;
        };
        double total = 0.0;
        const int middle = fineLength / 2;
        for (int k = 0; k < fineLength; ++k)
        {
            const double t = k - middle;
            const double x = 2.0 * cutoff * t;
            const double sinc = t == 0 ? 1.0 : std::sin (M_PI * x) / (M_PI * x);
            const double r = t / middle;
            // an even distance from the middle falls on a zero of the sinc: exactly 0
            h[(size_t) k] = (k - middle) % 2 == 0 && k != middle
                          ? 0.0f
                          : (float) (2.0 * cutoff * sinc * i0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / i0 (beta));
            total += h[(size_t) k];
        }
        for (auto& v : h)
            v = (float) (v / total);
        return h;
    }();
    return taps;
}

namespace
{
constexpr double twoPi = 6.283185307179586;



// Where a shape jumps or bends within its cycle: at most two places, the cycle start first.
struct Breaks
{
    int count = 0;
    double at[2] {};
};

Breaks breaksOf (int wave) noexcept
{
    switch (std::clamp (wave, 0, 10))
    {
        case 0:  return { 0, {} };
        case 1:  return { 2, { 0.0, 0.5 } };  // corners
        case 2:  return { 1, { 0.0 } };       // the ramp's reset
        case 3:  return { 2, { 0.0, 0.5 } };  // edges
        case 4:  return { 1, { 0.0 } };
        case 5:  return { 2, { 0.0, 0.25 } };
        case 6:  return { 2, { 0.0, 0.5 } };  // where the half sine meets the floor
        case 7:  return { 2, { 0.0, 0.5 } };  // the absolute sine's cusps
        case 8:  return { 1, { 0.0 } };
        case 9:  return { 1, { 0.0 } };       // a new random value
        default: return { 0, {} };            // the smooth random glides through (its slope is 0 there)
    }
}

// The unhardened shape and its slope per cycle at phase f of cycle k, in double for the slopes.
float baseSlope (int wave, double f) noexcept
{
    switch (std::clamp (wave, 0, 10))
    {
        case 0:  return (float) (twoPi * std::cos (twoPi * f));
        case 1:  return f < 0.5 ? 4.0f : -4.0f;
        case 2:  return 2.0f;
        case 3:  return 0.0f;
        case 4:  return -2.0f;
        case 5:  return 0.0f;
        case 6:  return f < 0.5 ? (float) (2.0 * twoPi * std::cos (twoPi * f)) : 0.0f;
        case 7:  return (float) ((f < 0.5 ? 2.0 : -2.0) * twoPi * std::cos (twoPi * f));
        case 8:  return (float) (8.0 * std::exp (4.0 * f) / 53.5981483);
        case 9:  return 0.0f;
        default: return 0.0f; // the smooth random's slope matters only at the cycle start, where it is 0
    }
}
}

// The fraction of a position as a float, kept on the side of the wave's breaks (and of the cycle's
// end) that the position itself is on: rounded to float, a position just short of a break would
// jump one sample before its correction is placed.
static inline float fractionOf (int wave, double fraction) noexcept
{
    float f = (float) fraction;
    if (f >= 1.0f)
        return 0.99999994f;
    const Breaks breaks = breaksOf (wave);
    for (int b = 0; b < breaks.count; ++b)
    {
        const auto at = (float) breaks.at[b];
        if (at > 0.0f && fraction < breaks.at[b] && f >= at)
            f = std::nextafter (at, 0.0f);
    }
    return f;
}

static inline float shapedValue (int wave, double position, const Shaping& shaping, int channel, uint32_t salt) noexcept
{
    const double k = fastFloor (position);
    const float f = fractionOf (wave, position - k);
    return shaping.apply (carrierValue (wave, f, (int64_t) k, channel, salt));
}

float CleanCarrier::value (int wave, double position, const Shaping& shaping, int channel, uint32_t salt) noexcept
{
    return shapedValue (wave, position, shaping, channel, salt);
}

float CleanCarrier::slope (int wave, double position, const Shaping& shaping, int channel, uint32_t salt) noexcept
{
    const double k = fastFloor (position);
    const double f = position - k;
    const float v = carrierValue (wave, fractionOf (wave, f), (int64_t) k, channel, salt);
    return shaping.slope (v) * baseSlope (wave, f);
}

void CleanCarrier::clear (int newLag) noexcept
{
    corrections.clear();
    std::fill (std::begin (fine), std::end (fine), 0.0f);
    finePos = 0;
    phase = 0.0;
    cycles = 0;
    started = false;
    jumpPending = false;
    setLag (newLag);
    for (auto& st : steps)
        st = {};
    stepPos = 0;
    restartNext = restartCarried = false;
}

void CleanCarrier::restart (int newLag) noexcept
{
    setLag (newLag);
    restartNext = true;
}

void CleanCarrier::allocate (int maxLag)
{
    size_t size = 1;
    while ((int) size <= maxLag)
        size <<= 1;
    steps.assign (size, {});
    delayMask = (int) size - 1;
    lag = std::min (lag, delayMask);
    restartCarried = false;
}

void CleanCarrier::setBlock (int newWave, double newOffset) noexcept
{
    blockWave = newWave;
    blockOffset = newOffset;
}

float CleanCarrier::next (double newInc, float newShape, int channel, uint32_t salt, float newBias) noexcept
{
    // This sample's controls in, those of lag samples ago out.
    steps[(size_t) stepPos] = { newInc, blockOffset, newShape, newBias, blockWave, restartNext, true };
    restartNext = false;
    Step& st = steps[(size_t) ((stepPos - lag) & delayMask)];
    stepPos = (stepPos + 1) & delayMask;
    if (! st.valid)
    {
        // Before the first controls arrive the input is silent: the carrier waits at its start.
        for (int sub = 0; sub < 2; ++sub)
        {
            corrections.push (0.0f);
            fine[finePos] = fine[finePos + fineLength] = corrections.pop();
            finePos = finePos == 0 ? fineLength - 1 : finePos - 1;
        }
        return decimated();
    }
    if (st.restart || restartCarried)
    {
        st.restart = restartCarried = false; // taken once, even if this entry is read again
        phase = 0.0;
        cycles = 0;
        jumpPending = started;
    }
    if (started && (st.wave != wave || st.offset != offset))
        jumpPending = true;
    wave = st.wave;
    offset = st.offset;
    const double inc = st.inc * 0.5; // per sample at twice the rate
    if (st.shape != hardShape)
    {
        hardShape = st.shape;
        shaping.hard = Hardening (st.shape);
    }
    shaping.bias = st.bias;

    for (int sub = 0; sub < 2; ++sub)
    {
        fine[finePos] = fine[finePos + fineLength] = subStep (inc, channel, salt);
        finePos = finePos == 0 ? fineLength - 1 : finePos - 1;
    }
    return decimated();
}

float CleanCarrier::decimated() const noexcept
{
    // The newest sample sits at finePos + 1. The taps are symmetric, and those an even distance
    // from the middle are zero (the cut-off is a quarter of the rate): the middle and five pairs.
    const float* x = fine + finePos + 1;
    const auto& h = decimator();
    constexpr int middle = fineLength / 2;
    float sum = h[(size_t) middle] * x[middle];
    for (int d = 1; d <= middle; d += 2)
        sum += h[(size_t) (middle + d)] * (x[middle + d] + x[middle - d]);
    return sum;
}

float CleanCarrier::subStep (double inc, int channel, uint32_t salt) noexcept
{
    const double position = (double) cycles + phase + offset;
    const float naive = shapedValue (wave, position, shaping, channel, salt);

    if (jumpPending)
    {
        // Where the last settings would have been now, against where the new ones are: the jump
        // and the change of slope happen at this sample.
        const double before = lastPosition + lastInc;
        const float step = naive - value (lastWave, before, shaping, channel, salt);
        const float bend = (float) (slope (wave, position, shaping, channel, salt) * inc
                                    - slope (lastWave, before, shaping, channel, salt) * lastInc);
        corrections.addEvent (step, bend, 0.0);
        jumpPending = false;
    }
    else if (started)
    {
        // The breaks the position crossed since the last sample (at most one of each: a step is
        // below a quarter of a cycle, at most 0.45 x the host rate over eight times the host rate).
        if (wave != breaksWave)
        {
            const Breaks b = breaksOf (wave);
            breakCount = b.count;
            breakAt[0] = b.at[0];
            breakAt[1] = b.at[1];
            breaksWave = wave;
        }
        const Breaks breaks { breakCount, { breakAt[0], breakAt[1] } };
        // From the last sample's own position, so that every break is counted once.
        const double from = lastPosition, span = position - lastPosition;
        for (int b = 0; b < breaks.count; ++b)
        {
            const double at = fastFloor (position - breaks.at[b]) + breaks.at[b];
            if (! (at > from && span > 0.0))
                continue;
            const double t0 = (at - position) / span; // in (-1, 0]
            // Either side of the break, from the cycle and fraction themselves (a position just
            // below a cycle start would round to the start).
            const auto k = (int64_t) fastFloor (at + 0.25);
            const int64_t kBefore = breaks.at[b] == 0.0 ? k - 1 : k;
            const float fBefore = std::nextafter (breaks.at[b] == 0.0 ? 1.0f : (float) breaks.at[b], 0.0f);
            const float vAfter = carrierValue (wave, (float) breaks.at[b], k, channel, salt);
            const float vBefore = carrierValue (wave, fBefore, kBefore, channel, salt);
            const float step = shaping.apply (vAfter) - shaping.apply (vBefore);
            const float bend = (float) ((shaping.slope (vAfter) * baseSlope (wave, breaks.at[b])
                                         - shaping.slope (vBefore) * baseSlope (wave, (double) fBefore)) * inc);
            corrections.addEvent (step, bend, std::clamp (t0, -0.999999, 0.0));
        }
    }

    corrections.push (naive);
    lastPosition = position;
    lastInc = inc;
    lastWave = wave;
    started = true;

    phase += inc;
    if (phase >= 1.0)
    {
        const double whole = fastFloor (phase);
        cycles += (int64_t) whole;
        phase -= whole;
    }
    return corrections.pop();
}
}
