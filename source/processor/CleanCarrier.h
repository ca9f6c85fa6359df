#pragma once

#include <cstdint>

#include "CleanBlep.h"

// The Clean quality's carrier for one channel of one stage: the same shapes, positions and Shape
// curve as the specified carrier, sampled at four times the host rate, with every jump and bend of
// the shape (cycle starts, the square's edges, the triangle's corners, the random steps, a phase
// or wave change between control blocks, a reset) replaced by its band-limited form. The output
// comes blep::halfLength oversampled samples late.
namespace tessaran
{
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
    void setLag (int newLag) noexcept { lag = newLag < 0 ? 0 : (newLag < delaySize ? newLag : delaySize - 1); }

    // One oversampled sample: the position advances by inc cycles after it is sampled; shape is the
    // Shape control in [0, 1] (the hardening curve).
    float next (double inc, float shape, int channel, uint32_t salt) noexcept;

    double getPhase() const noexcept { return phase; }
    int64_t getCycles() const noexcept { return cycles; }

    // The shape at a position, with the hardening; the slope per cycle too (for the bends).
    static float value (int wave, double position, float shape, int channel, uint32_t salt) noexcept;
    static float slope (int wave, double position, float shape, int channel, uint32_t salt) noexcept;

private:
    blep::Accumulator corrections;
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
        float shape = 0.0f;
        int wave = 0;
        bool restart = false, valid = false;
    };
    static constexpr int delaySize = 1024; // above any lag
    Step steps[delaySize] {};
    int stepPos = 0, lag = 0;
    bool restartNext = false;
    // The Shape curve of the last shape value, and the breaks of the last wave.
    float hardShape = -1.0f, hardK = 1.0f, hardInverse = 1.0f;
    bool hardActive = false;
    int breaksWave = -1, breakCount = 0;
    double breakAt[2] {};
};
}
