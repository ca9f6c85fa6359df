#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessaran
{
// Per-sample glide towards a target that is set once per control block. A new target restarts
// the ramp from the current value, so under continuous modulation the value chases its target.
template <bool Multiplicative>
class ValueSmoother
{
public:
    void reset (float value, int rampLengthSamples) noexcept
    {
        current = target = value;
        remaining = 0;
        step = Multiplicative ? 1.0f : 0.0f;
        rampLength = rampLengthSamples > 0 ? rampLengthSamples : 0;
    }

    void setTarget (float newTarget) noexcept
    {
        if (equalTargets (newTarget, target))
            return;

        if (rampLength == 0)
        {
            current = target = newTarget;
            remaining = 0;
            return;
        }

        target = newTarget;
        remaining = rampLength;
        if constexpr (Multiplicative)
            step = std::exp ((std::log (std::abs (target)) - std::log (std::abs (current))) / (float) rampLength);
        else
            step = (target - current) / (float) rampLength;
    }

    float next() noexcept
    {
        if (remaining <= 0)
            return target;

        current = --remaining == 0 ? target : stepped (current, step);
        return current;
    }

    // next() n times into out, with the state in locals (out could otherwise alias it).
    void fill (float* out, int n) noexcept
    {
        float c = current;
        int r = remaining;
        const float t = target, s = step;
        for (int i = 0; i < n; ++i)
        {
            if (r <= 0)
            {
                out[i] = t;
                continue;
            }
            c = --r == 0 ? t : stepped (c, s);
            out[i] = c;
        }
        current = c;
        remaining = r;
    }

    // For stepping several smoothers in one loop (fillSmoothedTogether): true when the next n
    // values all lie on the ramp, short of its end, so that each is stepped (value, step) of the
    // one before, as next() would give them; advanceRamp() then stores where the ramp got to.
    bool rampsPast (int n) const noexcept { return remaining > n; }
    float rampValue() const noexcept { return current; }
    float rampStep() const noexcept { return step; }
    static float stepped (float value, float rampStep) noexcept
    {
        if constexpr (Multiplicative)
            return value * rampStep;
        else
            return value + rampStep;
    }
    void advanceRamp (float value, int n) noexcept
    {
        current = value;
        remaining -= n;
    }

    float getCurrent() const noexcept { return remaining > 0 ? current : target; }
    float getTarget() const noexcept { return target; }
    int getRemaining() const noexcept { return remaining; }
    int getRampLength() const noexcept { return rampLength; }

private:
    static bool equalTargets (float a, float b) noexcept
    {
        const float diff = std::abs (a - b);
        if (diff < std::numeric_limits<float>::min())
            return true;
        return diff <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
    }

    float current = 0.0f, target = 0.0f, step = 0.0f;
    int remaining = 0, rampLength = 0;
};

using LinearSmoother = ValueSmoother<false>;
using MultiplicativeSmoother = ValueSmoother<true>;
}
