#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

#include "processor/CarrierGenerator.h"
#include "processor/FastMath.h"
#include "processor/LoopTanh.h"
#include "processor/StageCommon.h"
#include "processor/ValueSmoother.h"
#include "processor/WaveformBank.h"

using namespace tessaran;

TEST (WaveformBank, CarrierShapesAtChosenPhases)
{
    const double pi = 3.141592653589793;
    struct Case { int shape; float f; double expected; };
    const Case cases[] = {
        { 0, 0.0f, 0.0 }, { 0, 0.25f, 1.0 }, { 0, 0.75f, -1.0 }, { 0, 0.1f, std::sin (0.2 * pi) },
        { 1, 0.0f, -1.0 }, { 1, 0.25f, 0.0 }, { 1, 0.5f, 1.0 }, { 1, 0.875f, -0.5 },
        { 2, 0.0f, -1.0 }, { 2, 0.75f, 0.5 },
        { 3, 0.0f, 1.0 }, { 3, 0.49999f, 1.0 }, { 3, 0.5f, -1.0 }, { 3, 0.99f, -1.0 },
        { 4, 0.0f, 1.0 }, { 4, 0.25f, 0.5 },
        { 5, 0.0f, 1.0 }, { 5, 0.24999f, 1.0 }, { 5, 0.25f, -1.0 }, { 5, 0.6f, -1.0 },
        { 6, 0.25f, 1.0 }, { 6, 0.5f, -1.0 }, { 6, 0.6f, -1.0 }, { 6, 0.99f, -1.0 }, { 6, 1.0f / 12.0f, 0.0 },
        { 7, 0.0f, -1.0 }, { 7, 0.25f, 1.0 }, { 7, 0.75f, 1.0 }, { 7, 1.0f / 12.0f, 0.0 },
        { 8, 0.0f, -1.0 }, { 8, 0.5f, -std::tanh (1.0) }, { 8, 0.99999994f, 1.0 },
        { -3, 0.25f, 1.0 }, // below the list: sine
    };
    for (const auto& c : cases)
        EXPECT_NEAR (carrierValue (c.shape, c.f, 0, 0, ringSalt), c.expected, 2.0e-6) << "shape " << c.shape << " f " << c.f;
}

TEST (WaveformBank, CycleNoiseMatchesTheHashOfItsArguments)
{
    // Values computed outside the code from the SplitMix64 definition.
    EXPECT_NEAR (cycleNoise (0, 0, ringSalt), -0.502323985f, 1.0e-7f);
    EXPECT_NEAR (cycleNoise (0, 1, ringSalt), 0.243483141f, 1.0e-7f);
    EXPECT_NEAR (cycleNoise (-1, 0, ringSalt), 0.799220562f, 1.0e-7f);
    EXPECT_NEAR (cycleNoise (0, 0, amplitudeSalt), -0.465399474f, 1.0e-7f);

    for (int64_t k = -50; k < 50; ++k)
    {
        const float v = cycleNoise (k, 0, ringSalt);
        EXPECT_GE (v, -1.0f);
        EXPECT_LE (v, 1.0f);
        EXPECT_NE (v, cycleNoise (k, 0, amplitudeSalt));
        EXPECT_NE (v, cycleNoise (k, 1, ringSalt));
    }
}

namespace
{
// SplitMix64's output mixing run backwards, so that a test can choose the hash and find the cycle
// index that gives it: each xor-shift and each product by an odd constant can be undone.
uint64_t inverseOfOdd (uint64_t a)
{
    uint64_t x = a; // right in the lowest 3 bits; each Newton step doubles that
    for (int i = 0; i < 5; ++i)
        x *= 2 - a * x;
    return x;
}

uint64_t undoShift (uint64_t z, int s)
{
    uint64_t x = z;
    for (int i = 0; i < 64 / s + 1; ++i)
        x = z ^ (x >> s);
    return x;
}

int64_t cycleGiving (uint64_t hash, int channel, uint32_t salt)
{
    uint64_t z = undoShift (hash, 31);
    z *= inverseOfOdd (0x94D049BB133111EBull);
    z = undoShift (z, 27);
    z *= inverseOfOdd (0xBF58476D1CE4E5B9ull);
    z = undoShift (z, 30);
    return (int64_t) (z ^ ((uint64_t) (channel + 1) * 0x9E3779B97F4A7C15ull) ^ ((uint64_t) salt << 32));
}
}

