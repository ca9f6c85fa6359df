#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "processor/AmplitudeDSP.h"
#include "processor/RingDSP.h"

using namespace tessaran;

namespace
{
constexpr double twoPi = 6.283185307179586;

juce::AudioBuffer<float> constantBuffer (int channels, int samples, float value)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), value, samples);
    return b;
}

// Lengths of successive stage calls: 16 (a control block), then shorter, odd and longer ones.
int callLength (int k)
{
    constexpr int lengths[] = { 16, 1, 7, 37, 100, 16, 64, 3 };
    return lengths[k % 8];
}

// Plain ring call with the defaults; tests override what they need.
struct RingArgs
{
    float freq = 440.0f, fine = 0.0f; int wave = 0; float phase = 0.0f, stereo = 0.0f, feedback = 0.0f,
          shape = 0.0f, drive = 0.0f, spread = 0.0f, width = 1.0f, mix = 1.0f;
    void run (RingDSP& r, juce::AudioBuffer<float>& b, int start, int count) const
    {
        r.process (b, start, count, freq, fine, wave, phase, stereo, feedback, shape, drive, spread, width, mix);
    }
    // Calls of uneven lengths (a host's blocks cut by the control rate): the output must not
    // depend on where the calls fall.
    void runBlocks (RingDSP& r, juce::AudioBuffer<float>& b) const
    {
        for (int s = 0, k = 0; s < b.getNumSamples(); s += callLength (k++))
            run (r, b, s, std::min (callLength (k), b.getNumSamples() - s));
    }
};

struct AmArgs
{
    float freq = 5.0f, depth = 1.0f; int wave = 0; float phase = 0.0f, stereo = 0.0f, bias = 0.0f,
          shape = 0.0f, drive = 0.0f, spread = 0.0f, width = 1.0f, mix = 1.0f;
    void runBlocks (AmplitudeDSP& a, juce::AudioBuffer<float>& b) const
    {
        for (int s = 0, k = 0; s < b.getNumSamples(); s += callLength (k++))
            a.process (b, s, std::min (callLength (k), b.getNumSamples() - s), freq, depth, wave, phase, stereo, bias,
                       shape, drive, spread, width, mix);
    }
};
}

TEST (RingStage, MixZeroIsExactPassThrough)
{
    RingDSP ring;
    ring.prepare (48000.0);
    juce::AudioBuffer<float> b (2, 256);
    juce::Random rng (3);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            b.setSample (ch, i, rng.nextFloat() * 2.0f - 1.0f);
    juce::AudioBuffer<float> copy (b);
    RingArgs args;
    args.mix = 0.0f;
    args.feedback = 0.9f;
    args.drive = 12.0f;
    args.runBlocks (ring, b);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (b.getSample (ch, i), copy.getSample (ch, i));
}

TEST (RingStage, SettledSineCarrierStartsAtPhaseZeroAfterReset)
{
    RingDSP ring;
    ring.prepare (48000.0);
    RingArgs args;
    args.freq = 100.0f;
    auto warm = constantBuffer (2, 2400, 0.0f); // let the 25 ms glide from 440 Hz finish
    args.runBlocks (ring, warm);
    ring.clearState();

    // Ten whole carrier cycles of bipolar input, different on the two channels.
    auto input = [] (int ch, int i) { return ch == 0 ? 0.5f * (float) std::sin (twoPi * 37.0 * i / 48000.0) : (i % 300 < 150 ? -0.3f : 0.7f); };
    juce::AudioBuffer<float> b (2, 4800);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4800; ++i)
            b.setSample (ch, i, input (ch, i));
    args.runBlocks (ring, b);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4800; ++i)
            ASSERT_NEAR (b.getSample (ch, i), input (ch, i) * std::sin (twoPi * 100.0 * i / 48000.0), 2.0e-6) << ch << " " << i;
}

