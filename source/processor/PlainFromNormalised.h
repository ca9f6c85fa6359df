#pragma once

#include <cmath>

#include <juce_audio_processors/juce_audio_processors.h>

namespace tessaran
{
// A float parameter's normalised-to-plain conversion with snapping, as the parameter itself does
// it, but inline: the matrix converts every modulated target every control block, and the
// parameter's virtual calls cost more than the arithmetic. Only plain start/end/interval/skew
// ranges are done here (checked against the parameter when built); anything else asks it.
class PlainFromNormalised
{
public:
    PlainFromNormalised() = default;

    explicit PlainFromNormalised (juce::RangedAudioParameter* p) : parameter (p)
    {
        if (p == nullptr)
            return;
        const auto& range = p->getNormalisableRange();
        start = range.start;
        end = range.end;
        interval = range.interval;
        skew = range.skew;
        inline_ = ! range.symmetricSkew;
        // A range with its own mapping functions would disagree somewhere; probe a few points.
        for (const float probe : { 0.0f, 0.001f, 0.25f, 0.5f, 0.77f, 1.0f })
            if (inline_ && convertInline (probe) != p->convertFrom0to1 (probe))
                inline_ = false;
    }

    float operator() (float normalised) const noexcept
    {
        if (inline_)
            return convertInline (normalised);
        return parameter != nullptr ? parameter->convertFrom0to1 (normalised) : 0.0f;
    }

    bool convertsInline() const noexcept { return inline_; }

private:
    // The same operations, in the same order, as RangedAudioParameter::convertFrom0to1 with
    // NormalisableRange::convertFrom0to1 and snapToLegalValue.
    float convertInline (float v) const noexcept
    {
        float proportion = juce::jlimit (0.0f, 1.0f, v);
        if (skew != 1.0f && proportion > 0.0f)
            proportion = std::exp (std::log (proportion) / skew);
        float value = start + (end - start) * proportion;
        if (interval > 0.0f)
            value = start + interval * std::floor ((value - start) / interval + 0.5f);
        return (value <= start || end <= start) ? start : (value >= end ? end : value);
    }

    juce::RangedAudioParameter* parameter = nullptr;
    float start = 0.0f, end = 1.0f, interval = 0.0f, skew = 1.0f;
    bool inline_ = false;
};
}
