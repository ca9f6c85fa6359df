/*
 * Scales the input by a gain that follows a carrier and mixes the result back over the same
 * buffer. Prepare comes first, since the frequency ceiling and the phase increments both depend on
 * its rate. Each process call sets the smoother targets, then works chunk by chunk: smoothed
 * controls, increments, carriers, gain, mix. Carrier position and smoothers persist between calls,
 * so consecutive blocks join up.
 */
#include "AmplitudeDSP.h"

#include "CarrierGenerator.h"
#include "VectorClones.h"

namespace tessaran
{
void AmplitudeDSP::prepare (double rate) noexcept
{
    sampleRate = rate;
    // The step counts scale with the rate: 0.025 s at 48000 Hz gives 1200 samples.
    frequency.reset (5.0f, (int) std::floor (0.025 * rate));
    depthAmount.reset (1.0f, (int) std::floor (0.02 * rate));
    biasAmount.reset (0.0f, (int) std::floor (0.02 * rate));
    shapeAmount.reset (0.0f, (int) std::floor (0.02 * rate));
    spread.reset (0.0f, (int) std::floor (0.03 * rate));
    clearState();
}

void AmplitudeDSP::clearState() noexcept
{
    // Smoothers are left alone here, so a control in mid-glide keeps its progress.
    position.clear();
}

void AmplitudeDSP::process (juce::AudioBuffer<float>& buffer, int start, int count,
                            float frequencyHz, float depth, int wave, float phaseDeg, float stereoPhaseDeg,
                            float bias, float shape, float driveDb, float spreadCents, float width, float mix) noexcept
{
    inVectorCopy ([&]
    {
        const int numChannels = buffer.getNumChannels();
        // Returning this early leaves targets, smoothers and carrier position as they were.
        if (numChannels == 0 || count <= 0)
            return;

        // Channels beyond the second are neither read nor written.
        const int channels = numChannels == 1 ? 1 : 2;

        frequency.setTarget (juce::jlimit (0.05f, (float) (0.45 * sampleRate), frequencyHz));
        depthAmount.setTarget (juce::jlimit (0.0f, 1.0f, depth));
        biasAmount.setTarget (juce::jlimit (-1.0f, 1.0f, bias));
        shapeAmount.setTarget (juce::jlimit (0.0f, 1.0f, shape));
        spread.setTarget (juce::jlimit (0.0f, 100.0f, spreadCents));

        const DriveSettings& driveSettings = drive.get (driveDb, [] (float db) { return DriveSettings (db); });
        const EqualPowerMix& gains = mixGains.get (mix, [] (float m) { return EqualPowerMix (m); });
        double offsets[2];
        phaseOffsets (phaseDeg, stereoPhaseDeg, offsets);

        float* data[2] = { buffer.getWritePointer (0), channels > 1 ? buffer.getWritePointer (1) : nullptr };

        float freq[stageChunk], d[stageChunk], b[stageChunk], sh[stageChunk], sp[stageChunk];
        float carrier[2][stageChunk], wet[2][stageChunk], driven[stageChunk];
        float gain[stageChunk], normaliser[stageChunk];
        // Drive is fixed for the whole call, so one fill serves every chunk; none is longer than
        // the first.
        if (driveSettings.active)
            for (int i = 0, used = std::min (stageChunk, count); i < used; ++i)
                gain[i] = driveSettings.gain, normaliser[i] = driveSettings.normaliser;
        Increments increments;

        for (int chunkStart = start; chunkStart < start + count; chunkStart += stageChunk)
        {
            const int n = std::min (stageChunk, start + count - chunkStart);
            // Depth and bias are read per sample below and need full arrays even when constant;
            // the others are read through their constant flags.
            [[maybe_unused]] const auto [freqConstant, depthConstant, biasConstant, shapeConstant, spreadConstant] = fillSmoothedTogether (
                n, intoFirst (frequency, freq), into (depthAmount, d), into (biasAmount, b), intoFirst (shapeAmount, sh), intoFirst (spread, sp));

            increments.compute (freq, freqConstant, sp, spreadConstant, n, 1.0, 0.02, 0.45 * sampleRate,
                                sampleRate, ratios);
            generateCarriers (wave, channels, position, offsets, increments, sh, shapeConstant, n, amplitudeSalt, carrier);

            for (int ch = 0; ch < channels; ++ch)
            {
                const float* __restrict x = data[ch] + chunkStart;
                const float* __restrict c = carrier[ch];
                float* __restrict out = wet[ch];
                if (driveSettings.active)
                {
                    // tanh (x * gain) / normaliser over the chunk in one pass
                    fastTanhOfProducts (x, gain, normaliser, driven, n);
                    // Only the wet path sees the driven copy; the buffer keeps the undriven input
                    // for the dry mix.
                    x = driven;
                }
                // Both sides of the select computed first, so the loop vectorises.
                for (int i = 0; i < n; ++i)
                {
                    // With carrier -0.5, bias 0 and depth 0.8, u is 0.25 and the gain 0.25 * 0.8 +
                    // 0.2 = 0.4.
                    const float v = c[i] + b[i];
                    const float inRange = (std::min (v, 1.0f) + 1.0f) * 0.5f;
                    const float u = v < -1.0f ? 0.0f : inRange;
                    const float g = u * d[i] + (1.0f - d[i]);
                    out[i] = g * x[i];
                }
            }

            // Runs after the channel loop because width needs both wet channels finished.
            widthAndMix (data, channels, wet, chunkStart, n, width, gains);
        }
    });
}
}
