#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "StageCommon.h"
#include "ValueSmoother.h"

namespace tessaran
{
// Ring modulation: the signal (plus feedback of the previous product, through an optional drive
// saturator) multiplied by a bipolar carrier, then mid/side width and an equal-power mix.
class RingDSP
{
public:
    void prepare (double sampleRate) noexcept;
    void clearState() noexcept; // phases, cycle counters, feedback memory

    void process (juce::AudioBuffer<float>& buffer, int start, int count,
                  float frequencyHz, float fineCents, int wave, float phaseDeg, float stereoPhaseDeg,
                  float feedback, float shape, float driveDb, float spreadCents, float width, float mix) noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    const CarrierPosition& getPosition() const noexcept { return position; }
    float getFeedbackMemory (int ch) const noexcept { return feedbackMemory[ch]; }
    const MultiplicativeSmoother& getFrequencySmoother() const noexcept { return frequency; }

    // The glides, for handing over between this stage and another that runs the same controls.
    struct Glides
    {
        MultiplicativeSmoother frequency;
        LinearSmoother feedback, shape, spread;
    };
    Glides getGlides() const noexcept { return { frequency, feedbackAmount, shapeAmount, spread }; }
    void takeGlides (const Glides& g) noexcept
    {
        frequency = g.frequency;
        feedbackAmount = g.feedback;
        shapeAmount = g.shape;
        spread = g.spread;
    }

private:
    double sampleRate = 44100.0;
    CarrierPosition position;
    float feedbackMemory[2] {}; // the last wet products, clamped to +-2
    MultiplicativeSmoother frequency;
    LinearSmoother feedbackAmount, shapeAmount, spread;
    SpreadRatios ratios;
    Memo<DriveSettings> drive;
    Memo<EqualPowerMix> mixGains;
    Memo<double> fineRatio;
};
}
