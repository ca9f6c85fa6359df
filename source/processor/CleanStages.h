#pragma once

#include <cstring>

#include "AmplitudeDSP.h"
#include "CleanCarrier.h"
#include "CleanControlDelay.h"
#include "RingDSP.h"
#include "StageCommon.h"
#include "ValueSmoother.h"

// The two stages of the Clean quality, run at four times the host rate on an oversampled block.
// Their controls are those of the specified stages, smoothed per host sample by the same smoothers
// with the same ramps; each host sample's values hold for its four oversampled samples. The
// carriers are band-limited (CleanCarrier) and come blep::halfLength oversampled samples late, so
// each stage delays its input by as much.
namespace tessaran
{
// A stage's controls that act on its input rather than on its carriers (the ring's feedback or the
// amplitude stage's depth, the drive, the width and the mix), heard as late as the input they
// belong to: within a call they change at most once.
struct CleanLateValues
{
    float amount = 0.0f, driveDb = 0.0f, width = 1.0f, mix = 1.0f;
};
struct CleanLateControls
{
    CleanLateValues before, after;
    int at = 0;            // host samples of the call that hear `before` (the smoothers' targets)
    int oversampledAt = 0; // oversampled samples that do (the rest: drive, width, mix)

    // Heard over m host samples, the oversampled change `shift` samples off the host sample's.
    static CleanLateControls from (const Heard<CleanLateValues>& h, int shift, int m) noexcept
    {
        const bool same = std::memcmp (&h.before, &h.after, sizeof h.before) == 0; // nothing changes: no split
        return { h.before, h.after, same ? m : h.at,
                 same ? m * cleanFactor : std::clamp (h.at * cleanFactor + shift, 0, m * cleanFactor) };
    }
};

// A stage's late controls worked out: the drive's curve, the mix's gains, the width.
struct LateSettings
{
    const DriveSettings& drive;
    const EqualPowerMix& gains;
    float width;
};

// The settings of the two values a call may hear (a control's value before and after its change
// within the call), each worked out once: the one heard after is the next call's before.
template <typename Result>
struct TwoMemos
{
    Memo<Result> slot[2];
    int recent = 0;

    template <typename Make>
    const Result& get (float input, Make&& make) noexcept
    {
        uint32_t bits;
        std::memcpy (&bits, &input, sizeof bits);
        for (int k = 0; k < 2; ++k)
            if (slot[k].valid && slot[k].inputBits == bits)
                return slot[recent = k].result;
        recent = 1 - recent; // the other slot than the one last asked for
        return slot[recent].get (input, make);
    }
};

// The stage input, delayed to meet the carrier: the last samples, oldest first.
struct CleanInputDelay
{
    float line[2][blep::halfLength] {};
    void clear() noexcept { *this = {}; }
};

// What both stages hold alike: the sample rate, the two carriers and the input's delay.
class CleanStageBase
{
public:
    // Tests switch it off to hear every carrier made on its own.
    inline static bool shareCarriers = true;

