/*
 * Turns blocks of oversampled audio into ring-modulated or amplitude-modulated sound, in place.
 * Each call sets smoother targets, then works in chunks of at most CleanCarrier::maxHostChunk host
 * samples: the controls are stepped once per host sample, the shared base delays the input and
 * renders the carriers, the stage drives and multiplies the delayed input, and writeOut applies
 * width and mix. The chunks must run in order, because smoothers, carriers, the input line and the
 * ring's feedback memory carry over from one to the next. Late controls may change once within a
 * call, so the loops that use them are split at that sample.
 */
#include "CleanStages.h"
#include "CleanMath.h"
#include "CleanWide.h"

#include "WaveformBank.h"

#include <juce_core/juce_core.h>

namespace tessaran
{
namespace
{
// Clamped to +-2 and never NaN, as the specified loop keeps it.
inline float toMemory (float w) noexcept { return w == w ? std::clamp (w, -2.0f, 2.0f) : 0.0f; }

// y through the drive's curve, in place: tanh (gain y) / normaliser.
inline void driveOne (float* y, int n, const DriveSettings& settings) noexcept
{
    // An inactive drive leaves y untouched: neither the gain nor the normaliser is applied.
    if (! settings.active)
        return;
    // Held in locals because a write through y could otherwise be taken to alter the settings,
    // forcing a reload at each sample.
    const float gain = settings.gain, normaliser = settings.normaliser;
    for (int i = 0; i < n; ++i)
        y[i] = cleanTanh (y[i] * gain) / normaliser;
}

// ... with the settings a up to sample split and b from there.
inline void applyDrive (float* y, int n, int split, const DriveSettings& a, const DriveSettings& b) noexcept
{
    // Needs 0 <= split <= n. Either part may be empty: a split of n uses a throughout, a split of
    // 0 uses b.
    driveOne (y, split, a);
    driveOne (y + split, n - split, b);
}

// products[cleanFactor + k] = c[k] * drive (x[k] + fb[k] * memory of products[k]), k < n: the
// loop's products after the last host sample's (products[0] .. products[cleanFactor - 1]).
inline void loopOne (const float* x, const float* c, const float* fb, float* products, int n,
                     const DriveSettings& settings) noexcept
{
    if (settings.active)
    {
        const float gain = settings.gain, normaliser = settings.normaliser;
        // Must run upwards: k = 4 reads products[4], which k = 0 wrote when cleanFactor is 4. Only
        // the value fed back is bounded by toMemory; the product stored for the output is not.
        for (int k = 0; k < n; ++k)
            products[k + cleanFactor] = c[k] * (cleanTanh ((x[k] + fb[k] * toMemory (products[k])) * gain) / normaliser);
    }
    else
    {
        for (int k = 0; k < n; ++k)
            products[k + cleanFactor] = c[k] * (x[k] + fb[k] * toMemory (products[k]));
    }
}

// ... with the drive a up to sample split, b from there.
inline void feedbackLoop (const float* x, const float* c, const float* fb, float* products, int n, int split,
                          const DriveSettings& a, const DriveSettings& b) noexcept
{
    // The first part must finish before the second starts, whose first reads are products the
    // first part wrote. With a split of 8, the second part begins by reading products[8], written
    // at k = 4.
    loopOne (x, c, fb, products, split, a);
    loopOne (x + split, c + split, fb + split, products + split, n - split, b);
}

// The result refers into the two memos instead of copying. Two slots are enough for a call's
// before and after values, as a new value takes the slot not last asked for; a third distinct
// value would overwrite one still in use.
inline LateSettings lateSettings (const CleanLateValues& v, TwoMemos<DriveSettings>& drive, TwoMemos<EqualPowerMix>& mix) noexcept
{
    return { drive.get (v.driveDb, [] (float db) { return DriveSettings (db); }),
             mix.get (v.mix, [] (float m) { return EqualPowerMix (m); }), v.width };
}

// Whether a chunk's controls are the same for both carriers (their offsets too: see setBlock)
// and the shape is one that does not hash the channel.
inline bool alikeIncrements (int wave, const double (&inc)[2][CleanCarrier::maxHostChunk], int hosts) noexcept
{
    // From here on the channel number enters the shape's values, so equal increments do not give
    // equal carriers.
    if (wave >= 9)
        return false;
    // Compared exactly: a single host sample that differs, as under any spread between the
    // channels, rules out the whole chunk.
    for (int i = 0; i < hosts; ++i)
        if (inc[0][i] != inc[1][i])
            return false;
    return true;
}

// The Shape curve's scale of each host sample, 1 / max (tanh (1 + 7 s), 0.001), as the carriers take it.
inline void curveScales (const float* shape, float* inverse, int n) noexcept
{
    // First pass: inverse holds the argument of tanh, 1 to 8 for shapes of 0 to 1. Shape 0 ends as
    // 1 / tanh (1), about 1.313, and shape 1 as very nearly 1.
    for (int i = 0; i < n; ++i)
        inverse[i] = 1.0f + 7.0f * shape[i];
    for (int i = 0; i < n; ++i)
        inverse[i] = 1.0f / std::max (cleanTanh (inverse[i]), 0.001f);
}
}

// The line holds the last d input samples, oldest first, on entry and again on return, so chunks
// of differing lengths join without a gap.
TESSARAN_WIDE_CLONES void CleanStageBase::delayInput (float* const* data, int channels, int n, float (&x)[2][CleanCarrier::maxChunk]) noexcept
{
    // The input of each oversampled sample in, the one blep::halfLength samples earlier out.
    constexpr int d = blep::halfLength;
    for (int ch = 0; ch < channels; ++ch)
    {
        float* line = input.line[ch];
        if (n >= d)
        {
            // The line is read out before it is refilled. If d were 16 and n 64, x would get the
            // 16 held samples and then the first 48 of data, and the last 16 of data would become
            // the new line.
            std::copy (line, line + d, x[ch]);
            std::copy (data[ch], data[ch] + n - d, x[ch] + d);
            std::copy (data[ch] + n - d, data[ch] + n, line);
        }
        else
        {
            // A chunk shorter than the delay takes only the n oldest samples; the rest move to the
            // front and the new ones go in behind. The overlapping move is valid because std::copy
            // runs forwards and its destination starts before its source.
            std::copy (line, line + n, x[ch]);
            std::copy (line + n, line + d, line);
            std::copy (data[ch], data[ch] + n, line + d - n);
        }
    }
}

void CleanStageBase::beginChunk (float* const* chunk, int hosts, int channels, int wave,
                                 const double (&inc)[2][CleanCarrier::maxHostChunk], const float* shape,
                                 const float* inverse, const float* bias, uint32_t salt,
                                 float (&c)[2][CleanCarrier::maxChunk], float (&x)[2][CleanCarrier::maxChunk]) noexcept
{
    // The input has to be saved into x here, since writeOut later overwrites the same buffers and
    // still needs the dry signal.
    delayInput (chunk, channels, hosts * cleanFactor, x);
    // The channels differ only in their increments; shape, its scale and the bias are common to
    // both.
    const CarrierControls controls[2] = { { inc[0], shape, inverse, bias }, { inc[1], shape, inverse, bias } };
    // The order of the tests matters: for one channel inc[1] is not filled, and the short circuit
    // keeps alikeIncrements from reading it.
    renderCarriers (controls, hosts, channels, channels == 2 && offsetsAlike && alikeIncrements (wave, inc, hosts), salt, c);
}

void CleanStageBase::renderCarriers (const CarrierControls (&controls)[2], int hosts, int channels, bool alike,
                                     uint32_t salt, float (&c)[2][CleanCarrier::maxChunk]) noexcept
{
    // The carriers' controls are counted in fine samples, two to each oversampled one, hence also
    // the 2 * lag below.
    const int n = hosts * cleanFactor, fineCount = 2 * n;
    // Length of the unbroken run of alike chunks, this one included; one unlike chunk sets it back
    // to 0. With a lag of 100 and chunks of 64 fine samples, sharing needs 264, so it can start at
    // the fifth chunk. The cap keeps the sum from overflowing.
    alikeFine = alike && channels == 2 ? std::min (alikeFine + fineCount, 1 << 30) : 0;
    // Everything heard in this chunk was written alike, and the carriers stand alike.
    const bool share = shareCarriers && alikeFine >= 2 * lag + fineCount && carrier[1].inStepWith (carrier[0]);
    // Whether to share is settled above, before this render moves the first carrier on from where
    // the second still stands.
    carrier[0].render (controls[0], hosts, 0, salt, c[0]);
    if (channels < 2)
        return;
    if (share)
    {
        // The second carrier still takes its own controls and follows the first one's state, so
        // that it can render by itself again in a later chunk.
        carrier[1].follow (carrier[0], controls[1], hosts);
        sharedChunks = std::min (sharedChunks + 1, 1 << 30);
        std::copy (c[0], c[0] + n, c[1]);
    }
    else
    {
        carrier[1].render (controls[1], hosts, 1, salt, c[1]);
    }
}

TESSARAN_WIDE_CLONES void CleanStageBase::writeOut (float* const* data, int channels, int n, int split,
                                                    float (&w)[2][CleanCarrier::maxChunk],
                                                    const float (&x)[2][CleanCarrier::maxChunk],
                                                    const LateSettings (&settings)[2]) noexcept
{
    // Width on the wet pair, then the equal-power mix over the (delayed) dry input; the first
    // settings up to sample split.
    for (int part = 0; part < 2; ++part)
    {
        // The two parts cover 0 to n once; with split at 0 or n one of them is empty.
        const int from = part == 0 ? 0 : split, to = part == 0 ? split : n;
        const float width = settings[part].width, wet = settings[part].gains.wet, dry = settings[part].gains.dry;
        if (channels > 1)
        {
            // __restrict promises that the two channels do not overlap, so callers must pass
            // distinct buffers.
            float* __restrict left = data[0];
            float* __restrict right = data[1];
            for (int i = from; i < to; ++i)
            {
                // Width works on the pair, so both wet samples are read before either output is
                // written.
                float a = w[0][i], b = w[1][i];
                applyWidth (a, b, width);
                left[i] = a * wet + x[0][i] * dry;
                right[i] = b * wet + x[1][i] * dry;
            }
        }
        else
        {
            // With one channel there is no pair to widen, and the width is ignored.
            float* __restrict out = data[0];
            for (int i = from; i < to; ++i)
                out[i] = w[0][i] * wet + x[0][i] * dry;
        }
    }
}

//==============================================================================
void CleanRing::prepare (double rate) noexcept
{
    sampleRate = rate;
    // Ramp lengths are in host samples, as the smoothers step once for each: at 48000 Hz, 0.025 s
    // is 1200 steps.
    frequency.reset (440.0f, (int) std::floor (0.025 * rate));
    feedbackAmount.reset (0.0f, (int) std::floor (0.02 * rate));
    shapeAmount.reset (0.0f, (int) std::floor (0.02 * rate));
    spread.reset (0.0f, (int) std::floor (0.03 * rate));
    ratios = {};
    clear();
}

void CleanRing::clearState() noexcept
{
    // The delayed input is kept here, unlike in clear, so the dry signal runs on through a reset.
    restartCarriers();
    std::fill (&memory[0][0], &memory[0][0] + 2 * cleanFactor, 0.0f);
}

void CleanRing::clear() noexcept
{
    clearCarriersAndInput();
    std::fill (&memory[0][0], &memory[0][0] + 2 * cleanFactor, 0.0f);
}

TESSARAN_WIDE_CLONES void CleanRing::process (float* const* data, int channels, int count, float frequencyHz, float fineCents, int wave,
                         float phaseDeg, float stereoPhaseDeg, float shape, float spreadCents,
                         const CleanLateControls& late) noexcept
{
    // An empty call returns before any target or state is touched.
    if (channels <= 0 || count <= 0)
        return;
    // The work arrays hold two channels; further ones in data are left as they are.
    channels = std::min (channels, 2);

    frequency.setTarget (juce::jlimit (0.1f, (float) (0.45 * sampleRate), frequencyHz));
    shapeAmount.setTarget (juce::jlimit (0.0f, 1.0f, shape));
    spread.setTarget (juce::jlimit (0.0f, 100.0f, spreadCents));

    // 1200 cents double the frequency; 100 cents give a ratio of about 1.0595.
    const double fine = fineRatio.get (fineCents, [] (float cents) { return std::exp2 ((double) cents / 1200.0); });
    const LateSettings settings[2] = { lateSettings (late.before, drive, mixGains), lateSettings (late.after, drive, mixGains) };
    // A switch at count is not reached by the loop, so the whole call hears the first values; a
    // switch at 0 gives the second from the start.
    const int switchAt = std::clamp (late.at, 0, count);
    setCarrierBlocks (wave, phaseDeg, stereoPhaseDeg, channels);
    // Turns Hz into cycles per oversampled sample: 440 Hz at a 48000 Hz host rate becomes 440 /
    // 192000, about 0.0023.
    const double perOversampled = 1.0 / ((double) cleanFactor * sampleRate);
    for (int start = 0; start < count; start += CleanCarrier::maxHostChunk)
    {
        const int hosts = std::min (CleanCarrier::maxHostChunk, count - start);
        const int n = hosts * cleanFactor;
        double inc[2][CleanCarrier::maxHostChunk];
        float s[CleanCarrier::maxHostChunk], inverse[CleanCarrier::maxHostChunk], fb[CleanCarrier::maxHostChunk];
        bool looped = false;
        for (int i = 0; i < hosts; ++i)
        {
            // The target is set before next() is called, so the glide towards the new amount
            // starts on the switch sample itself.
            if (start + i == 0 || start + i == switchAt)
                feedbackAmount.setTarget (juce::jlimit (-0.95f, 0.95f, (start + i < switchAt ? late.before : late.after).amount));
            const float f0 = frequency.next();
            fb[i] = feedbackAmount.next();
            // Tests the smoothed amount, not the target: while feedback is still gliding to zero
            // the chunk keeps using the loop.
            looped = looped || fb[i] != 0.0f;
            s[i] = std::clamp (shapeAmount.next(), 0.0f, 1.0f);
            ratios.update (spread.next());
            const double f = (double) f0 * fine;
            // Clamped after spread and fine tuning, so each channel's final frequency stays within
            // the limits, at most 0.1125 cycles per oversampled sample.
            for (int ch = 0; ch < channels; ++ch)
                inc[ch][i] = std::clamp (ratios.ratio[ch] * f, 0.05, 0.45 * sampleRate) * perOversampled;
        }
        curveScales (s, inverse, hosts);

        float c[2][CleanCarrier::maxChunk], x[2][CleanCarrier::maxChunk], w[2][CleanCarrier::maxChunk];
        float* const chunk[2] = { data[0] + start * cleanFactor, channels > 1 ? data[1] + start * cleanFactor : nullptr };
        beginChunk (chunk, hosts, channels, wave, inc, s, inverse, nullptr, ringSalt, c, x);
        // Where this chunk's late controls change, in oversampled samples.
        const int split = std::clamp (late.oversampledAt - start * cleanFactor, 0, n);
        if (! looped)
        {
            // No feedback in this chunk: the loop only keeps the last host sample's products.
            for (int ch = 0; ch < channels; ++ch)
            {
                float* y = w[ch];
                // The drive works on a copy, because x is still needed undriven as the dry signal.
                std::copy (x[ch], x[ch] + n, y);
                applyDrive (y, n, split, settings[0].drive, settings[1].drive);
                for (int k = 0; k < n; ++k)
                    y[k] *= c[ch][k];
                // Bounded as the loop would have them, so that feedback returning in a later chunk
                // starts from the right products.
                for (int r = 0; r < cleanFactor; ++r)
                    memory[ch][r] = toMemory (y[n - cleanFactor + r]);
            }
        }
        else
        {
            // Each host sample's products feed the next's: a dependence four samples apart, which
            // leaves the loop four wide.
            float fbOver[CleanCarrier::maxChunk];
            for (int i = 0; i < hosts; ++i)
                for (int r = 0; r < cleanFactor; ++r)
                    fbOver[i * cleanFactor + r] = fb[i];
            for (int ch = 0; ch < channels; ++ch)
            {
                float products[cleanFactor + CleanCarrier::maxChunk];
                // The previous chunk's last products go in front, which gives the first host
                // sample something to feed back.
                std::copy (memory[ch], memory[ch] + cleanFactor, products);
                feedbackLoop (x[ch], c[ch], fbOver, products, n, split, settings[0].drive, settings[1].drive);
                std::copy (products + cleanFactor, products + cleanFactor + n, w[ch]);
                // Products sit cleanFactor places late in this array, so the last host sample's
                // begin at n, not at n - cleanFactor.
                for (int r = 0; r < cleanFactor; ++r)
                    memory[ch][r] = toMemory (products[n + r]);
            }
        }
        writeOut (chunk, channels, n, split, w, x, settings);
    }
}

//==============================================================================
void CleanAmplitude::prepare (double rate) noexcept
{
    sampleRate = rate;
    // Has the carriers apply the bias themselves; process then passes them the smoothed bias of
    // each host sample.
    for (auto& c : carrier)
        c.setBiased (true);
    frequency.reset (5.0f, (int) std::floor (0.025 * rate));
    depthAmount.reset (1.0f, (int) std::floor (0.02 * rate));
    biasAmount.reset (0.0f, (int) std::floor (0.02 * rate));
    shapeAmount.reset (0.0f, (int) std::floor (0.02 * rate));
    spread.reset (0.0f, (int) std::floor (0.03 * rate));
    ratios = {};
    clear();
}

void CleanAmplitude::clearState() noexcept
{
    // This stage has no feedback memory, so restarting the carriers is enough; the delayed input
    // is kept.
    restartCarriers();
}

void CleanAmplitude::clear() noexcept
{
    clearCarriersAndInput();
}

TESSARAN_WIDE_CLONES void CleanAmplitude::process (float* const* data, int channels, int count, float frequencyHz, int wave,
                              float phaseDeg, float stereoPhaseDeg, float bias, float shape, float spreadCents,
                              const CleanLateControls& late) noexcept
{
    if (channels <= 0 || count <= 0)
        return;
    channels = std::min (channels, 2);

    frequency.setTarget (juce::jlimit (0.05f, (float) (0.45 * sampleRate), frequencyHz));
    biasAmount.setTarget (juce::jlimit (-1.0f, 1.0f, bias));
    shapeAmount.setTarget (juce::jlimit (0.0f, 1.0f, shape));
    spread.setTarget (juce::jlimit (0.0f, 100.0f, spreadCents));

    const LateSettings settings[2] = { lateSettings (late.before, drive, mixGains), lateSettings (late.after, drive, mixGains) };
    const int switchAt = std::clamp (late.at, 0, count);
    setCarrierBlocks (wave, phaseDeg, stereoPhaseDeg, channels);
    const double perOversampled = 1.0 / ((double) cleanFactor * sampleRate);
    for (int start = 0; start < count; start += CleanCarrier::maxHostChunk)
    {
        const int hosts = std::min (CleanCarrier::maxHostChunk, count - start);
        const int n = hosts * cleanFactor;
        double inc[2][CleanCarrier::maxHostChunk];
        float s[CleanCarrier::maxHostChunk], inverse[CleanCarrier::maxHostChunk], b[CleanCarrier::maxHostChunk];
        float dOver[CleanCarrier::maxChunk];
        for (int i = 0; i < hosts; ++i)
        {
            // As in the ring, the late amount, here the depth, is retargeted at the call's start
            // and at the switch.
            if (start + i == 0 || start + i == switchAt)
                depthAmount.setTarget (juce::jlimit (0.0f, 1.0f, (start + i < switchAt ? late.before : late.after).amount));
            const float f0 = frequency.next();
            const float d = depthAmount.next();
            b[i] = biasAmount.next();
            s[i] = std::clamp (shapeAmount.next(), 0.0f, 1.0f);
            ratios.update (spread.next());
            for (int ch = 0; ch < channels; ++ch)
                inc[ch][i] = std::clamp (ratios.ratio[ch] * (double) f0, 0.02, 0.45 * sampleRate) * perOversampled;
            for (int r = 0; r < cleanFactor; ++r)
                dOver[i * cleanFactor + r] = d;
        }
        curveScales (s, inverse, hosts);

        float c[2][CleanCarrier::maxChunk], x[2][CleanCarrier::maxChunk], w[2][CleanCarrier::maxChunk];
        float* const chunk[2] = { data[0] + start * cleanFactor, channels > 1 ? data[1] + start * cleanFactor : nullptr };
        beginChunk (chunk, hosts, channels, wave, inc, s, inverse, b, amplitudeSalt, c, x);
        const int split = std::clamp (late.oversampledAt - start * cleanFactor, 0, n);
        for (int ch = 0; ch < channels; ++ch)
        {
            // The bias and the clamp are in the carrier (made at its high rate): the gain is its
            // unipolar form.
            float* y = w[ch];
            std::copy (x[ch], x[ch] + n, y);
            applyDrive (y, n, split, settings[0].drive, settings[1].drive);
            for (int k = 0; k < n; ++k)
            {
                // Maps the carrier from -1..1 to 0..1, then blends it with unity by depth. At
                // depth 0.5 a carrier of -1 gives a gain of 0.5 and +1 gives 1; at depth 0 the
                // gain is 1 whatever the carrier.
                const float u = (c[ch][k] + 1.0f) * 0.5f;
                y[k] *= u * dOver[k] + (1.0f - dOver[k]);
            }
        }
        // Comes last because it writes over the chunk's input, which by now survives only in x and
        // the delay line.
        writeOut (chunk, channels, n, split, w, x, settings);
    }
}

}
