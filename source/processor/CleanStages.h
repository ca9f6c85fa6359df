#pragma once

#include "CleanCarrier.h"
#include "StageCommon.h"
#include "ValueSmoother.h"

// The two stages of the Clean quality, run at four times the host rate on an oversampled block.
// Their controls are those of the specified stages, smoothed per host sample by the same smoothers
// with the same ramps; each host sample's values hold for its four oversampled samples. The
// carriers are band-limited (CleanCarrier) and come blep::halfLength oversampled samples late, so
// each stage delays its input by as much.
namespace tessaran
{
constexpr int cleanFactor = 4;

// The stage input, delayed to meet the carrier.
struct CleanInputDelay
{
    float line[2][blep::halfLength] {};
    int pos = 0;
    void clear() noexcept { *this = {}; }
};

class CleanRing
{
public:
    void prepare (double hostRate) noexcept;
    void clearState() noexcept; // a DSP reset: carriers restart, feedback memory cleared
    void clear() noexcept;      // everything but the smoothers
    // Oversampled samples the stage's input lags behind the controls (see CleanCarrier).
    void setLag (int samples) noexcept
    {
        lag = samples;
        carrier[0].setLag (samples);
        carrier[1].setLag (samples);
    }
    void allocate (int maxLag) { carrier[0].allocate (maxLag), carrier[1].allocate (maxLag); }

    // count host samples: 4 x count oversampled samples of each channel, in place.
    void process (float* const* data, int channels, int count, float frequencyHz, float fineCents, int wave,
                  float phaseDeg, float stereoPhaseDeg, float feedback, float shape, float driveDb,
                  float spreadCents, float width, float mix) noexcept;

    // For taking over a running Standard stage without a jump in the glides.
    MultiplicativeSmoother& frequencySmoother() noexcept { return frequency; }
    const CleanCarrier& getCarrier (int ch) const noexcept { return carrier[ch]; }

private:
    double sampleRate = 44100.0;
    int lag = 0;
    CleanCarrier carrier[2];
    CleanInputDelay input;
    float memory[2][cleanFactor] {}; // the products of the last host sample: the loop's delay
    int memoryPos = 0;
    MultiplicativeSmoother frequency;
    LinearSmoother feedbackAmount, shapeAmount, spread;
    SpreadRatios ratios;
    Memo<DriveSettings> drive;
    Memo<EqualPowerMix> mixGains;
    Memo<double> fineRatio;
};

class CleanAmplitude
{
public:
    void prepare (double hostRate) noexcept;
    void clearState() noexcept;
    void clear() noexcept;
    void setLag (int samples) noexcept
    {
        lag = samples;
        carrier[0].setLag (samples);
        carrier[1].setLag (samples);
    }
    void allocate (int maxLag) { carrier[0].allocate (maxLag), carrier[1].allocate (maxLag); }

    void process (float* const* data, int channels, int count, float frequencyHz, float depth, int wave,
                  float phaseDeg, float stereoPhaseDeg, float bias, float shape, float driveDb,
                  float spreadCents, float width, float mix) noexcept;

    const CleanCarrier& getCarrier (int ch) const noexcept { return carrier[ch]; }

private:
    double sampleRate = 44100.0;
    int lag = 0;
    CleanCarrier carrier[2];
    CleanInputDelay input;
    MultiplicativeSmoother frequency;
    LinearSmoother depthAmount, biasAmount, shapeAmount, spread;
    SpreadRatios ratios;
    Memo<DriveSettings> drive;
    Memo<EqualPowerMix> mixGains;
};
}
