#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "FastMath.h"

#include "CleanBlep.h"

// The Clean quality's carrier for one channel of one stage: the same shapes, positions and Shape
// curve as the specified carrier, made at eight times the host rate and filtered down to four
// (the Shape curve's steep stretches have harmonics far up), with every jump and bend of
// the shape (cycle starts, the square's edges, the triangle's corners, the random steps, a phase
// or wave change between control blocks, a reset) replaced by its band-limited form. The output
// comes blep::halfLength oversampled samples late.
namespace tessaran
{
// The Shape control's curve, tanh (k v) / tanh (k) with k = 1 + 7 shape, and its slope.
struct Hardening
{
    bool active = false;
    float k = 1.0f, inverseDenominator = 1.0f;

    explicit Hardening (float shape) noexcept
    {
        const float s = std::clamp (shape, 0.0f, 1.0f);
        active = s > 0.0001f;
        k = 1.0f + 7.0f * s;
        inverseDenominator = 1.0f / std::max (fastTanh (k), 0.001f);
    }
    float apply (float v) const noexcept { return active ? fastTanh (k * v) * inverseDenominator : v; }
    float slope (float v) const noexcept
    {
        if (! active)
            return 1.0f;
        const float t = fastTanh (k * v);
        return k * (1.0f - t * t) * inverseDenominator;
    }
};

// What the carrier's value goes through: the Shape curve, and for the amplitude stage its bias and
// the clamp to [-1, 1] that the unipolar gain takes (in the wave, so that the clamp's corners are
// made at the carrier's high rate and its band-limited ringing is not clipped).
struct Shaping
{
    Hardening hard { 0.0f };
    bool biased = false;
    float bias = 0.0f;

    float apply (float v) const noexcept
    {
        const float h = hard.apply (v);
        return biased ? std::clamp (h + bias, -1.0f, 1.0f) : h;
    }
    float slope (float v) const noexcept
    {
        if (biased)
        {
            // flat only strictly past the ends: a triangle's corners sit on them
            const float h = hard.apply (v) + bias;
            if (h < -1.0f || h > 1.0f)
                return 0.0f;
        }
        return hard.slope (v);
    }
};

class CleanCarrier
{
public:
    // lag: oversampled samples between the carrier's steps and the moment the stage's input they
    // meet entered the oversampler (its filters and the stages before delay the input).
    void clear (int lag) noexcept;   // position and corrections; the carrier waits lag samples at 0
    void restart (int lag) noexcept; // position to 0 once lag samples have passed (the jump is smoothed)

    // A control block's settings: wave index and the channel's phase offset in cycles. A change
    // from the last call's settings is a jump at the next sample.
    void setBlock (int wave, double offset) noexcept;
    // Room for the controls of `maxLag` samples (allocates; before playing).
    void allocate (int maxLag);
    // A shorter lag skips the controls in between: a reset among them is kept for the next sample
    // (a longer one reads some again; a reset is taken only once).
    void setLag (int newLag) noexcept
    {
        newLag = std::clamp (newLag, 0, delayMask);
        for (int k = newLag; k < lag; ++k)
        {
            auto& skipped = steps[(size_t) ((stepPos - 1 - k) & delayMask)];
            restartCarried = restartCarried || skipped.restart;
            skipped.restart = false;
        }
        lag = newLag;
    }

    // One oversampled sample: the position advances by inc cycles after it is sampled; shape is the
    // Shape control in [0, 1] (the hardening curve); bias is the amplitude stage's, when the carrier
    // is made biased (setBiased).
    float next (double inc, float shape, int channel, uint32_t salt, float bias = 0.0f) noexcept;
    void setBiased (bool b) noexcept { shaping.biased = b; }

    double getPhase() const noexcept { return phase; }
    int64_t getCycles() const noexcept { return cycles; }

    // The shape at a position, shaped; the slope per cycle too (for the bends).
    static float value (int wave, double position, const Shaping& shaping, int channel, uint32_t salt) noexcept;
    static float slope (int wave, double position, const Shaping& shaping, int channel, uint32_t salt) noexcept;

    // The decimator's taps. Its middle (9) and the corrections' delay (8) make 8.5 samples at four
    // times the rate from the newer of each pair, itself half a sample late: blep::halfLength.
    static constexpr int fineLength = 19;
    // Built on first use: called in preparation, so that the audio thread never builds it.
    static const std::array<float, fineLength>& decimator() noexcept;

private:
    float subStep (double inc, int channel, uint32_t salt) noexcept;
    float decimated() const noexcept;

    blep::Accumulator corrections; // at eight times the host rate
    float fine[2 * fineLength] {};  // the last samples at that rate, twice in a row, newest first
    int finePos = 0;
    double phase = 0.0;
    int64_t cycles = 0;
    int wave = 0, lastWave = 0, blockWave = 0;
    double blockOffset = 0.0;
    double offset = 0.0, lastOffset = 0.0;
    double lastPosition = 0.0, lastInc = 0.0;
    bool started = false;   // some sample was made since the last clear
    bool jumpPending = false;
    // The controls of each sample, heard lag samples later, with the input they belong to.
    struct Step
    {
        double inc = 0.0, offset = 0.0;
        float shape = 0.0f, bias = 0.0f;
        int wave = 0;
        bool restart = false, valid = false;
    };
    std::vector<Step> steps = std::vector<Step> (1); // a power of two above the largest lag
    int delayMask = 0, stepPos = 0, lag = 0;
    bool restartNext = false, restartCarried = false;
    // The Shape curve of the last shape value and bias, and the breaks of the last wave.
    Shaping shaping;
    float hardShape = -1.0f;
    int breaksWave = -1, breakCount = 0;
    double breakAt[2] {};
};
}
