#pragma once

#include <utility>

// The limiter's look-ahead, 1.5 ms in whole samples: every mode and bypass delay the signal by it,
// and the plug-in reports it to the host as its latency. Worked out by hand, one row per rate the
// tests use.
namespace testing_support
{
constexpr std::pair<double, int> lookAheadSamples[] = { { 44100.0, 66 }, { 48000.0, 72 }, { 88200.0, 132 }, { 96000.0, 144 } };

constexpr int lookAheadAt (double rate)
{
    for (const auto& [r, samples] : lookAheadSamples)
        if (r == rate)
            return samples;
    return -1;
}
}
