#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "StageCommon.h"
#include "ValueSmoother.h"

namespace tessaran
{
// Amplitude modulation: a unipolar gain from a biased carrier, blended by depth between 1 and
// the full modulation, applied to the (optionally driven) signal; then width and an equal-power mix.
class AmplitudeDSP
{
public:
    void prepare (double sampleRate) noexcept;
    void clearState() noexcept; // phases and cycle counters

    void process (juce::AudioBuffer<float>& buffer, int start, int count,
                  float frequencyHz, float depth, int wave, float phaseDeg, float stereoPhaseDeg,
                  float bias, float shape, float driveDb, float spreadCents, float width, float mix) noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    const CarrierPosition& getPosition() const noexcept { return position; }

    // The glides, for handing over between this stage and another that runs the same controls.
    struct Glides
    {
        MultiplicativeSmoother frequency;
        LinearSmoother depth, bias, shape, spread;
    };
    Glides getGlides() const noexcept { return { frequency, depthAmount, biasAmount, shapeAmount, spread }; }
    void takeGlides (const Glides& g) noexcept
    {
        frequency = g.frequency;
        depthAmount = g.depth;
        biasAmount = g.bias;
        shapeAmount = g.shape;
        spread = g.spread;
    }

private:
    double sampleRate = 44100.0;
    CarrierPosition position;
    MultiplicativeSmoother frequency;
    LinearSmoother depthAmount, biasAmount, shapeAmount, spread;
    SpreadRatios ratios;
    Memo<DriveSettings> drive;
    Memo<EqualPowerMix> mixGains;
};
}
