#include "RingDSP.h"

#include "WaveformBank.h"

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
    const float nyquistLimit = (float) (0.45 * sampleRate);

    frequency.setTarget (juce::jlimit (0.1f, nyquistLimit, frequencyHz));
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
    const double minFreq = 0.05, maxFreq = 0.45 * sampleRate;
    const double inverseRate = 1.0 / sampleRate;
    const bool randomShape = wave >= 9;

    for (int i = start; i < start + count; ++i)
    {
        const float f0 = frequency.next();
        const float fb = feedbackAmount.next();
        const float sh = shapeAmount.next();
        ratios.update (spread.next());

        const double f = (double) f0 * fineRatio;
        const float s = juce::jlimit (0.0f, 1.0f, sh);

        float dry[2] {}, wet[2] {};
        float c = 0.0f, lastFraction = 0.0f;
        int64_t lastCycle = 0;
        for (int ch = 0; ch < channels; ++ch)
        {
            const double fj = juce::jlimit (minFreq, maxFreq, ratios.ratio[ch] * f);

            int64_t k;
            float fraction;
            position.locate (ch, offsets[ch], k, fraction);
            // Channels in step share the carrier unless the shape hashes the channel number.
            if (ch == 0 || fraction != lastFraction || k != lastCycle || randomShape)
                c = hardenShape (carrierValue (wave, fraction, k, ch, ringSalt), s);
            lastFraction = fraction;
            lastCycle = k;

            const float x = data[ch][i];
            float y = x + fb * feedbackMemory[ch];
            if (drive.active)
                y = drive.apply (y);

            const float w = c * y;
            feedbackMemory[ch] = juce::jlimit (-2.0f, 2.0f, w);
            dry[ch] = x;
            wet[ch] = w;

            position.advance (ch, fj * inverseRate);
        }

        if (channels > 1)
            applyWidth (wet[0], wet[1], width);

        for (int ch = 0; ch < channels; ++ch)
            data[ch][i] = wet[ch] * gains.wet + dry[ch] * gains.dry;
    }
}
}