// Every one of the 2^24 levels, reached through a cycle index chosen for it: the value is the
// level scaled by the exact division, on both channels and with both salts.
TEST (WaveformBank, CycleNoiseCoversItsLevelsExactly)
{
    for (uint32_t level = 0; level < (1u << 24); ++level)
    {
        const int channel = (int) (level & 1);
        const uint32_t salt = (level & 2) != 0 ? ringSalt : amplitudeSalt;
        const uint64_t hash = level | ((uint64_t) (level * 2654435761u) << 24); // the bits above 24 vary too
        const float expected = (float) (2.0 * (double) level / 16777215.0 - 1.0);
        ASSERT_EQ (cycleNoise (cycleGiving (hash, channel, salt), channel, salt), expected) << level;
    }
}

// The stages' chunk generator against the single-value shapes, sample by sample, for every
// shape at slow, fast and the fastest allowed increments (cycle changes rare, frequent, nearly
// every sample): its cached noise values and array forms must give exactly carrierValue.
TEST (WaveformBank, ChunkGeneratorMatchesTheSingleValueShapes)
{
    // Start positions: an ordinary one; negative positions through a negative offset; one that
    // passes 1e15 cycles within the rounds, and one far beyond, where whole cycles are found by
    // conversion instead of rounding.
    struct Start { int64_t cycles; double offset; };
    for (const auto start : { Start { 1234567, 0.3 }, Start { 0, -0.8 }, Start { 999999999999990, 0.3 },
                              Start { ((int64_t) 1 << 52) + 1, 0.3 } })
    for (int wave = 0; wave <= 10; ++wave)
        for (const double increment : { 0.0007, 0.13, 0.45 })
        {
            CarrierPosition position;
            position.phase[1] = 0.75;
            position.cycles[1] = start.cycles;
            double inc[64];
            for (int i = 0; i < 64; ++i)
                inc[i] = increment * (1.0 - 0.004 * i); // gliding
            for (int round = 0; round < 3; ++round)
            {
                const CarrierPosition before = position;
                float out[64];
                generateCarrier (wave, position, 1, start.offset, inc, 61, ringSalt, out);

                double phase = before.phase[1];
                int64_t cycles = before.cycles[1];
                for (int i = 0; i < 61; ++i)
                {
                    const double p = (double) cycles + phase + start.offset;
                    const double whole = std::floor (p);
                    const float expected = carrierValue (wave, (float) (p - whole), (int64_t) whole, 1, ringSalt);
                    ASSERT_EQ (out[i], expected) << wave << " " << increment << " " << round << " " << i;
                    phase += inc[i];
                    if (phase >= 1.0)
                    {
                        cycles += (int64_t) std::floor (phase);
                        phase -= std::floor (phase);
                    }
                }
                EXPECT_EQ (position.cycles[1], cycles);
                EXPECT_EQ (position.phase[1], phase);
            }
        }
}

TEST (WaveformBank, RandomCarriersHoldAndGlideBetweenCycleValues)
{
    const float a = cycleNoise (7, 1, amplitudeSalt), b = cycleNoise (8, 1, amplitudeSalt);
    EXPECT_EQ (carrierValue (9, 0.0f, 7, 1, amplitudeSalt), a);
    EXPECT_EQ (carrierValue (9, 0.9f, 7, 1, amplitudeSalt), a);
    EXPECT_FLOAT_EQ (carrierValue (10, 0.0f, 7, 1, amplitudeSalt), a);
    EXPECT_NEAR (carrierValue (10, 0.5f, 7, 1, amplitudeSalt), (a + b) / 2.0f, 1.0e-6f);
    EXPECT_NEAR (carrierValue (10, 0.999999f, 7, 1, amplitudeSalt), b, 1.0e-5f);
    EXPECT_FLOAT_EQ (carrierValue (10, 0.0f, 8, 1, amplitudeSalt), b); // continuous across the boundary
    EXPECT_EQ (carrierValue (11, 0.3f, 7, 1, amplitudeSalt), carrierValue (10, 0.3f, 7, 1, amplitudeSalt));
}

