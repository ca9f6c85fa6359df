#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "FastMath.h"

#include "CleanBlep.h"
#include "CleanMath.h"

// The Clean quality's carrier for one channel of one stage: the same shapes, positions and Shape
// curve as the specified carrier, made at eight times the host rate and filtered down to four
// (the Shape curve's steep stretches have harmonics far up), with every jump and bend of
// the shape (cycle starts, the square's edges, the triangle's corners, the random steps, a phase
// or wave change between control blocks, a reset) replaced by its band-limited form. The output
// comes blep::halfLength oversampled samples late.
namespace tessaran
{
// The Shape control's curve, tanh (k v) / tanh (k) with k = 1 + 7 shape, and its slope (the tanh
// the carriers' samples take, so that a jump's size is theirs to the last bit).
struct Hardening
{
    bool active = false;
    float k = 1.0f, inverseDenominator = 1.0f;

    explicit Hardening (float shape) noexcept
    {
        const float s = std::clamp (shape, 0.0f, 1.0f);
        active = s > 0.0001f;
        k = 1.0f + 7.0f * s;
        inverseDenominator = 1.0f / std::max (cleanTanh (k), 0.001f);
    }
    float apply (float v) const noexcept { return active ? cleanTanh (k * v) * inverseDenominator : v; }
    float slope (float v) const noexcept
    {
        if (! active)
            return 1.0f;
        const float t = cleanTanh (k * v);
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

// Oversampling of the Clean stages over the host rate.
constexpr int cleanFactor = 4;

// A host sample's controls for one carrier, each held for its cleanFactor oversampled samples.
struct CarrierControls
{
    const double* inc = nullptr;     // cycles per oversampled sample, per host sample
    const float* shape = nullptr;    // the Shape control, [0, 1]
    const float* inverse = nullptr;  // 1 / max (tanh (1 + 7 shape), 0.001): the curve's scale
    const float* bias = nullptr;     // the amplitude stage's bias, when the carrier is biased
};

class CleanCarrier
{
public:
    // Host samples render() takes at a time.
    static constexpr int maxHostChunk = 16;
    static constexpr int maxChunk = maxHostChunk * cleanFactor; // oversampled samples

    // lag: oversampled samples between the carrier's steps and the moment the stage's input they
    // meet entered the oversampler (its filters and the stages before delay the input).
    void clear (int lag) noexcept;   // position and corrections; the carrier waits lag samples at 0
    void restart (int lag) noexcept; // position to 0 once lag samples have passed (the jump is smoothed)

    // A control block's settings: wave index and the channel's phase offset in cycles. A change
    // from the last settings heard is a jump at the sample that hears the new ones.
    void setBlock (int wave, double offset) noexcept;
    // Room for the controls of `maxLag` samples and a chunk (allocates; before playing).
    void allocate (int maxLag);
    // A shorter lag skips the controls in between: a reset among them is kept for the next sample
    // (a longer one reads some again; a reset is taken only once).
    void setLag (int newLag) noexcept;
    void setBiased (bool b) noexcept { biased = b; }

    // hostCount (at most maxHostChunk) host samples' controls in, as many times cleanFactor
    // oversampled samples of the carrier out, each heard lag samples after its controls.
    void render (const CarrierControls& controls, int hostCount, int channel, uint32_t salt, float* out) noexcept;

    // Whether this carrier is where `leader` is, in every respect but its queue, and its queue
    // holds what the leader's does wherever both are yet to hear (the caller knows that: it wrote
    // them alike). Then follow() takes this call's controls as render() would and, instead of
    // making the same samples again, the leader's new state (its output is the leader's).
    bool inStepWith (const CleanCarrier& leader) const noexcept;
    void follow (const CleanCarrier& leader, const CarrierControls& controls, int hostCount) noexcept;

    // The shape at a position, shaped; the slope per cycle too (for the bends).
    static float value (int wave, double position, const Shaping& shaping, int channel, uint32_t salt) noexcept;
    static float slope (int wave, double position, const Shaping& shaping, int channel, uint32_t salt) noexcept;

    // The decimator's taps. Its middle (9) and the corrections' delay (8) make 8.5 samples at four
    // times the rate from the newer of each pair, itself half a sample late: blep::halfLength.
    static constexpr int fineLength = 19;
    // Built on first use: called in preparation, so that the audio thread never builds it.
    static const std::array<float, fineLength>& decimator() noexcept;

private:
    // This call's controls into the queue; returns the fine samples they make.
    int writeControls (const CarrierControls& controls, int hostCount) noexcept;
    // A run of fine samples from j (of this call) heard with the same wave and offset and no reset.
    void renderRun (int j, int count, int channel, uint32_t salt) noexcept;
    Shaping shapingOf (int j) const noexcept;
    void addBreakEvents (int wave, double position, double inc, const Shaping& shaping, int at, int channel, uint32_t salt) noexcept;
    double nextBreakAfter (double position) const noexcept;
    // Fine samples from this call's sample j to the end of its host sample's entries (each call
    // writes whole host samples from an entry at `keep` plus a multiple of their count).
    int hostStretch (int j) const noexcept
    {
        constexpr int perHost = 2 * cleanFactor;
        return perHost - ((heardStart + j - keep) % perHost + perHost) % perHost;
    }

    // The fine (twice the oversampled rate) samples: history for the decimator, then this call's
    // output with the corrections reaching blep::length samples past it.
    static constexpr int history = fineLength - 1;
    static constexpr int fineChunk = 2 * maxChunk;
    float fine[history + fineChunk + blep::length] {};

    double phase = 0.0;
    int64_t cycles = 0;
    int wave = 0, blockWave = 0;
    double blockOffset = 0.0, offset = 0.0;
    double lastPosition = 0.0, lastInc = 0.0;
    int lastWave = 0;
    bool started = false;   // some sample was made since the last clear
    bool jumpPending = false;
    bool biased = false;
    double nextBreak = 0.0; // the first of the wave's breaks past lastPosition
    int breakCount = 0;
    double breakAt[2] {};

    // The controls of each fine sample, heard lag fine samples later: a queue that keeps the
    // last `keep` entries behind the writing position. The Shape curve as its k (1 where it is
    // off) and scale.
    static constexpr int queueChunks = 16;
    std::vector<double> qInc;
    std::vector<float> qK, qScale, qBias;
    std::vector<unsigned char> qRestart;
    // Each entry's settings serial, 0 before the first: a change of settings or a reset starts
    // a new one (wrapping past 0).
    std::vector<unsigned> qSerial;
    std::vector<int> serialWave;       // the wave and offset of each serial, by its low bits
    std::vector<double> serialOffset;
    unsigned serialNow = 0;
    int writtenWave = 0;
    double writtenOffset = 0.0;
    int keep = 0, writePos = 0, lag = 0;
    bool restartNext = false, restartCarried = false;
    // The controls heard in this call, in order (in the queue).
    int heardStart = 0;
    const double* heardInc = nullptr;
    const float* heardK = nullptr;
    const float* heardScale = nullptr;
    const float* heardBias = nullptr;
};
}
