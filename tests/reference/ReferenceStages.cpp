/*
 * Runs ring and amplitude modulation on float samples and carries, beside each sample, a double
 * bound on its rounding error. prepare sets the sample rate and ramp lengths that process relies
 * on, so it comes first; process retargets the smoothers once per block and steps them once per
 * sample. A channel's carrier is evaluated and multiplied in, its oscillator advances, and
 * widthAndMix finishes the sample once the channels are ready. A change to the arithmetic needs a
 * matching change to its bound.
 */
#include "Reference.h"
#include "ReferenceBounds.h"

#include <algorithm>
#include <cmath>
#include <limits>

// The ring and amplitude stages, sample by sample.
namespace reference
{
using namespace bounds;

// ---------------------------------------------------------------------------------------------
// Value smoothers

void Smoother::reset (float value, int ramp)
{
    current = target = value;
    remaining = 0;
    rampLength = std::max (0, ramp);
}

void Smoother::setTarget (float newTarget)
{
    const float difference = std::abs (newTarget - target);
    // A target equal within rounding is ignored; otherwise passing the same control on each block
    // would refill remaining, and a ramp longer than a block would not finish.
    if (difference <= std::numeric_limits<float>::epsilon() * std::max (std::abs (newTarget), std::abs (target))
        || difference < std::numeric_limits<float>::min())
        return;
    if (rampLength == 0)
    {
        current = target = newTarget;
        remaining = 0;
        return;
    }
    // The ramp starts from current, so a new target midway causes no jump. Additive: 0 to 1 over 4
    // samples steps by 0.25. Multiplicative: 100 to 400 over 2 samples multiplies by 2, which
    // needs current and target non-zero and of one sign.
    target = newTarget;
    remaining = rampLength;
    if (multiplicative)
        step = std::exp ((std::log (std::abs (target)) - std::log (std::abs (current))) / (float) rampLength);
    else
        step = (target - current) / (float) rampLength;
}

float Smoother::next()
{
    if (remaining == 0)
        return target;
    --remaining;
    // The last step lands on target itself, dropping the rounding gathered on the way.
    if (remaining == 0)
        current = target;
    else
        current = multiplicative ? current * step : current + step;
    return current;
}

namespace
{
// ---------------------------------------------------------------------------------------------
// Pieces both stages share

struct Drive
{
    bool active;
    float gain, normaliser;

    explicit Drive (float db)
    {
        // 20 dB gives a gain of 10. Above 0.001 dB the gain exceeds 1 and dividing by tanh (gain)
        // keeps an input of 1 at 1; below that, callers test active and skip apply and bound.
        gain = db <= -100.0f ? 0.0f : std::pow (10.0f, db / 20.0f);
        active = db > 0.001f;
        normaliser = active ? std::max ((float) std::tanh ((double) gain), 0.001f) : 1.0f;
    }

    float apply (float y) const { return (float) std::tanh ((double) (y * gain)) / normaliser; }
    double bound (float y, double e, float result) const { return ofTanh (y, e, gain, normaliser, result); }
};

struct MixGains
{
    float dry = 1.0f, wet = 0.0f;

