// The Clean quality's half-band stages against a plain direct-form FIR over the framework's taps,
// the input zero-stuffed up and every second output kept down (its input some samples late or
// not), in double precision.
#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include "processor/CleanHalfBand.h"
#include "processor/FastMath.h"

#include <algorithm>
#include <random>
#include <vector>

using tessaran::CleanHalfBand;

namespace
{
struct Design
{
    float transition, stopbandDb;
};

// Passes of odd sizes, short and across the stage's own chunks.
const int passSizes[] = { 1, 3, 17, 31, 33, 255, 511, 513, 5, 1025, 64, 2 };

std::vector<float> randomSignal (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    std::vector<float> x ((size_t) n);
    for (auto& v : x)
        v = u (rng);
    return x;
}

// y[n] = gain * sum over k of h[k] u[n - k], u zero before the start.
std::vector<double> directForm (const std::vector<float>& h, const std::vector<double>& u, double gain)
{
    std::vector<double> y (u.size(), 0.0);
    for (size_t n = 0; n < u.size(); ++n)
        for (size_t k = 0; k < h.size() && k <= n; ++k)
            y[n] += gain * h[k] * u[n - k];
    return y;
}

// The stage run in the passes above on two channels of their own signals, against the reference;
// down's input `delay` samples late.
void runAgainstDirectForm (const Design& d, bool up, int delay)
{
    auto coefficients = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (d.transition, d.stopbandDb);
    const std::vector<float> h (coefficients->getRawCoefficients(), coefficients->getRawCoefficients() + coefficients->getFilterOrder() + 1);
    const float limit = 0.75f; // up bounds its input: a quarter of the samples go past it
    CleanHalfBand stage;
    stage.design (d.transition, d.stopbandDb, 2, limit);
    stage.delayInput (delay);

    int total = 0;
    for (int n : passSizes)
        total += n;
    const int inPerOut = up ? 1 : 2, outPerIn = up ? 2 : 1;
    std::vector<float> x[2] = { randomSignal (total * inPerOut, 7u), randomSignal (total * inPerOut, 8u) };
    std::vector<float> y[2] = { std::vector<float> ((size_t) (total * outPerIn)), std::vector<float> ((size_t) (total * outPerIn)) };
    for (int done = 0, p = 0; p < (int) std::size (passSizes); done += passSizes[p++])
        for (int ch = 0; ch < 2; ++ch)
        {
            if (up)
                stage.up (ch, x[ch].data() + done, y[ch].data() + 2 * done, passSizes[p]);
            else
                stage.down (ch, x[ch].data() + 2 * done, y[ch].data() + done, passSizes[p]);
        }

    for (int ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE (ch);
        std::vector<double> u ((size_t) (up ? 0 : delay), 0.0);
        for (float v : x[ch])
        {
            u.push_back (up ? std::clamp (v, -limit, limit) : v);
            if (up)
                u.push_back (0.0);
        }
        const auto reference = directForm (h, u, up ? 2.0 : 1.0);
        int worst = 0;
        double worstError = 0.0;
        for (int i = 0; i < (int) y[ch].size(); ++i)
        {
            const double expected = reference[(size_t) (up ? i : 2 * i + 1)];
            if (std::abs (y[ch][(size_t) i] - expected) > worstError)
                worstError = std::abs (y[ch][(size_t) i] - expected), worst = i;
        }
        EXPECT_LT (worstError, 2.0e-6) << "at output " << worst << " of " << y[ch].size();
    }
    // The delay the chain's latency counts on: the centre tap's.
    EXPECT_EQ (stage.delay(), (int) (h.size() - 1) / 2);
}
}

TEST (CleanHalfBand, UpAndDownAreTheDirectFormFirOverTheFrameworksTaps)
{
    const Design designs[] = { { 0.05f, -90.0f }, { 0.27f, -100.0f } };
    const std::pair<bool, int> directions[] = { { true, 0 }, { false, 0 }, { false, 1 }, { false, 2 }, { false, 3 } };
    for (const auto& d : designs)
        for (const auto& [up, delay] : directions)
        {
            SCOPED_TRACE (testing::Message() << (up ? "up" : "down") << ", transition " << d.transition << ", input delay " << delay);
#if TESSARAN_AVX2_KERNELS
            // The widest kernels the processor has, then the four-lane ones.
            auto& wide = tessaran::fastmath::useAvx2;
            const bool saved = wide;
            for (bool w : { saved, false })
            {
                wide = w;
                SCOPED_TRACE (w ? "widest" : "four lanes");
                runAgainstDirectForm (d, up, delay);
            }
            wide = saved;
#else
            runAgainstDirectForm (d, up, delay);
#endif
        }
}
