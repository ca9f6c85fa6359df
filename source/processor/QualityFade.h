#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The change between Standard and Clean while audio runs. The two paths differ in latency, so
// their outputs cannot simply be crossfaded: sample for sample they are a few host samples apart,
// and a crossfade of a signal with a delayed copy of itself combs for as long as it lasts, while
// delaying Standard to line it up would itself jump back in time. So the old path fades out to
// silence, the processor changes path at the next block, and the new path fades in once its own
// filters have filled. The latency jump happens in that silence; no path runs twice and nothing
// is allocated. The gain is applied where both paths meet, before the limiter's look-ahead.
namespace tessaran
{
class QualityFade
{
public:
    static constexpr double fadeSeconds = 0.005;

    void prepare (double sampleRate) noexcept;
    // Full level in the given quality, nothing pending.
    void reset (int quality) noexcept;

    // At the start of a block, with the quality asked for: true when the path is to change now,
    // after which active() is the new quality. It changes once the old path has faded out, or at
    // once when `immediately` (no audio has run since the processor was prepared, so there is
    // nothing to fade). holdSamples: how long the new path stays silent before it fades in, while
    // its filters fill.
    bool beginBlock (int requested, int holdSamples, bool immediately) noexcept;
    int active() const noexcept { return activeQuality; }
    // Full level and no change pending: apply() leaves the buffer untouched.
    bool idle() const noexcept { return gain >= 1.0f && target == activeQuality; }

    void apply (juce::AudioBuffer<float>& buffer, int channels, int numSamples) noexcept;

private:
    int activeQuality = 0, target = 0;
    int hold = 0;
    float gain = 1.0f, step = 1.0f / 240.0f;
};
}
