#include "AmplitudeDSP.h"

#include "WaveformBank.h"

namespace tessaran
{
void AmplitudeDSP::prepare (double rate) noexcept
{
    sampleRate = rate;
    frequency.reset (5.0f, (int) std::floor (0.025 * rate));
    depthAmount.reset (1.0f, (int) std::floor (0.02 * rate));
    biasAmount.reset (0.0f, (int) std::floor (0.02 * rate));
    shapeAmount.reset (0.0f, (int) std::floor (0.02 * rate));
    spread.reset (0.0f, (int) std::floor (0.03 * rate));
    clearState();
}

void AmplitudeDSP::clearState() noexcept
{
    position.clear();
}

void AmplitudeDSP::process (juce::AudioBuffer<float>& buffer, int start, int count,
                            float frequencyHz, float depth, int wave, float phaseDeg, float stereoPhaseDeg,
                            float bias, float shape, float driveDb, float spreadCents, float width, float mix) noexcept
{
    const int numChannels = buffer.getNumChannels();
    if (numChannels == 0 || count <= 0)
        return;

    const int channels = numChannels == 1 ? 1 : 2;
    const float nyquistLimit = (float) (0.45 * sampleRate);

    frequency.setTarget (juce::jlimit (0.05f, nyquistLimit, frequencyHz));
    depthAmount.setTarget (juce::jlimit (0.0f, 1.0f, depth));
    biasAmount.setTarget (juce::jlimit (-1.0f, 1.0f, bias));
    shapeAmount.setTarget (juce::jlimit (0.0f, 1.0f, shape));
    spread.setTarget (juce::jlimit (0.0f, 100.0f, spreadCents));

    const DriveSettings drive (driveDb);
    const EqualPowerMix gains (mix);
    double offsets[2];
    phaseOffsets (phaseDeg, stereoPhaseDeg, offsets);
    ratios.invalidate();

    float* data[2] = { buffer.getWritePointer (0), channels > 1 ? buffer.getWritePointer (1) : nullptr };
    const double minFreq = 0.02, maxFreq = 0.45 * sampleRate;
    const double inverseRate = 1.0 / sampleRate;
    const bool randomShape = wave >= 9;

    for (int i = start; i < start + count; ++i)
    {
        const float f0 = frequency.next();
        const float d = depthAmount.next();
        const float b = biasAmount.next();
        const float s = juce::jlimit (0.0f, 1.0f, shapeAmount.next());
        ratios.update (spread.next());

        float dry[2] {}, wet[2] {};
        float c = 0.0f, lastFraction = 0.0f;
        int64_t lastCycle = 0;
        for (int ch = 0; ch < channels; ++ch)
        {
            const double fj = juce::jlimit (minFreq, maxFreq, ratios.ratio[ch] * (double) f0);

            int64_t k;
            float fraction;
            position.locate (ch, offsets[ch], k, fraction);
            // Channels in step share the carrier unless the shape hashes the channel number.
            if (ch == 0 || fraction != lastFraction || k != lastCycle || randomShape)
                c = hardenShape (carrierValue (wave, fraction, k, ch, amplitudeSalt), s);
            lastFraction = fraction;
            lastCycle = k;

            const float v = c + b;
            const float u = v < -1.0f ? 0.0f : (std::min (v, 1.0f) + 1.0f) * 0.5f;

            const float x = data[ch][i];
            const float xd = drive.active ? drive.apply (x) : x;
            const float g = u * d + (1.0f - d);
            dry[ch] = x;
            wet[ch] = g * xd;

            position.advance (ch, fj * inverseRate);
        }

        if (channels > 1)
            applyWidth (wet[0], wet[1], width);

        for (int ch = 0; ch < channels; ++ch)
            data[ch][i] = wet[ch] * gains.wet + dry[ch] * gains.dry;
    }
}
}