TEST (RingStage, PhaseOffsetsFineTuneSpreadAndFrequencyLimit)
{
    // An unprepared stage has no ramps: targets apply at once (44.1 kHz).
    struct Case { float freq, fine, spread, stereo; double expect0, expect1; };
    const double f = 1000.0;
    const Case cases[] = {
        { 1000.0f, 100.0f, 0.0f, 0.0f, f * std::pow (2.0, 1.0 / 12.0), f * std::pow (2.0, 1.0 / 12.0) },
        { 1000.0f, 0.0f, 100.0f, 0.0f, f * std::pow (2.0, -50.0 / 1200.0), f * std::pow (2.0, 50.0 / 1200.0) },
        { 30000.0f, 0.0f, 0.0f, 0.0f, 0.45 * 44100.0, 0.45 * 44100.0 },
        { 19000.0f, 100.0f, 100.0f, 0.0f, 19000.0 * std::pow (2.0, 50.0 / 1200.0), 0.45 * 44100.0 },
    };
    for (const auto& c : cases)
    {
        RingDSP ring;
        RingArgs args;
        args.freq = c.freq;
        args.fine = c.fine;
        args.spread = c.spread;
        auto b = constantBuffer (2, 441, 0.0f);
        args.runBlocks (ring, b);
        const auto& pos = ring.getPosition();
        EXPECT_NEAR ((double) pos.cycles[0] + pos.phase[0], c.expect0 * 441.0 / 44100.0, 1.0e-6) << c.freq;
        EXPECT_NEAR ((double) pos.cycles[1] + pos.phase[1], c.expect1 * 441.0 / 44100.0, 1.0e-6) << c.freq;
    }

    // Stereo phase 180 with phase 0: channel 0 starts at -0.25 cycle, channel 1 at +0.25.
    RingDSP ring;
    RingArgs args;
    args.stereo = 180.0f;
    auto b = constantBuffer (2, 1, 1.0f);
    args.run (ring, b, 0, 1);
    EXPECT_NEAR (b.getSample (0, 0), -1.0f, 1.0e-6f);
    EXPECT_NEAR (b.getSample (1, 0), 1.0f, 1.0e-6f);
}

// While the spread glides, each sample's detune comes from that sample's spread: the carriers'
// positions are the sums of the per-sample increments f * 2^(-+s/2400) / fs.
TEST (RingStage, GlidingSpreadDetunesEverySample)
{
    RingDSP ring;
    ring.prepare (48000.0); // 440 Hz already; spread glides over 1440 samples
    RingArgs args;
    args.freq = 440.0f;
    args.spread = 100.0f;
    auto b = constantBuffer (2, 2000, 0.0f);
    args.runBlocks (ring, b);

    double expected[2] = { 0.0, 0.0 };
    const float step = 100.0f / 1440.0f;
    float s = 0.0f;
    for (int i = 0; i < 2000; ++i)
    {
        s = i < 1439 ? s + step : 100.0f;
        expected[0] += 440.0 * std::exp2 (-s / 2400.0) / 48000.0;
        expected[1] += 440.0 * std::exp2 (s / 2400.0) / 48000.0;
    }
    const auto& pos = ring.getPosition();
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_NEAR ((double) pos.cycles[ch] + pos.phase[ch], expected[ch], 1.0e-9) << ch;
    EXPECT_GT ((double) (pos.cycles[1] - pos.cycles[0]) + pos.phase[1] - pos.phase[0], 0.5); // the detune moved them apart
}