// The Shape curve as the stages apply it over a chunk, with a constant and a gliding Shape.
TEST (WaveformBank, HardenShape)
{
    // Both channels at once, the second carrying the negated value: the curve is odd.
    auto hardenShape = [] (float value, float shape)
    {
        float constant[2][stageChunk] = { { value }, { -value } }, gliding[2][stageChunk] = { { value }, { -value } };
        hardenCarriers (constant, 2, &shape, true, 1);
        hardenCarriers (gliding, 2, &shape, false, 1);
        EXPECT_EQ (constant[0][0], gliding[0][0]) << value << " " << shape;
        EXPECT_EQ (constant[1][0], -constant[0][0]) << value << " " << shape;
        EXPECT_EQ (gliding[1][0], -gliding[0][0]) << value << " " << shape;
        return constant[0][0];
    };
    EXPECT_EQ (hardenShape (0.37f, 0.0f), 0.37f);
    EXPECT_EQ (hardenShape (0.37f, 0.0001f), 0.37f);
    EXPECT_NEAR (hardenShape (0.5f, 1.0f), std::tanh (4.0) / std::tanh (8.0), 1.0e-6);
    EXPECT_NEAR (hardenShape (1.0f, 0.3f), 1.0f, 1.0e-6f);
    EXPECT_NEAR (hardenShape (-1.0f, 0.7f), -1.0f, 1.0e-6f);
    EXPECT_NEAR (hardenShape (0.2f, 0.5f), std::tanh (4.5 * 0.2) / std::tanh (4.5), 1.0e-6);
}

TEST (WaveformBank, LfoShapesKeepTheirOwnOrder)
{
    struct Case { int shape; double f; float expected; };
    const Case cases[] = { { 0, 0.25, 1.0f }, { 1, 0.0, -1.0f }, { 1, 0.5, 1.0f }, { 2, 0.75, 0.5f },
                           { 3, 0.25, 0.5f }, { 4, 0.49, 1.0f }, { 4, 0.5, -1.0f }, { 5, 0.7, 0.3f },
                           { 6, 0.0, -0.6f }, { 6, 0.5, 0.0f }, { 7, 0.5, 0.0f }, { -1, 0.25, 1.0f } };
    for (const auto& c : cases)
        EXPECT_NEAR (lfoShapeValue (c.shape, c.f, 0.3f, -0.6f, 0.6f), c.expected, 1.0e-6f) << c.shape << " " << c.f;
}

// The stages fill whole chunks at once; that must be next() over and over, across the ramp's end
// and a new target set mid-ramp.
TEST (ValueSmoothers, FillGivesTheSameValuesAsNext)
{
    MultiplicativeSmoother a, b;
    LinearSmoother c, d;
    a.reset (440.0f, 37), b.reset (440.0f, 37), c.reset (0.0f, 37), d.reset (0.0f, 37);
    std::vector<float> filled, stepped;
    for (int round = 0; round < 6; ++round)
    {
        const float target = round < 3 ? 1000.0f : 55.0f; // the first ramp ends in round 2
        a.setTarget (target), b.setTarget (target), c.setTarget (target), d.setTarget (target);
        float chunk[16];
        a.fill (chunk, 16);
        filled.insert (filled.end(), chunk, chunk + 16);
        c.fill (chunk, 16);
        filled.insert (filled.end(), chunk, chunk + 16);
        for (int i = 0; i < 16; ++i)
            stepped.push_back (b.next());
        for (int i = 0; i < 16; ++i)
            stepped.push_back (d.next());
    }
    EXPECT_EQ (filled, stepped);
}

