#pragma once

#include <vector>

// One half-band stage of the Clean quality's oversampling, up (twice the rate) or down (half).
// The framework designs the filter (an equiripple half-band of the given transition and stopband);
// the stage runs it as its two polyphase branches over a history kept twice in a row, so that
// each output is one contiguous dot product of the nonzero taps (the framework's own stage moves
// its whole history every sample). Linear phase: up delays by `delay()` samples at the high rate;
// down's output i is the filter at its input 2i + 1, a delay of delay() - 1 high-rate samples.
namespace tessaran
{
class CleanHalfBand
{
public:
    void design (float normalisedTransition, float stopbandDb, int channels);
    void reset() noexcept;
    int delay() const noexcept { return centre; } // at the high rate

    // n samples in, 2n out.
    void up (int ch, const float* in, float* out, int n) noexcept;
    // 2n samples in, n out.
    void down (int ch, const float* in, float* out, int n) noexcept;

private:
    float dot (const float* window) const noexcept;

    std::vector<float> taps;  // the long branch's taps, newest sample first
    float centreTap = 0.5f;
    int centre = 0;           // (length - 1) / 2
    int branch = 0;           // taps in the long branch
    int centreLag = 0;        // low-rate samples the centre branch lags
    bool longBranchEven = true;
    struct History
    {
        std::vector<float> longSamples, centreSamples; // each twice the length
        int pos = 0, centrePos = 0;
    };
    std::vector<History> history;
};
}
