#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>

#include "CleanHalfBand.h"
#include "CleanStages.h"

// The Clean quality: the input four times oversampled (two linear-phase half-band stages designed
// by the framework), both stages, the master mix and gain and the limiter's clipping curves
// at that rate, then back to the host rate. The limiter's look-ahead and gain stay at the host
// rate, after it. Its latency over Standard's is the filters' plus the carriers' delay.
namespace tessaran
{
class CleanChain
{
public:
    static constexpr int maxChunk = 512; // host samples per pass up and down

    CleanChain();
    ~CleanChain();

    void prepare (double hostRate, int numChannels); // allocates; message thread or before playing
    void reset() noexcept;      // filters, delays, carriers and feedback
    void clearStageState() noexcept; // a DSP reset: carriers restart, feedback cleared
    int getLatency() const noexcept { return latency; }
    // Host samples, to the nearest, between the time a control block starts and the time its
    // input reaches where the controls act on it: in the first stage (place 0) or the second (1),
    // past the stage's own delay that meets its carriers, or the master section (2), past both.
    int controlDelay (int place) const noexcept
    {
        return (placeDelay (place) + cleanFactor / 2) / cleanFactor;
    }
    // Oversampled samples that rounding to host samples moved it by (-2 to 1).
    int controlShift (int place) const noexcept
    {
        return placeDelay (place) - cleanFactor * controlDelay (place);
    }
    bool isPrepared() const noexcept { return prepared; }

    // One pass of at most maxChunk host samples starting at start: up() takes the input, the stages
    // and master() work on the oversampled copy a control block at a time (host positions relative
    // to start), down() writes the host-rate result back.
    void up (const juce::AudioBuffer<float>& buffer, int channels, int start, int count) noexcept;
    float* const* oversampled() noexcept { return work; }
    CleanRing& ring() noexcept { return ringStage; }
    CleanAmplitude& amplitude() noexcept { return amStage; }
    // The stage order of this block: the second stage's input comes a carrier delay later.
    void setOrder (int order) noexcept;
    // count oversampled samples from the pass's oversampled sample `from`.
    void master (int from, int count, float mix, float gain) noexcept;
    void down (juce::AudioBuffer<float>& buffer, int start, int count, int limiterMode) noexcept;

    // The clipping modes are shaped here; the limiter after it then limits transparently, which
    // only acts on the band-limited curves' overshoot past the ceiling.
    static bool shapesMode (int limiterMode) noexcept { return limiterMode >= 3; }

private:
    bool prepared = false;
    // Host rate <-> twice, twice <-> four times; each direction keeps its own history.
    CleanHalfBand firstUp, secondUp, secondDown, firstDown;
    juce::AudioBuffer<float> oversampledBuffer, halfway; // halfway: down's twice the host rate
    float* work[2] {};
    int channels = 0, latency = 0;
    int upLatency = 0; // oversampled samples the upsampler delays its input
    int placeDelay (int place) const noexcept { return upLatency + std::min (place + 1, 2) * blep::halfLength; }
    // Oversampled samples of delay that make the whole chain's latency a whole number of host
    // samples (the framework's own compensation is a fractional delay, which colours the highs).
    int pad = 0;
    CleanRing ringStage;
    CleanAmplitude amStage;
    // The oversampled input, delayed by both stages' carrier delay, for the master mix.
    static constexpr int dryDelay = 2 * blep::halfLength;
    juce::AudioBuffer<float> dry;    // per channel: dryDelay samples of history, then this pass
    int passLength = 0;              // oversampled samples in this pass
    int passChannels = 0;            // channels in this pass (a mono buffer works one)
};
}