// Stepping several smoothers in one loop gives what each gives alone: ramps running on, ending
// inside the chunk, constant, started mid-way, multiplicative and linear side by side.
TEST (ValueSmoothers, FillingTogetherGivesTheSameValuesAsAlone)
{
    MultiplicativeSmoother m[2];
    LinearSmoother a[2], b[2];
    for (int k = 0; k < 2; ++k)
        m[k].reset (440.0f, 100), a[k].reset (0.0f, 50), b[k].reset (1.0f, 0);
    for (int round = 0; round < 12; ++round)
    {
        if (round % 5 == 0)
            for (int k = 0; k < 2; ++k)
                m[k].setTarget (round < 5 ? 1000.0f : 30.0f), a[k].setTarget (round * 0.1f - 0.3f), b[k].setTarget (2.0f);
        const int n = round % 3 == 0 ? 64 : 23;
        float together[3][64], alone[3][64];
        const auto constant = fillSmoothedTogether (n, into (m[0], together[0]), into (a[0], together[1]), into (b[0], together[2]));
        const bool constantAlone[] = { fillSmoothed (m[1], alone[0], n), fillSmoothed (a[1], alone[1], n), fillSmoothed (b[1], alone[2], n) };
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_EQ (constant[(size_t) k], constantAlone[k]) << round << " " << k;
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (together[k][i], alone[k][i]) << round << " " << k << " " << i;
        }
        EXPECT_EQ (m[0].getRemaining(), m[1].getRemaining());
        EXPECT_EQ (a[0].getCurrent(), a[1].getCurrent());
    }
}

TEST (ValueSmoothers, MultiplicativeGlideAndLinearRamp)
{
    MultiplicativeSmoother freq;
    freq.reset (440.0f, 1200); // 25 ms at 48 kHz
    freq.setTarget (1000.0f);
    float v = 0.0f;
    for (int n = 1; n <= 1200; ++n)
    {
        v = freq.next();
        if (n == 600)
            EXPECT_NEAR (v, 440.0 * std::sqrt (1000.0 / 440.0), 0.05);
        if (n == 300)
            EXPECT_NEAR (v, 440.0 * std::pow (1000.0 / 440.0, 0.25), 0.05);
    }
    EXPECT_EQ (v, 1000.0f);
    EXPECT_EQ (freq.next(), 1000.0f);

    LinearSmoother lin;
    lin.reset (0.0f, 100);
    lin.setTarget (1.0f);
    for (int n = 0; n < 50; ++n)
        v = lin.next();
    EXPECT_NEAR (v, 0.5f, 1.0e-5f);
    lin.setTarget (1.0f); // an equal target does not restart the ramp
    EXPECT_EQ (lin.getRemaining(), 50);
    lin.setTarget (0.0f); // a new target restarts from the current value
    EXPECT_EQ (lin.getRemaining(), 100);
    EXPECT_NEAR (lin.next(), 0.5f - 0.005f, 1.0e-5f);

    LinearSmoother instant; // ramp length 0: jumps
    instant.reset (0.0f, 0);
    instant.setTarget (3.0f);
    EXPECT_EQ (instant.next(), 3.0f);
}

TEST (WaveformBank, FastTanhStaysWithinOneFloatRoundingOfTanh)
{
    // Dense sweep over the range the curves use, a sweep in ratios down to the smallest normal
    // values (one formula covers them all), plus the far tails.
    float worst = 0.0f;
    int misrounded = 0, total = 0;
    auto check = [&] (float x)
    {
        const auto exact = (float) std::tanh ((double) x);
        const float got = tessaran::fastTanh (x);
        const float ulp = std::nextafter (std::abs (exact), 2.0f) - std::abs (exact);
        worst = std::max (worst, std::abs (got - exact) / ulp);
        misrounded += got != exact;
        ++total;
    };
    for (int i = -2000000; i <= 2000000; ++i)
        check ((float) i * 6.0e-6f);
    for (float x = 1.0e-37f; x < 0.1f; x *= 1.001f)
        check (x), check (-x);
    EXPECT_LE (worst, 1.0f);
    EXPECT_LT (misrounded, total / 100000);
    for (float x : { 1.0e-30f, -3.0e-8f, 9.4f, 12.0f, -100.0f, 1.0e30f })
        EXPECT_EQ (tessaran::fastTanh (x), (float) std::tanh ((double) x)) << x;
    EXPECT_EQ (tessaran::fastTanh (std::numeric_limits<float>::infinity()), 1.0f);
}