    explicit MixGains (float mix)
    {
        // A negative mix leaves the signal dry; at 0.5 the angle is pi / 4 and both gains are
        // about 0.707.
        if (mix < 0.0f)
            return;
        const float angle = std::min (1.0f, mix) * (float) (3.14159265358979323846 / 2.0);
        dry = std::cos (angle);
        wet = std::sin (angle);
    }
};

// Where a shape jumps within its cycle (besides the cycle's start for those that wrap).
bool jumpsAtCycleStart (int wave)
{
    const int w = std::clamp (wave, 0, 10);
    // Shapes 6 and 7 start and end at -1 and shape 10 blends into the next cycle, so they are left
    // out; a new shape in carrierValue must be classified here.
    return w == 2 || w == 3 || w == 4 || w == 5 || w == 8 || w == 9;
}

double jumpInsideCycle (int wave)
{
    const int w = std::clamp (wave, 0, 10);
    return w == 3 ? 0.5 : w == 5 ? 0.25 : -1.0;
}

// The carrier of one channel at position p: its value and bound, hardened by the Shape control.
float carrier (int wave, double p, int channel, uint32_t salt, float shape, double& bound, int64_t& ambiguous)
{
    // floor suits negative positions too: p = -0.25 gives cycle -1 and fraction 0.75.
    const double k = std::floor (p);
    const double fraction = p - k;
    const float f = (float) fraction;
    const float c = carrierValue (wave, f, (int64_t) k, channel, salt);

    bound = continuousCarrier;
    const double inside = jumpInsideCycle (wave);
    // Beside a jump, a tiny phase difference can put the sample on the other side, so the bound
    // opens to wholeShape and the sample is counted as ambiguous.
    if ((jumpsAtCycleStart (wave) && (fraction < nearJump || fraction > 1.0 - nearJump))
        || (inside > 0.0 && std::abs (fraction - inside) < nearJump))
    {
        bound = wholeShape;
        ++ambiguous;
    }

    const float h = hardenShape (c, shape);
    if (std::clamp (shape, 0.0f, 1.0f) > 0.0001f)
    {
        // kk and d repeat the slope and divisor of hardenShape, as the test above repeats its
        // threshold; they must change together.
        const double kk = 1.0f + 7.0f * std::clamp (shape, 0.0f, 1.0f);
        const double d = std::max (std::tanh (kk), 0.001);
        bound = std::min (wholeShape, ofTanh (c, bound, kk, d, h));
    }
    return h;
}

void advance (Oscillator& osc, double frequency, double sampleRate)
{
    // Whole cycles move into an integer so that phase stays small and keeps its resolution over a
    // long run; the count also selects the noise draw.
    osc.phase += frequency / sampleRate;
    const double whole = std::floor (osc.phase);
    if (whole != 0.0)
    {
        osc.cycles += (int64_t) whole;
        osc.phase -= whole;
    }
}

// Width on the wet pair, then the equal-power mix over the stage's input.
void widthAndMix (Channel* channels, int numChannels, int i, float (&w)[2], double (&ew)[2], const float (&x)[2],
                  const double (&ex)[2], float width, const MixGains& gains)
{
    if (numChannels > 1)
    {
        // Width 0 puts mid on both channels and width 1 gives the pair back: 0.8 and 0.2 have mid
        // 0.5 and side 0.3. Either input reaches an output with a factor of at most (1 + |width|)
        // / 2, hence the shared bound; the eps term covers the roundings here.
        const float mid = (w[0] + w[1]) / 2.0f;
        const float side = (w[0] - w[1]) / 2.0f * width;
        const double e = (1.0 + std::abs (width)) / 2.0 * (ew[0] + ew[1])
                         + 4.0 * eps * (1.0 + std::abs (width)) * (std::abs (w[0]) + std::abs (w[1]));
        w[0] = mid + side;
        w[1] = mid - side;
        ew[0] = ew[1] = e;
    }
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float out = w[ch] * gains.wet + x[ch] * gains.dry;
        channels[ch].samples[i] = out;
        channels[ch].bounds[i] = gains.wet * ew[ch] + gains.dry * ex[ch]
                                 + 3.0 * eps * (std::abs (w[ch] * gains.wet) + std::abs (x[ch] * gains.dry));
    }
}

struct Detune
{
    // Spread targets are 0 or more, so -1 makes the first update compute the ratios.
    float last = -1.0f;
    double ratio[2] { 1.0, 1.0 };

    void update (float spread)
    {
        if (spread == last)
            return;
        // Each channel takes half the spread in cents: 100 gives 2^(-1/24) and 2^(1/24), 50 cents
        // down and up.
        ratio[0] = std::exp2 (-(double) spread / 2400.0);
        ratio[1] = std::exp2 ((double) spread / 2400.0);
        last = spread;
    }
};
}

// ---------------------------------------------------------------------------------------------
// Ring modulation

void RingStage::prepare (double rate)
{
    sampleRate = rate;
    frequency.reset (440.0f, (int) std::floor (0.025 * rate));
    feedback.reset (0.0f, (int) std::floor (0.02 * rate));
    shape.reset (0.0f, (int) std::floor (0.02 * rate));
    spread.reset (0.0f, (int) std::floor (0.03 * rate));
    clear();
}

void RingStage::clear()
{
    // The smoothers keep their values here; prepare is what resets them.
    osc[0] = osc[1] = Oscillator {};
    memory[0] = memory[1] = 0.0f;
    memoryBound[0] = memoryBound[1] = 0.0;
}