TEST (RingStage, DriveSaturatesTheMultiplierInput)
{
    RingDSP ring;
    RingArgs args;
    args.wave = 3; // square at 4200 Hz (10.5 samples a cycle, unprepared: 44.1 kHz): both signs
    args.freq = 4200.0f;
    auto carrier = [] (int i) { return std::fmod (i * 4200.0 / 44100.0, 1.0) < 0.5 ? 1.0 : -1.0; };
    args.drive = 6.0f;
    auto b = constantBuffer (2, 16, 0.5f);
    args.run (ring, b, 0, 16);
    const double g = std::pow (10.0, 6.0 / 20.0);
    const double driven = std::tanh (0.5 * g) / std::tanh (g);
    for (int i = 0; i < 16; ++i)
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (b.getSample (ch, i), carrier (i) * driven, 1.0e-5) << ch << " " << i;

    // A negative input through a negative half-cycle comes out positive.
    auto negative = constantBuffer (2, 16, -0.5f);
    RingDSP fresh;
    args.run (fresh, negative, 0, 16);
    EXPECT_NEAR (negative.getSample (0, 2), -driven, 1.0e-5);
    EXPECT_NEAR (negative.getSample (1, 8), driven, 1.0e-5);

    // The same stage in later blocks follows the changed control: not above the threshold is
    // untouched, and back at 6 dB saturates again.
    args.drive = 0.001f;
    auto c = constantBuffer (2, 16, 0.5f);
    args.run (ring, c, 0, 16);
    EXPECT_NEAR (c.getSample (0, 5), carrier (16 + 5) * 0.5, 1.0e-6f);
    args.drive = 6.0f;
    auto d = constantBuffer (2, 16, 0.5f);
    args.run (ring, d, 0, 16);
    EXPECT_NEAR (d.getSample (0, 5), carrier (32 + 5) * driven, 1.0e-5);
}

// Drive at and past the end of the loop's tanh table (12, scaled by the drive gain), both signs,
// the channels carrying different levels: the output follows tanh up to full saturation.
TEST (RingStage, DriveFollowsTanhUpToFullSaturation)
{
    const double g = std::pow (10.0, 12.0 / 20.0);
    const double levels[] = { 11.9 / g, 11.97 / g, 11.99 / g, 12.0 / g, 12.5 / g, 100.0, 1.0e6 };
    constexpr int numLevels = (int) std::size (levels);
    RingDSP ring;
    RingArgs args;
    args.wave = 3;
    args.freq = 4200.0f;
    args.drive = 12.0f;
    juce::AudioBuffer<float> b (2, 4 * numLevels);
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const double sign = (i / numLevels) % 2 == 0 ? 1.0 : -1.0;
        b.setSample (0, i, (float) (sign * levels[i % numLevels]));
        b.setSample (1, i, (float) (-sign * levels[(i + 3) % numLevels]));
    }
    const juce::AudioBuffer<float> input (b);
    args.runBlocks (ring, b);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const double carrier = std::fmod (i * 4200.0 / 44100.0, 1.0) < 0.5 ? 1.0 : -1.0;
            const double x = input.getSample (ch, i);
            const double expected = carrier * std::tanh (g * x) / std::tanh (g);
            // The dry gain at 100 % mix is cos (pi / 2) taken in float, -4.4e-8: -147 dB of the
            // input, which only the huge levels here make visible.
            EXPECT_NEAR (b.getSample (ch, i), expected, 2.0e-6 + 5.0e-8 * std::abs (x)) << ch << " " << i;
        }
}

TEST (RingStage, FeedbackStaysBoundedByTheClampedMemory)
{
    RingDSP ring;
    RingArgs args;
    args.wave = 3;
    args.freq = 5.0f;
    args.feedback = 0.95f;
    auto b = constantBuffer (2, 44100, 1.0f);
    args.runBlocks (ring, b);
    float largest = 0.0f;
    for (int i = 0; i < b.getNumSamples(); ++i)
        largest = std::max (largest, std::abs (b.getSample (0, i)));
    EXPECT_LE (largest, 1.0f + 0.95f * 2.0f + 1.0e-5f);
    EXPECT_GT (largest, 1.5f); // the feedback does build up
    EXPECT_LE (std::abs (ring.getFeedbackMemory (0)), 2.0f);
}

