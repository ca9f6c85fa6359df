#include "CleanStages.h"

#include "WaveformBank.h"

#include <juce_core/juce_core.h>

namespace tessaran
{
namespace
{
// The input of the current oversampled sample in, the one blep::halfLength samples ago out.
inline float delayed (CleanInputDelay& d, int ch, float x) noexcept
{
    float& slot = d.line[ch][d.pos];
    const float out = slot;
    slot = x;
    return out;
}

inline void advance (CleanInputDelay& d) noexcept { d.pos = (d.pos + 1) % blep::halfLength; }

// Clamped to +-2 and never NaN, as the specified loop keeps it.
inline float toMemory (float w) noexcept { return w == w ? std::clamp (w, -2.0f, 2.0f) : 0.0f; }

inline float driven (float y, const DriveSettings& drive) noexcept
{
    return drive.active ? fastTanh (y * drive.gain) / drive.normaliser : y;
}
}

//==============================================================================
void CleanRing::prepare (double rate) noexcept
{
    sampleRate = rate;
    frequency.reset (440.0f, (int) std::floor (0.025 * rate));
    feedbackAmount.reset (0.0f, (int) std::floor (0.02 * rate));
    shapeAmount.reset (0.0f, (int) std::floor (0.02 * rate));
    spread.reset (0.0f, (int) std::floor (0.03 * rate));
    ratios = {};
    clear();
}

void CleanRing::clearState() noexcept
{
    restartCarriers();
    std::fill (&memory[0][0], &memory[0][0] + 2 * cleanFactor, 0.0f);
}

void CleanRing::clear() noexcept
{
    clearCarriersAndInput();
    std::fill (&memory[0][0], &memory[0][0] + 2 * cleanFactor, 0.0f);
    memoryPos = 0;
}

void CleanRing::process (float* const* data, int channels, int count, float frequencyHz, float fineCents, int wave,
                         float phaseDeg, float stereoPhaseDeg, float feedback, float shape, float driveDb,
                         float spreadCents, float width, float mix) noexcept
{
    if (channels <= 0 || count <= 0)
        return;
    channels = std::min (channels, 2);

    frequency.setTarget (juce::jlimit (0.1f, (float) (0.45 * sampleRate), frequencyHz));
    feedbackAmount.setTarget (juce::jlimit (-0.95f, 0.95f, feedback));
    shapeAmount.setTarget (juce::jlimit (0.0f, 1.0f, shape));
    spread.setTarget (juce::jlimit (0.0f, 100.0f, spreadCents));

    const double fine = fineRatio.get (fineCents, [] (float cents) { return std::exp2 ((double) cents / 1200.0); });
    const DriveSettings& driveSettings = drive.get (driveDb, [] (float db) { return DriveSettings (db); });
    const EqualPowerMix& gains = mixGains.get (mix, [] (float m) { return EqualPowerMix (m); });
    setCarrierBlocks (wave, phaseDeg, stereoPhaseDeg, channels);
    const double perOversampled = 1.0 / ((double) cleanFactor * sampleRate);
    for (int i = 0; i < count; ++i)
    {
        const float f0 = frequency.next();
        const float fb = feedbackAmount.next();
        const float s = std::clamp (shapeAmount.next(), 0.0f, 1.0f);
        ratios.update (spread.next());
        const double f = (double) f0 * fine;
        double inc[2];
        for (int ch = 0; ch < channels; ++ch)
            inc[ch] = std::clamp (ratios.ratio[ch] * f, 0.05, 0.45 * sampleRate) * perOversampled;

        for (int r = 0; r < cleanFactor; ++r)
        {
            const int n = i * cleanFactor + r;
            float w[2] {}, x[2] {};
            for (int ch = 0; ch < channels; ++ch)
            {
                const float c = carrier[ch].next (inc[ch], s, ch, ringSalt);
                x[ch] = delayed (input, ch, data[ch][n]);
                const float y = driven (x[ch] + fb * memory[ch][memoryPos], driveSettings);
                w[ch] = c * y;
                memory[ch][memoryPos] = toMemory (w[ch]);
            }
            advance (input);
            memoryPos = (memoryPos + 1) % cleanFactor;
            writeOut (data, n, channels, w, x, width, gains);
        }
    }
}

//==============================================================================
void CleanAmplitude::prepare (double rate) noexcept
{
    sampleRate = rate;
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
    restartCarriers();
}

void CleanAmplitude::clear() noexcept
{
    clearCarriersAndInput();
}

void CleanAmplitude::process (float* const* data, int channels, int count, float frequencyHz, float depth, int wave,
                              float phaseDeg, float stereoPhaseDeg, float bias, float shape, float driveDb,
                              float spreadCents, float width, float mix) noexcept
{
    if (channels <= 0 || count <= 0)
        return;
    channels = std::min (channels, 2);

    frequency.setTarget (juce::jlimit (0.05f, (float) (0.45 * sampleRate), frequencyHz));
    depthAmount.setTarget (juce::jlimit (0.0f, 1.0f, depth));
    biasAmount.setTarget (juce::jlimit (-1.0f, 1.0f, bias));
    shapeAmount.setTarget (juce::jlimit (0.0f, 1.0f, shape));
    spread.setTarget (juce::jlimit (0.0f, 100.0f, spreadCents));

    const DriveSettings& driveSettings = drive.get (driveDb, [] (float db) { return DriveSettings (db); });
    const EqualPowerMix& gains = mixGains.get (mix, [] (float m) { return EqualPowerMix (m); });
    setCarrierBlocks (wave, phaseDeg, stereoPhaseDeg, channels);
    const double perOversampled = 1.0 / ((double) cleanFactor * sampleRate);
    for (int i = 0; i < count; ++i)
    {
        const float f0 = frequency.next();
        const float d = depthAmount.next();
        const float b = biasAmount.next();
        const float s = std::clamp (shapeAmount.next(), 0.0f, 1.0f);
        ratios.update (spread.next());
        double inc[2];
        for (int ch = 0; ch < channels; ++ch)
            inc[ch] = std::clamp (ratios.ratio[ch] * (double) f0, 0.02, 0.45 * sampleRate) * perOversampled;

        for (int r = 0; r < cleanFactor; ++r)
        {
            const int n = i * cleanFactor + r;
            float w[2] {}, x[2] {};
            for (int ch = 0; ch < channels; ++ch)
            {
                // The bias and the clamp are in the carrier (made at its high rate): the gain is
                // its unipolar form.
                const float c = carrier[ch].next (inc[ch], s, ch, amplitudeSalt, b);
                const float u = (c + 1.0f) * 0.5f;
                x[ch] = delayed (input, ch, data[ch][n]);
                w[ch] = (u * d + (1.0f - d)) * driven (x[ch], driveSettings);
            }
            advance (input);
            writeOut (data, n, channels, w, x, width, gains);
        }
    }
}
}
