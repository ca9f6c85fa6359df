#include "TestHelpers.h"
#include "support/LookAhead.h"

#include <cmath>

using tessaran::OutputLimiter;
using namespace testing_support;

namespace
{
constexpr float C = 0.96605f;

void setBoth (juce::AudioBuffer<float>& b, int i, float v)
{
    b.setSample (0, i, v);
    b.setSample (1, i, v);
}

std::vector<float> runLimiter (OutputLimiter& lim, const std::vector<float>& input, int mode, int block = 64)
{
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, block);
    for (size_t done = 0; done < input.size(); done += (size_t) block)
    {
        const int n = (int) std::min ((size_t) block, input.size() - done);
        buffer.setSize (2, n, false, false, true);
        for (int i = 0; i < n; ++i)
            setBoth (buffer, i, input[done + (size_t) i]);
        lim.process (buffer, 2, n, mode);
        for (int i = 0; i < n; ++i)
            out.push_back (buffer.getSample (0, i));
    }
    return out;
}

// The gain computer written as plainly as possible, sample by sample: the required gain, its
// minimum over the last L + 1 samples, instant attack and one-pole release, a box filter over the
// last W smoothed gains, and the input delayed by L.
struct LimiterModel
{
    LimiterModel (int lookAhead, int window, double releaseCoefficient)
        : L (lookAhead), W (window), release (releaseCoefficient) {}

    int L, W;
    double release;
    std::vector<float> required, smoothed, delayed;
    float s = 1.0f;

    void reset()
    {
        required.clear();
        smoothed.clear();
        delayed.clear();
        s = 1.0f;
    }

    struct Step { float smoothedGain, gain, y; };
    Step next (float x)
    {
        const float peak = std::abs (x);
        required.push_back (peak > C ? C / peak : 1.0f);
        delayed.push_back (x);
        const size_t k = required.size() - 1;
        float q = 1.0f;
        for (size_t j = k >= (size_t) L ? k - (size_t) L : 0; j <= k; ++j)
            q = std::min (q, required[j]);
        s = q < s ? q : (float) (q + (s - q) * release);
        smoothed.push_back (s);
        double sum = 0.0;
        for (int j = 0; j < W; ++j)
            sum += k >= (size_t) j ? smoothed[k - (size_t) j] : 1.0;
        return { s, (float) (sum / W), k >= (size_t) L ? delayed[k - (size_t) L] : 0.0f };
    }
};
}

TEST (OutputLimiter, LookAheadAndRingSizes)
{
    const int ringSizes[] = { 128, 128, 256, 256 }; // one per row of the look-ahead table
    for (size_t row = 0; row < std::size (lookAheadSamples); ++row)
    {
        const auto [rate, L] = lookAheadSamples[row];
        OutputLimiter lim;
        lim.prepare (rate, 2);
        EXPECT_EQ (lim.getLookAhead(), L) << rate;
        EXPECT_EQ (lim.getRingSize(), ringSizes[row]) << rate;
    }
    OutputLimiter slow; // at least one sample
    slow.prepare (100.0, 2);
    EXPECT_EQ (slow.getLookAhead(), 1);
    EXPECT_EQ (slow.getRingSize(), 4);
}

TEST (OutputLimiter, UnpreparedPassesThrough)
{
    OutputLimiter lim;
    const auto out = runLimiter (lim, { 0.1f, 2.0f, -3.0f }, 1);
    EXPECT_EQ (out, (std::vector<float> { 0.1f, 2.0f, -3.0f }));
}

