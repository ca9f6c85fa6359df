#include "RingDSP.h"

#include "CarrierGenerator.h"

namespace tessaran
{
namespace
{
// Clamped, and never NaN: an overflowing signal from the stage before must not leave the
// feedback path silent for good.
inline float clampFeedback (float w) noexcept
{
    // min/max instructions for the clamp (a NaN would come out as 2), the NaN test as a branch
    // that is never taken: nothing but the clamp waits in the loop's dependency chain.
    const float lower = w < 2.0f ? w : 2.0f;
    const float clamped = lower > -2.0f ? lower : -2.0f;
    if (__builtin_expect (w != w, 0))
        return 0.0f;
    return clamped;
}

// The products of one chunk with feedback. Both channels run in one loop: their feedback chains
// are independent, so the processor overlaps them.
template <int Channels, bool Drive>
void feedbackProducts (const float* const (&x)[2], const float* fb, const float (&carrier)[2][stageChunk],
                       float (&memory)[2], float (&wet)[2][stageChunk], int n, const DriveSettings& drive) noexcept
{
    float m[2] = { memory[0], memory[1] };
    for (int i = 0; i < n; ++i)
    {
        for (int ch = 0; ch < Channels; ++ch)
        {
            float y = x[ch][i] + fb[i] * m[ch];
            if constexpr (Drive)
                y = drive.applyInLoop (y);
            const float w = carrier[ch][i] * y;
            m[ch] = clampFeedback (w);
            wet[ch][i] = w;
        }
    }
    for (int ch = 0; ch < Channels; ++ch)
        memory[ch] = m[ch];
}
}

void RingDSP::prepare (double rate) noexcept
{
    sampleRate = rate;
    frequency.reset (440.0f, (int) std::floor (0.025 * rate));
    feedbackAmount.reset (0.0f, (int) std::floor (0.02 * rate));
    shapeAmount.reset (0.0f, (int) std::floor (0.02 * rate));
    spread.reset (0.0f, (int) std::floor (0.03 * rate));
    clearState();
}

void RingDSP::clearState() noexcept
{
    position.clear();
    feedbackMemory[0] = feedbackMemory[1] = 0.0f;
}

void RingDSP::process (juce::AudioBuffer<float>& buffer, int start, int count,
                       float frequencyHz, float fineCents, int wave, float phaseDeg, float stereoPhaseDeg,
                       float feedback, float shape, float driveDb, float spreadCents, float width, float mix) noexcept
{
    const int numChannels = buffer.getNumChannels();
    if (numChannels == 0 || count <= 0)
        return;

    const int channels = numChannels == 1 ? 1 : 2;

    frequency.setTarget (juce::jlimit (0.1f, (float) (0.45 * sampleRate), frequencyHz));
    feedbackAmount.setTarget (juce::jlimit (-0.95f, 0.95f, feedback));
    shapeAmount.setTarget (juce::jlimit (0.0f, 1.0f, shape));
    spread.setTarget (juce::jlimit (0.0f, 100.0f, spreadCents));

    const double fine = fineRatio.get (fineCents, [] (float cents) { return std::exp2 ((double) cents / 1200.0); });
    const DriveSettings& driveSettings = drive.get (driveDb, [] (float db) { return DriveSettings (db); });
    const EqualPowerMix& gains = mixGains.get (mix, [] (float m) { return EqualPowerMix (m); });
    double offsets[2];
    phaseOffsets (phaseDeg, stereoPhaseDeg, offsets);

    float* data[2] = { buffer.getWritePointer (0), channels > 1 ? buffer.getWritePointer (1) : nullptr };

    float freq[stageChunk], fb[stageChunk], sh[stageChunk], sp[stageChunk];
    float carrier[2][stageChunk], wet[2][stageChunk];
    Increments increments;

    for (int chunkStart = start; chunkStart < start + count; chunkStart += stageChunk)
    {
        const int n = std::min (stageChunk, start + count - chunkStart);
        const bool freqConstant = fillSmoothed (frequency, freq, n);
        const bool feedbackConstant = fillSmoothed (feedbackAmount, fb, n);
        const bool shapeConstant = fillSmoothed (shapeAmount, sh, n);
        const bool spreadConstant = fillSmoothed (spread, sp, n);

        increments.compute (freq, freqConstant, sp, spreadConstant, n, fine, 0.05, 0.45 * sampleRate,
                            sampleRate, ratios);
        generateCarriers (wave, channels, position, offsets, increments, sh, shapeConstant, n, ringSalt, carrier);

        const float* x[2] = { data[0] + chunkStart, channels > 1 ? data[1] + chunkStart : nullptr };
        if (feedbackConstant && fb[0] == 0.0f && ! driveSettings.active)
        {
            // No feedback: y = x + 0 * memory is x (a zero input may change sign, nothing else).
            for (int ch = 0; ch < channels; ++ch)
            {
                for (int i = 0; i < n; ++i)
                    wet[ch][i] = carrier[ch][i] * x[ch][i];
                feedbackMemory[ch] = clampFeedback (wet[ch][n - 1]);
            }
        }
        else if (channels == 2)
        {
            if (driveSettings.active)
                feedbackProducts<2, true> (x, fb, carrier, feedbackMemory, wet, n, driveSettings);
            else
                feedbackProducts<2, false> (x, fb, carrier, feedbackMemory, wet, n, driveSettings);
        }
        else
        {
            if (driveSettings.active)
                feedbackProducts<1, true> (x, fb, carrier, feedbackMemory, wet, n, driveSettings);
            else
                feedbackProducts<1, false> (x, fb, carrier, feedbackMemory, wet, n, driveSettings);
        }

        widthAndMix (data, channels, wet, chunkStart, n, width, gains);
    }
}
}