// Drive inside the feedback loop, against the loop worked in double precision: the memory holds
// the last wet sample, the input plus feedback times memory is driven, then multiplied.
TEST (RingStage, DrivenFeedbackFollowsTheLoopEquation)
{
    for (const float feedback : { 0.9f, -0.6f })
    {
        RingDSP ring; // unprepared: controls apply at once
        RingArgs args;
        args.wave = 3; // square at 190 Hz: the carrier's sign changes every 116 samples or so
        args.freq = 190.0f;
        args.feedback = feedback;
        args.drive = 9.0f;
        juce::AudioBuffer<float> b (2, 600);
        juce::Random rng (11);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (ch, i, rng.nextFloat() * 1.6f - 0.8f);
        const juce::AudioBuffer<float> input (b);
        args.runBlocks (ring, b);

        const double g = std::pow (10.0, 9.0 / 20.0);
        for (int ch = 0; ch < 2; ++ch)
        {
            double memory = 0.0;
            for (int i = 0; i < b.getNumSamples(); ++i)
            {
                const double carrier = std::fmod (i * 190.0 / 44100.0, 1.0) < 0.5 ? 1.0 : -1.0;
                const double y = carrier * std::tanh ((input.getSample (ch, i) + feedback * memory) * g) / std::tanh (g);
                memory = y;
                ASSERT_NEAR (b.getSample (ch, i), y, 2.0e-6) << feedback << " " << ch << " " << i;
            }
        }
    }
}

TEST (RingStage, WidthOnTheWetPairAndMonoBuffers)
{
    struct Case { float width; };
    for (const auto& c : { Case { 0.0f }, Case { 2.0f } })
    {
        RingDSP ring;
        RingArgs args;
        args.stereo = 90.0f; // carriers at -1/8 and +1/8 cycle
        args.width = c.width;
        auto b = constantBuffer (2, 1, 1.0f);
        args.run (ring, b, 0, 1);
        const double w0 = std::sin (twoPi * -0.125), w1 = std::sin (twoPi * 0.125);
        const double mid = (w0 + w1) / 2, side = (w0 - w1) / 2 * c.width;
        EXPECT_NEAR (b.getSample (0, 0), mid + side, 1.0e-6);
        EXPECT_NEAR (b.getSample (1, 0), mid - side, 1.0e-6);
    }

    RingDSP ring;
    RingArgs args;
    args.stereo = 90.0f;
    args.width = 0.0f;
    auto mono = constantBuffer (1, 1, 1.0f);
    args.run (ring, mono, 0, 1);
    EXPECT_NEAR (mono.getSample (0, 0), std::sin (twoPi * -0.125), 1.0e-6); // width ignored
}

TEST (AmplitudeStage, DepthZeroSumsDryAndWetWithTheEqualPowerLaw)
{
    struct Case { float mix, drive; };
    const Case cases[] = { { 0.0f, 0.0f }, { 0.5f, 0.0f }, { 1.0f, 0.0f }, { 1.0f, 12.0f }, { 0.5f, 12.0f } };
    for (const auto& c : cases)
    {
        AmplitudeDSP am;
        AmArgs args;
        args.depth = 0.0f;
        args.mix = c.mix;
        args.drive = c.drive;
        auto b = constantBuffer (2, 64, 0.3f);
        juce::FloatVectorOperations::fill (b.getWritePointer (1), -0.45f, 64); // both signs
        args.runBlocks (am, b);
        const double g = std::pow (10.0, c.drive / 20.0);
        for (const auto& [ch, x] : { std::pair { 0, 0.3 }, std::pair { 1, -0.45 } })
        {
            const double wet = c.drive > 0 ? std::tanh (x * g) / std::tanh (g) : x;
            const double expected = wet * std::sin (c.mix * twoPi / 4) + x * std::cos (c.mix * twoPi / 4);
            EXPECT_NEAR (b.getSample (ch, 40), expected, 2.0e-6) << c.mix << " " << c.drive << " channel " << ch;
        }
    }
}