// The stereo detune ratios, recomputed every sample while the spread glides, against the library.
TEST (WaveformBank, SpreadRatiosAreTwoToTheHalfSpread)
{
    tessaran::SpreadRatios ratios;
    for (int i = 0; i <= 100000; ++i)
    {
        const float cents = (float) i * 0.001f;
        ratios.update (cents);
        for (const auto& [ratio, x] : { std::pair { ratios.ratio[0], -cents / 2400.0 }, std::pair { ratios.ratio[1], cents / 2400.0 } })
            ASSERT_NEAR (ratio, std::exp2 (x), 3.0 * std::ldexp (1.0, -52)) << cents;
    }
}

// The feedback loop's tanh in double, against the library's: relative error far below a float's
// rounding over a dense sweep, around every segment edge and near zero; the tails saturate at
// tanh (12), and neither a NaN nor an infinity can leave the loop's state non-finite.
TEST (WaveformBank, LoopTanhMatchesTanhFarBelowFloatRounding)
{
    // The table takes |x| scaled by its 16 segments a unit (the stage puts the sign on the carrier).
    auto loopTanh = [] (double a) { return looptanh::ofScaledMagnitude (a * looptanh::segmentsPerUnit); };
    double worst = 0.0;
    auto check = [&] (double a)
    {
        const double exact = std::tanh (a);
        const double got = loopTanh (a);
        worst = std::max (worst, a == 0.0 ? std::abs (got) : std::abs (got - exact) / exact);
    };
    for (int i = 0; i <= 4000000; ++i)
        check (i * 3.0e-6);
    for (int n = 0; n < 12 * 16; ++n) // around the segment edges
    {
        const double edge = (n + 0.5) / 16.0;
        double below = edge, above = edge;
        for (int j = 0; j < 4; ++j, below = std::nextafter (below, 0.0), above = std::nextafter (above, 2.0 * edge))
            check (below), check (above);
    }
    for (const double a : { 1.0e-300, 1.0e-30, 1.0e-8, 0.0, 0.03125, 11.99, 12.0 })
        check (a);
    EXPECT_LT (worst, 4.0e-13);

    const double top = std::tanh (12.0);
    for (const double a : { 12.5, 1.0e30, std::numeric_limits<double>::infinity() })
        EXPECT_NEAR (loopTanh (a), top, 1.0e-15) << a;
    EXPECT_NEAR (loopTanh (std::numeric_limits<double>::quiet_NaN()), top, 1.0e-15);
}

namespace
{
// Runs a check with the widest kernels the processor has (where built), then four lanes, then two.
template <typename Check>
void forEachKernelWidth (Check&& check)
{
#if TESSARAN_AVX2_KERNELS
    namespace fm = tessaran::fastmath;
    const bool saved512 = fm::useAvx512, saved2 = fm::useAvx2;
    const std::tuple<bool, bool, const char*> widths[] = { { saved512, saved2, "widest available" },
                                                           { false, saved2, "four lanes where available" },
                                                           { false, false, "two lanes" } };
    for (const auto& [wide512, wide2, name] : widths)
    {
        fm::useAvx512 = wide512;
        fm::useAvx2 = wide2;
        SCOPED_TRACE (name);
        check();
    }
    fm::useAvx512 = saved512;
    fm::useAvx2 = saved2;
#else
    check();
#endif
}
}

