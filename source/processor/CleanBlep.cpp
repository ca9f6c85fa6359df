#include "CleanBlep.h"
#include "CleanWide.h"

#include <algorithm>

#include <cmath>
#include <vector>

namespace tessaran::blep
{
namespace
{
// Zeroth-order modified Bessel function, for the Kaiser window.
double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 60; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < 1e-18 * sum)
            break;
    }
    return sum;
}

Tables build()
{
    // Kaiser-windowed sinc, cut off at half the oversampled rate (twice the host rate): flat to
    // well above the host rate, more than 100 dB down from three times the host rate on, where
    // content would fold back into the host's band.
    constexpr double cutoff = 0.5, beta = 10.0;
    constexpr int fine = phases * 8; // integration steps per sample
    const int points = length * fine;
    std::vector<double> kernel ((size_t) points + 1);
    const double i0Beta = besselI0 (beta);
    double total = 0.0;
    for (int i = 0; i <= points; ++i)
    {
        const double t = -halfLength + (double) i / fine;
        const double x = 2.0 * cutoff * t;
        const double sinc = std::abs (x) < 1e-12 ? 1.0 : std::sin (M_PI * x) / (M_PI * x);
        const double r = t / halfLength;
        const double window = besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / i0Beta;
        kernel[(size_t) i] = sinc * window;
        total += kernel[(size_t) i];
    }
    // Integrate (trapezoid) into the band-limited step, subtract the naive step, and integrate
    // that residual again for the ramp.
    Tables t;
    // The tables hold the filtered step and ramp themselves, both smooth; the naive step and ramp
    // are taken off at lookup (interpolating across the step's jump would smear it).
    double stepSum = 0.0, rampSum = 0.0, previousResidual = 0.0;
    const double dt = 1.0 / fine;
    const double scale = 1.0 / (total * dt);
    for (int i = 0; i <= points; ++i)
    {
        const double k = kernel[(size_t) i] * scale;
        const double previousK = i > 0 ? kernel[(size_t) i - 1] * scale : 0.0;
        stepSum += 0.5 * (k + previousK) * dt;
        if (i > 0)
            rampSum += 0.5 * (stepSum + previousResidual) * dt;
        previousResidual = stepSum;
        if (i % 8 == 0)
        {
            t.step[(std::size_t) (i / 8)] = (float) stepSum;
            t.ramp[(std::size_t) (i / 8)] = (float) rampSum;
        }
    }
    // The filtered step ends at 1 and the filtered ramp at tau (the kernel is symmetric): past
    // the table both equal the naive forms, and their residuals vanish.
    t.step[(std::size_t) length * phases] = t.step[(std::size_t) length * phases + 1] = 1.0f;
    t.ramp[(std::size_t) length * phases] = (float) halfLength;
    t.ramp[(std::size_t) length * phases + 1] = (float) (halfLength + 1.0 / phases);
    for (int p = 0; p <= phases; ++p)
        for (int j = 0; j < length; ++j)
        {
            t.stepByPosition[(std::size_t) p][(std::size_t) j] = t.step[(std::size_t) (p + j * phases)];
            t.rampByPosition[(std::size_t) p][(std::size_t) j] = t.ramp[(std::size_t) (p + j * phases)];
        }
    return t;
}
}

const Tables& tables()
{
    static const Tables t = build();
    return t;
}

TESSARAN_WIDE_CLONES void addEvent (float* out, float step, float bend, double t0) noexcept
{
    const auto& t = tables();
    // out[j] is the time j - halfLength from the sample: tau = j - halfLength - t0.
    const double first = (double) -t0 * phases; // table position of tau = -halfLength - t0, j = 0
    const int base = std::clamp ((int) first, 0, phases - 1);
    const float frac = (float) (first - base);
    const float* s0 = t.stepByPosition[(std::size_t) base].data();
    const float* s1 = t.stepByPosition[(std::size_t) base + 1].data();
    const float after = (float) -t0; // tau at j = halfLength
    if (bend == 0.0f) // a jump alone (the flat shapes' edges, most changes of settings)
    {
        for (int j = 0; j < length; ++j)
        {
            const float s = s0[j] + (s1[j] - s0[j]) * frac - (j >= halfLength ? 1.0f : 0.0f);
            out[j] += step * s;
        }
        return;
    }
    const float* r0 = t.rampByPosition[(std::size_t) base].data();
    const float* r1 = t.rampByPosition[(std::size_t) base + 1].data();
    for (int j = 0; j < length; ++j)
    {
        const bool past = j >= halfLength; // tau >= 0: the naive step has happened
        const float tau = (float) (j - halfLength) + after;
        const float s = s0[j] + (s1[j] - s0[j]) * frac - (past ? 1.0f : 0.0f);
        const float r = r0[j] + (r1[j] - r0[j]) * frac - (past ? tau : 0.0f);
        out[j] += step * s + bend * r;
    }
}
}