TEST (OutputLimiter, TransparentRampsToTheCeilingAcrossTheLookAhead)
{
    OutputLimiter lim;
    lim.prepare (48000.0, 2);
    const int L = 72, t0 = 500;
    std::vector<float> input (2000, 0.5f);
    input[(size_t) t0] = 1.0f;
    const auto out = runLimiter (lim, input, OutputLimiter::transparent, 37);

    for (int t = L; t < t0; ++t)
        ASSERT_FLOAT_EQ (out[(size_t) t], 0.5f) << t;
    // While the peak is in the delay line the applied gain is the average of L + 1 smoothed gains,
    // (t - t0 + 1) of which are C.
    for (int t = t0; t < t0 + L; ++t)
    {
        const double G = ((t - t0 + 1) * (double) C + (L - (t - t0))) / (L + 1);
        ASSERT_NEAR (out[(size_t) t], 0.5 * G, 1.0e-6) << t;
    }
    EXPECT_NEAR (out[(size_t) (t0 + L)], C, 1.0e-6f);
    for (float v : out)
        ASSERT_LE (std::abs (v), C);
    // Recovery with the 150 ms release: slower than the attack, monotonic upwards.
    EXPECT_LT (out[(size_t) (t0 + L + 1)], 0.5f);
    for (int t = t0 + L + 2; t < 2000; ++t)
        ASSERT_GE (out[(size_t) t], out[(size_t) (t - 1)] - 1.0e-7f);
}

TEST (OutputLimiter, PunchReachesTheCeilingWithinAQuarterOfTheLookAhead)
{
    OutputLimiter lim;
    lim.prepare (48000.0, 2);
    const int L = 72, W = L / 4 + 1, t0 = 400;
    std::vector<float> input (1000, 0.5f);
    input[(size_t) t0] = 1.0f;
    const auto out = runLimiter (lim, input, OutputLimiter::punch);
    for (int t = t0; t < t0 + W - 1; ++t)
    {
        const double G = ((t - t0 + 1) * (double) C + (W - (t - t0 + 1))) / W;
        ASSERT_NEAR (out[(size_t) t], 0.5 * G, 1.0e-6) << t;
    }
    for (int t = t0 + W - 1; t < t0 + L; ++t) // the last L - floor(L/4) samples before the peak
        ASSERT_NEAR (out[(size_t) t], 0.5f * C, 1.0e-6f) << t;
    EXPECT_NEAR (out[(size_t) (t0 + L)], C, 1.0e-6f);
}

TEST (OutputLimiter, ClippingModes)
{
    struct Case { int mode; float in, expected; };
    const Case cases[] = {
        { OutputLimiter::off, 1.7f, 1.7f },
        { OutputLimiter::hardClip, 1.2f, C }, { OutputLimiter::hardClip, -2.0f, -C }, { OutputLimiter::hardClip, 0.9f, 0.9f },
        { OutputLimiter::softClip, 0.5f, 0.5f }, { OutputLimiter::softClip, 1.0f, 0.88726f }, { OutputLimiter::softClip, -1.0f, -0.88726f },
        { OutputLimiter::saturate, 1.0f, 0.74962f }, { 9, 1.0f, 0.74962f }, { -4, 1.7f, 1.7f },
    };
    for (const auto& c : cases)
    {
        OutputLimiter lim;
        lim.prepare (44100.0, 2);
        const auto out = runLimiter (lim, std::vector<float> (200, c.in), c.mode);
        EXPECT_NEAR (out[150], c.expected, 2.0e-5f) << c.mode << " " << c.in;
    }

    OutputLimiter lim;
    lim.prepare (44100.0, 2);
    const auto out = runLimiter (lim, std::vector<float> (200, 2.0f), OutputLimiter::softClip);
    EXPECT_LT (out[150], C);
}

// A peak on one channel alone, after a quiet stretch (where the gain has settled at 1 and the
// limiter takes its shortcut), is caught on that channel and lowers the other one with it.
TEST (OutputLimiter, APeakOnEitherChannelAloneIsCaught)
{
    for (const int mode : { (int) OutputLimiter::transparent, (int) OutputLimiter::punch, (int) OutputLimiter::hardClip })
        for (const int loud : { 0, 1 })
        {
            OutputLimiter lim;
            lim.prepare (48000.0, 2);
            const int L = 72, t0 = 5000;
            const float quiet[2] = { 0.3f, -0.2f };
            std::vector<float> out[2];
            juce::AudioBuffer<float> buffer (2, 100);
            for (int start = 0; start < 6000; start += 100)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 100; ++i)
                        buffer.setSample (ch, i, start + i == t0 && ch == loud ? -2.0f : quiet[ch]);
                lim.process (buffer, 2, 100, mode);
                for (int ch = 0; ch < 2; ++ch)
                    out[ch].insert (out[ch].end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + 100);
            }
            const auto& peak = out[loud];
            EXPECT_NEAR (peak[(size_t) (t0 + L)], -C, 1.0e-6f) << "mode " << mode << ", channel " << loud;
            for (float v : peak)
                ASSERT_LE (std::abs (v), C + 1.0e-7f) << "mode " << mode << ", channel " << loud;
            const int other = 1 - loud;
            if (mode != OutputLimiter::hardClip)
                EXPECT_LT (std::abs (out[other][(size_t) (t0 + L)]), std::abs (quiet[other]) * 0.6f) << "mode " << mode; // linked: about half
        }
}