TEST (AmplitudeStage, BiasShapesTheGainContour)
{
    struct Case { float bias; };
    for (const auto& c : { Case { 0.0f }, Case { 1.0f }, Case { -1.0f } })
    {
        AmplitudeDSP am;
        AmArgs args;
        args.freq = 100.0f;
        args.bias = c.bias;
        auto b = constantBuffer (2, 441, 1.0f);
        juce::FloatVectorOperations::fill (b.getWritePointer (1), -0.6f, 441); // the gain is the same on a negative input
        args.runBlocks (am, b);
        float lowest = 2.0f, highest = -1.0f;
        for (int i = 0; i < 441; ++i)
        {
            const double carrier = std::sin (twoPi * 100.0 * i / 44100.0);
            const double v = carrier + c.bias;
            const double expected = v < -1.0 ? 0.0 : (std::min (v, 1.0) + 1.0) / 2.0;
            ASSERT_NEAR (b.getSample (0, i), expected, 2.0e-6) << i;
            ASSERT_NEAR (b.getSample (1, i), -0.6 * expected, 2.0e-6) << i;
            lowest = std::min (lowest, b.getSample (0, i));
            highest = std::max (highest, b.getSample (0, i));
        }
        if (c.bias > 0.5f)
            EXPECT_GE (lowest, 0.5f - 1.0e-6f);
        if (c.bias < -0.5f)
            EXPECT_LE (highest, 0.5f + 1.0e-6f);
    }
}

TEST (AmplitudeStage, SlowestRateWithSpreadStaysAboveTheFloor)
{
    AmplitudeDSP am;
    AmArgs args;
    args.freq = 0.05f;
    args.spread = 100.0f;
    auto b = constantBuffer (2, 4410, 0.0f);
    args.runBlocks (am, b);
    const auto& pos = am.getPosition();
    EXPECT_NEAR (pos.phase[0], 0.05 * std::pow (2.0, -50.0 / 1200.0) * 0.1, 1.0e-9);
    EXPECT_NEAR (pos.phase[1], 0.05 * std::pow (2.0, 50.0 / 1200.0) * 0.1, 1.0e-9);
}

// A call over no samples changes nothing, even in the middle of the controls' glides: the next
// call sounds as if it had never been made.
TEST (Stages, ACallOverNoSamplesChangesNothing)
{
    RingDSP ringA, ringB;
    AmplitudeDSP amA, amB;
    for (auto* stage : { &ringA, &ringB })
        stage->prepare (48000.0);
    for (auto* stage : { &amA, &amB })
        stage->prepare (48000.0);
    juce::AudioBuffer<float> none (2, 0), a (2, 128), b (2, 128);
    for (int block = 0; block < 3; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 128; ++i)
                a.setSample (ch, i, (ch == 0 ? 0.7f : -0.4f) * (float) std::sin (0.05 * (block * 128 + i + 1)));
        b.makeCopyOf (a);
        if (block == 1) // both glides under way: other targets for no samples
        {
            ringA.process (none, 0, 0, 3000.0f, 50.0f, 3, 90.0f, 45.0f, 0.9f, 1.0f, 12.0f, 100.0f, 2.0f, 0.5f);
            amA.process (none, 0, 0, 3000.0f, 0.2f, 3, 90.0f, 45.0f, 0.9f, 1.0f, 12.0f, 100.0f, 2.0f, 0.5f);
        }
        for (auto [ring, am, buffer] : { std::tuple { &ringA, &amA, &a }, std::tuple { &ringB, &amB, &b } })
        {
            ring->process (*buffer, 0, 128, 1000.0f, 0.0f, 0, 0.0f, 0.0f, 0.3f, 0.2f, 0.0f, 20.0f, 1.0f, 1.0f);
            am->process (*buffer, 0, 128, 50.0f, 0.6f, 0, 0.0f, 0.0f, -0.3f, 0.2f, 0.0f, 20.0f, 1.0f, 1.0f);
        }
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 128; ++i)
                ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "block " << block << ", channel " << ch << ", sample " << i;
    }
}
