#include "CleanChain.h"

#include "CleanKernels.h"
#include "FastMath.h"
#include "OutputLimiter.h"

namespace tessaran
{
namespace
{
// Half-band stages, each designed as an equiripple low-pass: the first (host rate to twice it)
// flat to 0.45 x the host rate and 90 dB down from 0.55 x on (what the second stage and the
// products leave above the band folds no further than that); the second (to four times) only
// needs to keep content that could fold below 0.45 x the host rate, from 1.55 x on.
constexpr float firstTransition = 0.05f, secondTransition = 0.27f;
constexpr float firstStopband = -90.0f, secondStopband = -100.0f;

// A signal at the float limit stays finite through the filters.
constexpr float inputLimit = 1.0e15f;

// The limiter's clipping curves, in the operations of its own (OutputLimiter::shapeOutput), over
// whole arrays: the tanh of a stretch at a time in the vector form.
void shapeCurve (float* w, int n, int mode) noexcept
{
    constexpr float C = OutputLimiter::ceiling, knee = OutputLimiter::softKnee, range = OutputLimiter::softRange;
    if (mode == OutputLimiter::hardClip)
    {
        cleankernels::boundedCopy (w, w, n, C); // what reaches it is finite
        return;
    }
    constexpr int stretch = 256;
    float t[stretch];
    for (int done = 0; done < n; done += stretch)
    {
        const int m = std::min (stretch, n - done);
        float* y = w + done;
        if (mode == OutputLimiter::saturate)
        {
            for (int k = 0; k < m; ++k)
                t[k] = y[k] / C;
            fastTanh (t, t, m);
            for (int k = 0; k < m; ++k)
                y[k] = C * t[k];
        }
        else
        {
            for (int k = 0; k < m; ++k)
                t[k] = (std::abs (y[k]) - knee) / range;
            fastTanh (t, t, m);
            for (int k = 0; k < m; ++k)
                y[k] = std::abs (y[k]) > knee ? std::copysign (knee + range * t[k], y[k]) : y[k];
        }
    }
}
}

CleanChain::CleanChain() = default;
CleanChain::~CleanChain() = default;

void CleanChain::prepare (double hostRate, int numChannels)
{
    blep::tables();
    CleanCarrier::decimator();
    channels = juce::jlimit (1, 2, numChannels);
    firstUp.design (firstTransition, firstStopband, channels, inputLimit);
    firstDown.design (firstTransition, firstStopband, channels);
    for (auto* stage : { &secondUp, &secondDown })
        stage->design (secondTransition, secondStopband, channels);
    oversampledBuffer.setSize (channels, maxChunk * cleanFactor);
    halfway.setSize (channels, maxChunk * 2);
    for (int ch = 0; ch < 2; ++ch)
        work[ch] = oversampledBuffer.getWritePointer (std::min (ch, channels - 1));

    // In oversampled samples: up, the first stage's delay at twice the rate and the second's; down,
    // each one less at its rate. The carriers start as late as the input reaches the stages; a
    // few samples of padding make the whole a whole number of host samples.
    upLatency = 2 * firstUp.delay() + secondUp.delay();
    const int downLatency = 2 * (firstDown.delay() - 1) + (secondDown.delay() - 1);
    const int total = upLatency + dryDelay + downLatency;
    pad = (cleanFactor - total % cleanFactor) % cleanFactor;
    latency = (total + pad) / cleanFactor;
    static_assert (cleanFactor - 1 <= CleanHalfBand::maxInputDelay);
    secondDown.delayInput (pad); // the way into the downsampler waits the padding

    dry.setSize (channels, dryDelay + maxChunk * cleanFactor);
    ringStage.prepare (hostRate);
    amStage.prepare (hostRate);
    ringStage.allocate (upLatency + blep::halfLength);
    amStage.allocate (upLatency + blep::halfLength);
    setOrder (0);
    prepared = true;
    reset();
}

void CleanChain::reset() noexcept
{
    for (auto* stage : { &firstUp, &secondUp, &secondDown, &firstDown })
        stage->reset();
    dry.clear();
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
    static_assert (2 * maxChunk <= CleanHalfBand::span);
    jassert (count <= maxChunk && prepared);
    passChannels = std::clamp (std::min (numChannels, buffer.getNumChannels()), 0, channels);
    passLength = count * cleanFactor;
    for (int ch = 0; ch < passChannels; ++ch)
    {
        // The first stage writes straight into the second's line; its own input bounded to inputLimit.
        firstUp.up (ch, buffer.getReadPointer (ch) + start, secondUp.inputFor (ch, 2 * count), count);
        secondUp.upWritten (ch, work[ch], 2 * count);
        std::memcpy (dry.getWritePointer (ch) + dryDelay, work[ch], sizeof (float) * (size_t) passLength);
    }
}

void CleanChain::master (int from, int count, float mix, float gain) noexcept
{
    // The linear wet/dry mix and the output gain, on the oversampled signal; what overflowed on
    // the way leaves as silence.
    if (count <= 0)
        return;
    for (int ch = 0; ch < passChannels; ++ch)
    {
        const float* d = dry.getReadPointer (ch) + from; // dryDelay samples back
        cleankernels::mixAndGain (work[ch] + from, d, count, mix, gain);
    }
}

void CleanChain::down (juce::AudioBuffer<float>& buffer, int start, int count, int limiterMode) noexcept
{
    const int mode = std::clamp (limiterMode, 0, 5);
    if (shapesMode (mode))
        for (int ch = 0; ch < passChannels; ++ch)
            shapeCurve (work[ch], passLength, mode);
    for (int ch = 0; ch < passChannels; ++ch)
    {
        secondDown.down (ch, work[ch], halfway.getWritePointer (ch), 2 * count);
        firstDown.down (ch, halfway.getReadPointer (ch), buffer.getWritePointer (ch) + start, count);
    }
    for (int ch = 0; ch < passChannels; ++ch)
    {
        float* d = dry.getWritePointer (ch);
        std::memmove (d, d + passLength, sizeof (float) * dryDelay);
    }
}
}

