#include "CleanChain.h"

#include "OutputLimiter.h"

namespace tessaran
{
namespace
{
// Half-band stages, each designed as an equiripple low-pass: the first (host rate to twice it)
// flat to 0.45 x the host rate and 110 dB down from 0.55 x on (what the second stage and the
// products leave above the band folds no further than that); the second (to four times) only
// needs to keep content that could fold below 0.45 x the host rate, from 1.55 x on.
constexpr float firstTransition = 0.05f, secondTransition = 0.27f;
constexpr float firstStopband = -110.0f, secondStopband = -110.0f;

// A signal at the float limit stays finite through the filters.
constexpr float inputLimit = 1.0e15f;

inline float softClip (float y) noexcept
{
    const float a = std::abs (y);
    if (a <= OutputLimiter::softKnee)
        return y;
    const float shaped = OutputLimiter::softKnee + OutputLimiter::softRange * std::tanh ((a - OutputLimiter::softKnee) / OutputLimiter::softRange);
    return y < 0.0f ? -shaped : shaped;
}
}

CleanChain::CleanChain() = default;
CleanChain::~CleanChain() = default;

void CleanChain::prepare (double hostRate, int numChannels)
{
    blep::tables();
    channels = juce::jlimit (1, 2, numChannels);
    oversampler = std::make_unique<juce::dsp::Oversampling<float>> ((size_t) channels);
    oversampler->addOversamplingStage (juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple,
                                       firstTransition, firstStopband, firstTransition, firstStopband);
    oversampler->addOversamplingStage (juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple,
                                       secondTransition, secondStopband, secondTransition, secondStopband);
    oversampler->setUsingIntegerLatency (false);
    oversampler->initProcessing ((size_t) maxChunk);
    const double filters = (double) oversampler->getLatencyInSamples() * cleanFactor; // oversampled samples
    const int whole = (int) std::ceil ((filters + dryDelay) / cleanFactor - 1e-9);
    pad = (int) std::lround (whole * cleanFactor - filters - dryDelay);
    jassert (pad >= 0 && pad < cleanFactor);
    latency = whole;
    // Where the upsampler puts an impulse: the carriers start that much later, so that they meet
    // the input as the standard stages do.
    {
        hostIn.setSize (channels, maxChunk);
        hostIn.clear();
        hostIn.setSample (0, 0, 1.0f);
        auto impulse = oversampler->processSamplesUp (juce::dsp::AudioBlock<const float> (hostIn.getArrayOfReadPointers(), (size_t) channels, (size_t) maxChunk));
        const float* x = impulse.getChannelPointer (0);
        upLatency = (int) (std::max_element (x, x + maxChunk * cleanFactor, [] (float a, float b) { return std::abs (a) < std::abs (b); }) - x);
    }
    dry.setSize (channels, dryDelay + maxChunk * cleanFactor);
    hostIn.setSize (channels, maxChunk);
    bypassLine.setSize (2, std::max (1, latency));
    ringStage.prepare (hostRate);
    amStage.prepare (hostRate);
    setOrder (0);
    reset();
}

void CleanChain::reset() noexcept
{
    if (oversampler != nullptr)
        oversampler->reset();
    dry.clear();
    std::fill (&padLine[0][0], &padLine[0][0] + 2 * cleanFactor, 0.0f);
    bypassLine.clear();
    bypassPos = 0;
    ringStage.clear();
    amStage.clear();
}

void CleanChain::setOrder (int order) noexcept
{
    ringStage.setLag (upLatency + (order == 1 ? blep::halfLength : 0));
    amStage.setLag (upLatency + (order == 1 ? 0 : blep::halfLength));
}

void CleanChain::clearStageState() noexcept
{
    ringStage.clearState();
    amStage.clearState();
}

void CleanChain::up (const juce::AudioBuffer<float>& buffer, int numChannels, int start, int count) noexcept
{
    jassert (count <= maxChunk && oversampler != nullptr);
    const int c = std::min (numChannels, channels);
    for (int ch = 0; ch < channels; ++ch)
    {
        float* in = hostIn.getWritePointer (ch);
        const float* x = buffer.getReadPointer (std::min (ch, c - 1));
        for (int i = 0; i < count; ++i)
            in[i] = std::clamp (x[start + i], -inputLimit, inputLimit);
    }
    auto input = juce::dsp::AudioBlock<const float> (hostIn.getArrayOfReadPointers(), (size_t) channels, (size_t) count);
    block = oversampler->processSamplesUp (input);
    passLength = count * cleanFactor;
    for (int ch = 0; ch < channels; ++ch)
    {
        work[ch] = block.getChannelPointer ((size_t) ch);
        std::memcpy (dry.getWritePointer (ch) + dryDelay, work[ch], sizeof (float) * (size_t) passLength);
    }
}

void CleanChain::master (int offset, int count, float mix, float gain) noexcept
{
    // The linear wet/dry mix and the output gain, on the oversampled signal; what overflowed on
    // the way leaves as silence.
    for (int ch = 0; ch < channels; ++ch)
    {
        float* w = work[ch] + offset * cleanFactor;
        const float* d = dry.getReadPointer (ch) + offset * cleanFactor; // dryDelay samples back
        for (int n = 0; n < count * cleanFactor; ++n)
        {
            const float y = ((w[n] - d[n]) * mix + d[n]) * gain;
            w[n] = std::isfinite (y) ? y : 0.0f;
        }
    }
}

void CleanChain::down (juce::AudioBuffer<float>& buffer, int start, int count, int limiterMode) noexcept
{
    const int mode = std::clamp (limiterMode, 0, 5);
    if (shapesMode (mode))
    {
        const float C = OutputLimiter::ceiling;
        for (int ch = 0; ch < channels; ++ch)
        {
            float* w = work[ch];
            for (int n = 0; n < passLength; ++n)
            {
                const float y = w[n];
                w[n] = mode == OutputLimiter::softClip ? softClip (y)
                     : mode == OutputLimiter::hardClip ? std::clamp (y, -C, C)
                                                       : C * std::tanh (y / C);
            }
        }
    }
    if (pad > 0)
        for (int ch = 0; ch < channels; ++ch)
        {
            // pad samples later: the last pad of this pass wait for the next
            float* w = work[ch];
            float carry[cleanFactor];
            std::memcpy (carry, w + passLength - pad, sizeof (float) * (size_t) pad);
            std::memmove (w + pad, w, sizeof (float) * (size_t) (passLength - pad));
            std::memcpy (w, padLine[ch], sizeof (float) * (size_t) pad);
            std::memcpy (padLine[ch], carry, sizeof (float) * (size_t) pad);
        }
    const int outChannels = std::min (channels, buffer.getNumChannels());
    float* out[2] {};
    for (int ch = 0; ch < outChannels; ++ch)
        out[ch] = buffer.getWritePointer (ch) + start;
    auto output = juce::dsp::AudioBlock<float> (out, (size_t) outChannels, (size_t) count);
    oversampler->processSamplesDown (output);
    for (int ch = 0; ch < channels; ++ch)
    {
        float* d = dry.getWritePointer (ch);
        std::memmove (d, d + passLength, sizeof (float) * dryDelay);
    }
}
}

namespace tessaran
{
void CleanChain::delayOnly (juce::AudioBuffer<float>& buffer, int numChannels, int count) noexcept
{
    if (latency <= 0)
        return;
    const int c = std::min (numChannels, 2);
    int pos = bypassPos;
    for (int ch = 0; ch < c; ++ch)
    {
        float* x = buffer.getWritePointer (ch);
        float* line = bypassLine.getWritePointer (ch);
        pos = bypassPos;
        for (int i = 0; i < count; ++i)
        {
            std::swap (x[i], line[pos]);
            pos = pos + 1 == latency ? 0 : pos + 1;
        }
    }
    bypassPos = pos;
}
}