TEST (OutputLimiter, ModeChangesKeepTheDelayContinuous)
{
    OutputLimiter lim;
    lim.prepare (48000.0, 2);
    const int modes[] = { 0, 1, 2, 3, 4, 2, 1, 0, 1 };
    std::vector<float> all;
    juce::AudioBuffer<float> buffer (2, 100);
    int n = 0;
    for (int mode : modes)
    {
        for (int i = 0; i < 100; ++i, ++n)
            setBoth (buffer, i, 0.5f * (float) std::sin (0.01 * n));
        lim.process (buffer, 2, 100, mode);
        for (int i = 0; i < 100; ++i)
            all.push_back (buffer.getSample (0, i));
    }
    for (int t = 72; t < n; ++t)
        ASSERT_EQ (all[(size_t) t], 0.5f * (float) std::sin (0.01 * (t - 72))) << t;
}

// Long quiet stretches (where the gain settles at exactly 1) between loud bursts, in uneven blocks,
// against a brute-force model: sliding minimum and box average recomputed from scratch each sample.
TEST (OutputLimiter, MatchesABruteForceModelAcrossQuietAndLoudStretches)
{
    const double rate = 48000.0;
    const int L = 72;
    juce::Random rng (7);
    std::vector<float> input;
    for (int stretch = 0; stretch < 7; ++stretch)
    {
        const bool loud = stretch % 2 == 1;
        const int length = loud ? 2000 : 150000; // quiet long enough for the gain to settle
        for (int i = 0; i < length; ++i)
            input.push_back ((rng.nextFloat() - 0.5f) * (loud ? 3.0f : 1.0f));
    }

    for (const int mode : { 0, 1, 2, 3, 4, 5 })
    {
        const int W = mode == 2 ? L / 4 + 1 : L + 1;
        LimiterModel model { L, W, std::exp (-1.0 / (rate * (mode == 2 ? 0.04 : 0.15))) };
        std::vector<float> expected;
        for (size_t n = 0; n < input.size(); ++n)
        {
            const auto [smoothedGain, G, y] = model.next (input[n]);
            const float soft = std::abs (y) > 0.6f * C ? std::copysign (0.6f * C + 0.4f * C * std::tanh ((std::abs (y) - 0.6f * C) / (0.4f * C)), y) : y;
            const float outputs[] = { y, std::clamp (y * G, -C, C), std::clamp (y * G, -C, C), soft, std::clamp (y, -C, C), C * std::tanh (y / C) };
            expected.push_back (outputs[mode]);
        }

        OutputLimiter lim;
        lim.prepare (rate, 2);
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (2, 1000);
        for (size_t done = 0, b = 0; done < input.size(); ++b)
        {
            const int n = (int) std::min ((size_t) (b % 2 == 0 ? 997 : 37), input.size() - done);
            for (int i = 0; i < n; ++i)
                setBoth (buffer, i, input[done + (size_t) i]);
            lim.process (buffer, 2, n, mode);
            for (int i = 0; i < n; ++i)
                out.push_back (buffer.getSample (1, i));
            done += (size_t) n;
        }

        int worst = -1;
        float worstError = 0.0f;
        for (size_t n = 0; n < input.size(); ++n)
            if (std::abs (out[n] - expected[n]) > worstError)
            {
                worstError = std::abs (out[n] - expected[n]);
                worst = (int) n;
            }
        EXPECT_LT (worstError, 1.0e-6f) << "mode " << mode << " at sample " << worst;
        EXPECT_GT (lim.getSmoothedGain(), 0.999f) << "mode " << mode; // released by the end
    }
}

