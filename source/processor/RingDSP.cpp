#include "RingDSP.h"

#include "CarrierGenerator.h"

namespace tessaran
{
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

    const double fineRatio = std::exp2 ((double) fineCents / 1200.0);
    const DriveSettings drive (driveDb);
    const EqualPowerMix gains (mix);
    double offsets[2];
    phaseOffsets (phaseDeg, stereoPhaseDeg, offsets);
    ratios.invalidate();

    float* data[2] = { buffer.getWritePointer (0), channels > 1 ? buffer.getWritePointer (1) : nullptr };

    float freq[stageChunk], fb[stageChunk], sh[stageChunk], sp[stageChunk];
    float carrier[2][stageChunk], wet[2][stageChunk];
    Increments increments;

    for (int chunkStart = start; chunkStart < start + count; chunkStart += stageChunk)
    {
        const int n = std::min (stageChunk, start + count - chunkStart);
        const bool freqConstant = fillSmoothed (frequency, freq, n);
        fillSmoothed (feedbackAmount, fb, n);
        const bool shapeConstant = fillSmoothed (shapeAmount, sh, n);
        const bool spreadConstant = fillSmoothed (spread, sp, n);

        increments.compute (freq, freqConstant, sp, spreadConstant, n, fineRatio, 0.05, 0.45 * sampleRate,
                            sampleRate, ratios);
        generateCarriers (wave, channels, position, offsets, increments, sh, shapeConstant, n, ringSalt, carrier);

        for (int ch = 0; ch < channels; ++ch)
        {
            const float* x = data[ch] + chunkStart;
            float memory = feedbackMemory[ch];
            for (int i = 0; i < n; ++i)
            {
                float y = x[i] + fb[i] * memory;
                if (drive.active)
                    y = drive.apply (y);
                const float w = carrier[ch][i] * y;
                // Clamped, and never NaN: an overflowing signal from the stage before must not
                // leave the feedback path silent for good.
                memory = w > 2.0f ? 2.0f : (w < -2.0f ? -2.0f : (w == w ? w : 0.0f));
                wet[ch][i] = w;
            }
            feedbackMemory[ch] = memory;
        }

        widthAndMix (data, channels, wet, chunkStart, n, width, gains);
    }
}
}