    // Oversampled samples the stage's input lags behind the controls (see CleanCarrier).
    void setLag (int samples) noexcept
    {
        lag = samples;
        carrier[0].setLag (samples);
        carrier[1].setLag (samples);
    }
    void allocate (int maxLag) { carrier[0].allocate (maxLag), carrier[1].allocate (maxLag); }
    // Chunks whose second carrier followed the first since the last clear.
    int getSharedChunks() const noexcept { return sharedChunks; }

protected:
    // A control block's wave and the channels' phase offsets, as the carriers take them.
    void setCarrierBlocks (int wave, float phaseDeg, float stereoPhaseDeg, int channels) noexcept
    {
        double offsets[2];
        phaseOffsets (phaseDeg, stereoPhaseDeg, offsets);
        for (int ch = 0; ch < channels; ++ch)
            carrier[ch].setBlock (wave, offsets[ch]);
        offsetsAlike = offsets[0] == offsets[1];
    }
    // A chunk's input delayed to meet the carriers (into x), and both channels' carriers (into c).
    void beginChunk (float* const* chunk, int hosts, int channels, int wave, const double (&inc)[2][CleanCarrier::maxHostChunk],
                     const float* shape, const float* inverse, const float* bias, uint32_t salt,
                     float (&c)[2][CleanCarrier::maxChunk], float (&x)[2][CleanCarrier::maxChunk]) noexcept;
    // Both channels' carriers for a chunk; the second follows the first while both are in step
    // (alike: this chunk's controls are the same for both and the shape is not a random one).
    void renderCarriers (const CarrierControls (&controls)[2], int hosts, int channels, bool alike, uint32_t salt,
                         float (&c)[2][CleanCarrier::maxChunk]) noexcept;
    void restartCarriers() noexcept
    {
        for (auto& c : carrier)
            c.restart (lag);
    }
    void clearCarriersAndInput() noexcept
    {
        for (auto& c : carrier)
            c.clear (lag);
        input.clear();
        alikeFine = 0;
        sharedChunks = 0;
    }
    // n oversampled samples of the input, delayed to meet the carriers, into x.
    void delayInput (float* const* data, int channels, int n, float (&x)[2][CleanCarrier::maxChunk]) noexcept;
    // Width on the wet pair, then the equal-power mix over the (delayed) dry input, n samples, the
    // second settings from sample split.
    static void writeOut (float* const* data, int channels, int n, int split, float (&w)[2][CleanCarrier::maxChunk],
                          const float (&x)[2][CleanCarrier::maxChunk], const LateSettings (&settings)[2]) noexcept;

    double sampleRate = 44100.0;
    int lag = 0;
    bool offsetsAlike = false;
    int sharedChunks = 0;
    int alikeFine = 0; // fine samples of controls written alike for both carriers, up to now
    CleanCarrier carrier[2];
    CleanInputDelay input;
};

class CleanRing : public CleanStageBase
{
public:
    void prepare (double hostRate) noexcept;
    void clearState() noexcept; // a DSP reset: carriers restart, feedback memory cleared
    void clear() noexcept;      // everything but the smoothers

    // count host samples: 4 x count oversampled samples of each channel, in place.
    // late: feedback, drive, width and mix.
    void process (float* const* data, int channels, int count, float frequencyHz, float fineCents, int wave,
                  float phaseDeg, float stereoPhaseDeg, float shape, float spreadCents,
                  const CleanLateControls& late) noexcept;

    // The glides, handed over from and to the Standard stage when the quality changes.
    RingDSP::Glides getGlides() const noexcept { return { frequency, feedbackAmount, shapeAmount, spread }; }
    void takeGlides (const RingDSP::Glides& g) noexcept
    {
        frequency = g.frequency;
        feedbackAmount = g.feedback;
        shapeAmount = g.shape;
        spread = g.spread;
    }

private:
    float memory[2][cleanFactor] {}; // the products of the last host sample: the loop's delay
    MultiplicativeSmoother frequency;
    LinearSmoother feedbackAmount, shapeAmount, spread;
    SpreadRatios ratios;
    TwoMemos<DriveSettings> drive;
    TwoMemos<EqualPowerMix> mixGains;
    Memo<double> fineRatio;
};

class CleanAmplitude : public CleanStageBase
{
public:
    void prepare (double hostRate) noexcept;
    void clearState() noexcept;
    void clear() noexcept;

    AmplitudeDSP::Glides getGlides() const noexcept { return { frequency, depthAmount, biasAmount, shapeAmount, spread }; }
    void takeGlides (const AmplitudeDSP::Glides& g) noexcept
    {
        frequency = g.frequency;
        depthAmount = g.depth;
        biasAmount = g.bias;
        shapeAmount = g.shape;
        spread = g.spread;
    }

    // late: depth, drive, width and mix (the bias is the carrier's).
    void process (float* const* data, int channels, int count, float frequencyHz, int wave, float phaseDeg,
                  float stereoPhaseDeg, float bias, float shape, float spreadCents,
                  const CleanLateControls& late) noexcept;

private:
    MultiplicativeSmoother frequency;
    LinearSmoother depthAmount, biasAmount, shapeAmount, spread;
    SpreadRatios ratios;
    TwoMemos<DriveSettings> drive;
    TwoMemos<EqualPowerMix> mixGains;
};
}