// The gain computer's state sample by sample against a plain model (sliding minimum of the
// required gains over L + 1 samples, instant attack, one-pole release, a box filter of W), in the
// two places where the settled shortcut meets values it must not reuse: a reset while limiting
// hard (the old gains must not come back), and a slight overshoot whose gain lies just below where
// the release comes to rest, followed by a smaller one. The smoothed gain must be the model's
// exactly; the output within float rounding of the box filter's sum. Both limiting modes (their
// windows and releases differ), at rates where the look-ahead is 1 or 2 samples, where the ring
// is only 2 longer than the look-ahead (20 kHz: 30 in 32), and at 48 and 192 kHz.
TEST (OutputLimiter, SettledShortcutAgreesWithTheModelAroundResetsAndSlightOvershoots)
{
    struct Rate { double rate; int lookAhead; }; // 1.5 ms in whole samples, ties to even, at least 1
    for (const auto [rate, L] : { Rate { 48000.0, 72 }, Rate { 20000.0, 30 }, Rate { 1000.0, 2 }, Rate { 500.0, 1 }, Rate { 192000.0, 288 } })
        for (const int mode : { (int) OutputLimiter::punch, (int) OutputLimiter::transparent })
        {
            const int W = mode == OutputLimiter::punch ? L / 4 + 1 : L + 1;
            const double release = std::exp (-1.0 / (rate * (mode == OutputLimiter::punch ? 0.04 : 0.15)));
            struct Scenario { const char* name; std::vector<float> input; int resetAt; };
            std::vector<Scenario> scenarios;
            {
                std::vector<float> x (900, 0.1f);
                std::fill (x.begin(), x.begin() + 500, 3.0f);
                x[500 + 70] = 1.0f;
                scenarios.push_back ({ "reset while limiting", x, 500 });
            }
            {
                std::vector<float> x (2000, 0.1f);
                x[731] = C / (1.0f - 961.0f * 5.9604645e-8f); // its gain rests one step above itself
                x[876] = std::nextafter (C, 2.0f);
                x[1200] = C;                              // at the ceiling: not over it
                x[1231] = -0.0f;
                x[1500] = -std::nextafter (C, 2.0f);      // the last sample of a 32-sample check
                scenarios.push_back ({ "slight overshoots", x, -1 });
            }

            for (const auto& sc : scenarios)
            {
                std::vector<float> expectedGain, expectedOut;
                LimiterModel model { L, W, release };
                for (size_t n = 0; n < sc.input.size(); ++n)
                {
                    if ((int) n == sc.resetAt)
                        model.reset();
                    const auto [smoothedGain, G, y] = model.next (sc.input[n]);
                    expectedGain.push_back (smoothedGain);
                    expectedOut.push_back (std::clamp (y * G, -C, C));
                }

                for (const int block : { 1, 37, 1000 })
                {
                    OutputLimiter lim;
                    lim.prepare (rate, 2);
                    ASSERT_EQ (lim.getLookAhead(), L);
                    juce::AudioBuffer<float> buffer (2, block);
                    for (size_t done = 0; done < sc.input.size();)
                    {
                        size_t n = std::min ((size_t) block, sc.input.size() - done);
                        if (sc.resetAt > (int) done && (size_t) sc.resetAt < done + n)
                            n = (size_t) sc.resetAt - done; // blocks end at the reset
                        if ((int) done == sc.resetAt)
                            lim.reset();
                        for (size_t i = 0; i < n; ++i)
                            setBoth (buffer, (int) i, sc.input[done + i]);
                        lim.process (buffer, 2, (int) n, mode);
                        for (size_t i = 0; i < n; ++i)
                            ASSERT_NEAR (buffer.getSample (0, (int) i), expectedOut[done + i], 1.0e-6f)
                                << sc.name << " at " << rate << " Hz, mode " << mode << ", blocks of " << block << ", sample " << done + i;
                        done += n;
                        ASSERT_EQ (lim.getSmoothedGain(), expectedGain[done - 1])
                            << sc.name << " at " << rate << " Hz, mode " << mode << ", blocks of " << block << ", after sample " << done - 1;
                    }
                }
            }
        }
}