// The carriers' sine and cosine stay within one float rounding of the library's sinf and cosf of
// the same float product, are nearly always the correctly rounded value, and every array form
// gives exactly the single-value results.
TEST (WaveformBank, FastSineAndCosineMatchTheLibraryAndTheirArrayForms)
{
    forEachKernelWidth ([] {
    constexpr int count = 1 << 20;
    std::vector<float> f;
    for (int i = 0; i <= count; ++i)
        f.push_back ((float) i / (float) count); // [0, 1], both ends included
    // and what the even steps miss: the smallest values (subnormal ones too) and the last below 1
    for (float tiny : { std::numeric_limits<float>::denorm_min(), 1.0e-40f, std::numeric_limits<float>::min(), 1.0e-30f,
                        0x1p-30f, 0x1p-21f, 1.0f - 0x1p-24f })
        f.push_back (tiny);
    const int n = (int) f.size();
    std::vector<float> sine ((size_t) n), cosine ((size_t) n);
    tessaran::fastSineOfCycle (f.data(), sine.data(), n);
    tessaran::fastCosineOfHalfCycle (f.data(), cosine.data(), n);

    auto ulpsApart = [] (float got, float exact)
    {
        const float ulp = std::nextafter (std::abs (exact), 2.0f) - std::abs (exact);
        return std::abs (got - exact) / std::max (ulp, std::numeric_limits<float>::denorm_min());
    };
    float worstSine = 0.0f, worstCosine = 0.0f;
    int notCorrectlyRounded = 0;
    for (size_t i = 0; i < (size_t) n; ++i)
    {
        const float s = std::sin (6.283185307179586f * f[i]);
        const float c = std::cos (3.14159265358979f * f[i]);
        worstSine = std::max (worstSine, ulpsApart (sine[i], s));
        worstCosine = std::max (worstCosine, ulpsApart (cosine[i], c));
        const float x = 6.283185307179586f * f[i], halfX = 3.14159265358979f * f[i];
        notCorrectlyRounded += sine[i] != (float) std::sin ((double) x) ? 1 : 0;
        notCorrectlyRounded += cosine[i] != (float) std::cos ((double) halfX) ? 1 : 0;
        ASSERT_EQ (sine[i], tessaran::fastSineOfCycle (f[i])) << f[i];
        ASSERT_EQ (cosine[i], tessaran::fastCosineOfHalfCycle (f[i])) << f[i];
    }
    EXPECT_LE (worstSine, 1.0f);
    EXPECT_LE (worstCosine, 1.0f);
    EXPECT_LT (notCorrectlyRounded, count / 100000);
    });
}

TEST (WaveformBank, FastTanhArrayFormGivesTheSingleValueResults)
{
    forEachKernelWidth ([] {
    std::vector<float> x;
    for (int i = -400000; i <= 400000; ++i)
        x.push_back ((float) i * 3.0e-5f); // across the small, middle and saturated branches
    for (float v : { 1.0e-30f, -0.0f, 0.0625f, -0.0625f, 9.5f, -9.5f, 9.50001f, 1.0e30f, -std::numeric_limits<float>::infinity() })
        x.push_back (v);
    std::vector<float> y (x.size());
    tessaran::fastTanh (x.data(), y.data(), (int) x.size());
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ (y[i], tessaran::fastTanh (x[i])) << x[i];

    float nan[2] = { std::numeric_limits<float>::quiet_NaN(), 0.5f };
    tessaran::fastTanh (nan, nan, 2);
    EXPECT_TRUE (std::isnan (nan[0]));
    EXPECT_EQ (nan[1], tessaran::fastTanh (0.5f));

    // The drive's and the Shape curve's form: tanh (x s) / d, product and quotient in float, in
    // place, with an odd length so every width leaves a tail.
    std::vector<float> s (x.size()), d (x.size()), products (x);
    for (size_t i = 0; i < x.size(); ++i)
        s[i] = 1.0f + (float) (i % 97) * 0.0731f, d[i] = 0.001f + (float) (i % 89) * 0.0113f;
    const int odd = (int) x.size() - 3;
    tessaran::fastTanhOfProducts (products.data(), s.data(), d.data(), products.data(), odd);
    for (int i = 0; i < odd; ++i)
        ASSERT_EQ (products[(size_t) i], tessaran::fastTanh (x[(size_t) i] * s[(size_t) i]) / d[(size_t) i]) << x[(size_t) i];
    EXPECT_EQ (products[(size_t) odd], x[(size_t) odd]); // past n: untouched
    });
}
