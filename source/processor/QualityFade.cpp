#include "QualityFade.h"

#include <cmath>

namespace tessaran
{
void QualityFade::prepare (double sampleRate) noexcept
{
    const double samples = std::round (juce::jmax (1.0, sampleRate) * fadeSeconds);
    step = (float) (1.0 / juce::jmax (1.0, samples));
}

void QualityFade::reset (int quality) noexcept
{
    activeQuality = target = quality;
    hold = 0;
    gain = 1.0f;
}

bool QualityFade::beginBlock (int requested, int holdSamples, bool immediately) noexcept
{
    target = requested;
    if (target == activeQuality)
        return false;
    if (immediately)
    {
        reset (target);
        return true;
    }
    if (gain > 0.0f)
        return false;
    activeQuality = target;
    hold = juce::jmax (0, holdSamples);
    return true;
}

void QualityFade::apply (juce::AudioBuffer<float>& buffer, int channels, int numSamples) noexcept
{
    if (idle())
        return;
    const int c = juce::jmin (channels, buffer.getNumChannels());
    for (int i = 0; i < numSamples; ++i)
    {
        // Out while a change is pending, silent while the new path fills, then in; a request
        // that goes back midway turns the fade round where it stands.
        if (target != activeQuality)
            gain = juce::jmax (0.0f, gain - step);
        else if (hold > 0)
            --hold;
        else
            gain = juce::jmin (1.0f, gain + step);
        // Smoothstep: no corner at either end of the ramp.
        const float g = gain * gain * (3.0f - 2.0f * gain);
        for (int ch = 0; ch < c; ++ch)
            buffer.getWritePointer (ch)[i] *= g;
    }
}
}