void RingStage::process (Channel* channels, int numChannels, int count, const RingControls& c)
{
    frequency.setTarget (std::clamp (c.frequency, 0.1f, (float) (0.45 * sampleRate)));
    feedback.setTarget (std::clamp (c.feedback, -0.95f, 0.95f));
    shape.setTarget (std::clamp (c.shape, 0.0f, 1.0f));
    spread.setTarget (std::clamp (c.spread, 0.0f, 100.0f));
    // fine is in cents, 1200 to the octave; like drive, mix, phase and width it changes at the
    // block's start without a ramp.
    const double fineRatio = std::exp2 ((double) c.fine / 1200.0);
    const Drive drive (c.drive);
    const MixGains gains (c.mix);
    // Stereo phase is split between the channels: phase 90 with stereo phase 180 gives offsets of
    // 0 and 0.5 cycles.
    const double offset[2] = { (double) c.phase / 360.0 - (double) c.stereoPhase / 720.0,
                               (double) c.phase / 360.0 + (double) c.stereoPhase / 720.0 };
    Detune detune;
    for (int i = 0; i < count; ++i)
    {
        const float f0 = frequency.next(), fb = feedback.next(), sh = shape.next(), sp = spread.next();
        detune.update (sp);
        const double f = (double) f0 * fineRatio;
        const float s = std::clamp (sh, 0.0f, 1.0f);

        float x[2] {}, w[2] {};
        double ex[2] {}, ew[2] {};
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const double fj = std::clamp (detune.ratio[ch] * f, 0.05, 0.45 * sampleRate);
            const double p = (double) osc[ch].cycles + osc[ch].phase + offset[ch];
            double ec;
            const float carrierNow = carrier (c.wave, p, ch, ringSalt, s, ec, ambiguousSamples);

            x[ch] = channels[ch].samples[i];
            ex[ch] = channels[ch].bounds[i];
            // memory holds the channel's previous product, before width and mix, so the loop is
            // one sample long and its earlier error enters the new bound through fb.
            float y = x[ch] + fb * memory[ch];
            double ey = ex[ch] + std::abs (fb) * memoryBound[ch] + eps * (std::abs (fb * memory[ch]) + std::abs (y))
                        + smallestNormal;
            if (drive.active)
            {
                drivenFeedbackSamples += fb != 0.0f ? 1 : 0;
                const float driven = drive.apply (y);
                ey = drive.bound (y, ey, driven);
                y = driven;
            }
            w[ch] = carrierNow * y;
            ew[ch] = ofProduct (carrierNow, ec, y, ey, w[ch]) + smallestNormal;
            // The clamp stops the loop from running away. Two values within -2 to 2 differ by 4 at
            // most, so the remembered bound needs no more than that.
            memory[ch] = std::clamp (w[ch], -2.0f, 2.0f);
            memoryBound[ch] = std::min (ew[ch], 4.0);

            advance (osc[ch], fj, sampleRate);
        }
        widthAndMix (channels, numChannels, i, w, ew, x, ex, c.width, gains);
    }
}

// ---------------------------------------------------------------------------------------------
// Amplitude modulation

void AmStage::prepare (double rate)
{
    sampleRate = rate;
    frequency.reset (5.0f, (int) std::floor (0.025 * rate));
    depth.reset (1.0f, (int) std::floor (0.02 * rate));
    bias.reset (0.0f, (int) std::floor (0.02 * rate));
    shape.reset (0.0f, (int) std::floor (0.02 * rate));
    spread.reset (0.0f, (int) std::floor (0.03 * rate));
    clear();
}

void AmStage::clear()
{
    osc[0] = osc[1] = Oscillator {};
}

void AmStage::process (Channel* channels, int numChannels, int count, const AmControls& c)
{
    frequency.setTarget (std::clamp (c.frequency, 0.05f, (float) (0.45 * sampleRate)));
    depth.setTarget (std::clamp (c.depth, 0.0f, 1.0f));
    bias.setTarget (std::clamp (c.bias, -1.0f, 1.0f));
    shape.setTarget (std::clamp (c.shape, 0.0f, 1.0f));
    spread.setTarget (std::clamp (c.spread, 0.0f, 100.0f));
    const Drive drive (c.drive);
    const MixGains gains (c.mix);
    const double offset[2] = { (double) c.phase / 360.0 - (double) c.stereoPhase / 720.0,
                               (double) c.phase / 360.0 + (double) c.stereoPhase / 720.0 };
    Detune detune;
    for (int i = 0; i < count; ++i)
    {
        const float f0 = frequency.next(), d = depth.next(), b = bias.next(), sh = shape.next(), sp = spread.next();
        detune.update (sp);
        const float s = std::clamp (sh, 0.0f, 1.0f);

        float x[2] {}, w[2] {};
        double ex[2] {}, ew[2] {};
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const double fj = std::clamp (detune.ratio[ch] * (double) f0, 0.02, 0.45 * sampleRate);
            const double p = (double) osc[ch].cycles + osc[ch].phase + offset[ch];
            double ec;
            const float carrierNow = carrier (c.wave, p, ch, amplitudeSalt, s, ec, ambiguousSamples);

            const float v = carrierNow + b;
            // Carrier plus bias is limited to -1 to 1 and mapped to 0 to 1: carrier 0.5 with bias
            // 1 gives v = 1.5 and u = 1. The halving also halves the carrier's bound.
            const float u = v < -1.0f ? 0.0f : (std::min (v, 1.0f) + 1.0f) / 2.0f;
            const double eu = ec / 2.0 + 2.0 * eps;

            x[ch] = channels[ch].samples[i];
            ex[ch] = channels[ch].bounds[i];
            float xd = x[ch];
            double exd = ex[ch];
            if (drive.active)
            {
                xd = drive.apply (x[ch]);
                exd = drive.bound (x[ch], ex[ch], xd);
            }
            // Depth moves the gain away from 1: with u = 0, depth 0 gives 1, depth 0.5 gives 0.5
            // and depth 1 gives 0.
            const float g = u * d + (1.0f - d);
            const double eg = d * eu + 3.0 * eps;
            w[ch] = g * xd;
            ew[ch] = ofProduct (g, eg, xd, exd, w[ch]);

            advance (osc[ch], fj, sampleRate);
        }
        widthAndMix (channels, numChannels, i, w, ew, x, ex, c.width, gains);
    }
}
}
