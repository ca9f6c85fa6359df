#pragma once

#include <limits>
#include <vector>

// One half-band stage of the Clean quality's oversampling, up (twice the rate) or down (half).
// The framework designs the filter (an equiripple half-band of the given transition and stopband);
// the stage runs it as its two polyphase branches, a whole pass at a time: each channel's
// low-rate history sits in a line just before the pass's new samples, so the long branch is one
// block FIR over the line (CleanKernels) and the centre branch a read a fixed distance back.
// Linear phase: up delays by `delay()` samples at the high rate; down's output i is the filter at
// its input 2i + 1, a delay of delay() - 1 high-rate samples (and of the input delay, if any).
namespace tessaran
{
class CleanHalfBand
{
public:
    // Low-rate samples the lines hold after the history: at most a pass (longer calls take
    // several), and the history moves back only once the passes have filled them.
    static constexpr int span = 1024;

    // Allocates. up() bounds its input to +-inputLimit on the way in.
    void design (float normalisedTransition, float stopbandDb, int channels,
                 float inputLimit = std::numeric_limits<float>::max());
    void reset() noexcept;
    int delay() const noexcept { return centre; } // at the high rate
    // down() sees its input this many samples late (0 to maxInputDelay; reset() clears them).
    static constexpr int maxInputDelay = 3;
    void delayInput (int samples) noexcept;

    // n samples in, 2n out.
    void up (int ch, const float* in, float* out, int n) noexcept;
    // 2n samples in, n out.
    void down (int ch, const float* in, float* out, int n) noexcept;

    // For a stage feeding this one: where up's next n input samples (n <= span) go, to be written
    // there in place (and not bounded); upWritten (ch, out, n) then runs them.
    float* inputFor (int ch, int n) noexcept;
    void upWritten (int ch, float* out, int n) noexcept;

private:
    std::vector<float> upTaps, downTaps; // the long branch's taps, oldest sample first; up's doubled
    float centreTap = 0.5f, limit = 0.0f;
    int centre = 0;           // (length - 1) / 2
    int branch = 0;           // taps in the long branch
    int centreLag = 0;        // low-rate samples the centre branch lags
    int held = 0;             // low-rate samples of history before each pass: both branches' reach
    bool longBranchEven = true;
    int inputDelay = 0;
    // Per channel: the long branch's input (up: the only one) and down's centre branch input,
    // each with `held` samples of history before pos, where the next pass goes; and the samples of
    // down's input still held back.
    struct Lines
    {
        std::vector<float> longLine, centreLine;
        int pos = 0;
        float late[maxInputDelay] {};
    };
    void makeRoom (Lines& l, int m, bool both) noexcept;
    void split (Lines& l, const float* in, int pairs) noexcept;
    std::vector<Lines> lines;
};
}
