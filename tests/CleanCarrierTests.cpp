#include <gtest/gtest.h>

#include <cmath>

#include "processor/CleanBlep.h"
#include "processor/CleanCarrier.h"
#include "processor/CleanStages.h"
#include "processor/WaveformBank.h"

using namespace tessaran;

// The band-limited step and ramp are a linear-phase low-pass's: the step rises from 0 to 1 and
// is odd about its middle (S(t) + S(-t) = 1), so the ramp, its integral from the start, gains
// exactly t between -t and t; both end where the naive forms do.
TEST (CleanCarrier, BandLimitedStepAndRampAreThoseOfALinearPhaseLowPass)
{
    const auto& t = blep::tables();
    constexpr int last = blep::length * blep::phases;
    EXPECT_NEAR (t.step[0], 0.0f, 1.0e-6f);
    EXPECT_FLOAT_EQ (t.step[last], 1.0f);
    EXPECT_NEAR (t.step[last / 2], 0.5f, 1.0e-6f);
    EXPECT_NEAR (t.ramp[0], 0.0f, 1.0e-6f);
    EXPECT_FLOAT_EQ (t.ramp[last], (float) blep::halfLength);
    double worstStep = 0.0, worstRamp = 0.0;
    for (int i = 0; i <= last; ++i)
    {
        const double tau = -blep::halfLength + (double) i / blep::phases;
        worstStep = std::max (worstStep, std::abs ((double) t.step[(size_t) i] + t.step[(size_t) (last - i)] - 1.0));
        worstRamp = std::max (worstRamp, std::abs ((double) t.ramp[(size_t) i] - t.ramp[(size_t) (last - i)] - tau));
    }
    EXPECT_LT (worstStep, 2.0e-6);
    EXPECT_LT (worstRamp, 2.0e-5);
}

// A position a hair before a jump is before it, however the fraction rounds to float, in the
// first cycle and a million cycles on; at the jump it is past it.
TEST (CleanCarrier, APositionJustBeforeAJumpIsBeforeIt)
{
    const Shaping plain;
    struct Jump { int wave; double at; float before, after; };
    const Jump jumps[] = { { 3, 0.5, 1.0f, -1.0f },  // Square's edge
                           { 5, 0.25, 1.0f, -1.0f }, // Pulse 25 %'s edge
                           { 3, 1.0, -1.0f, 1.0f },  // Square's cycle start
                           { 2, 1.0, 1.0f, -1.0f },  // Saw Up's reset
                           { 4, 1.0, -1.0f, 1.0f },  // Saw Down's
                           { 8, 1.0, 1.0f, -1.0f } }; // Exponential's
    for (const double cycle : { 0.0, 1.0e6 })
        for (const auto& j : jumps)
        {
            const double at = cycle + j.at;
            EXPECT_NEAR (CleanCarrier::value (j.wave, std::nextafter (at, 0.0), plain, 0, ringSalt), j.before, 1.0e-5f)
                << "wave " << j.wave << " at " << at;
            EXPECT_NEAR (CleanCarrier::value (j.wave, at, plain, 0, ringSalt), j.after, 1.0e-5f)
                << "wave " << j.wave << " at " << at;
        }
}

// Both channels' carriers are made once exactly while they are in step: the same controls for
// both (no spread, no stereo phase, a shape that does not hash the channel) long enough for all
// they hear, and the same state. A detune parts their phases for good, until a reset.
TEST (CleanCarrier, TheSecondChannelFollowsTheFirstOnlyWhileInStep)
{
    CleanRing ring;
    ring.prepare (48000.0);
    ring.allocate (200);
    ring.setLag (150);
    ring.clear();
    std::vector<float> left (64), right (64);
    float phase = 0.0f, phaseStep = 0.0f;
    auto run = [&] (int chunks, float spreadCents, float stereoPhase, int wave)
    {
        const int before = ring.getSharedChunks();
        for (int c = 0; c < chunks; ++c)
        {
            for (int i = 0; i < 64; ++i)
                left[(size_t) i] = right[(size_t) i] = 0.25f * (float) std::sin (0.05 * (c * 64 + i));
            float* data[2] = { left.data(), right.data() };
            phase = std::fmod (phase + phaseStep, 360.0f);
            ring.process (data, 2, 16, 1000.0f, 0.0f, wave, phase, stereoPhase, 0.5f, spreadCents,
                          CleanLateControls { { 0.3f, 3.0f, 1.0f, 1.0f }, { 0.3f, 3.0f, 1.0f, 1.0f }, 16, 64 });
        }
        return ring.getSharedChunks() - before;
    };
    EXPECT_EQ (run (2, 0.0f, 0.0f, 3), 0);   // what the carriers hear was not all written alike yet
    EXPECT_GT (run (20, 0.0f, 0.0f, 3), 15); // now in step
    phaseStep = 7.0f;
    EXPECT_GT (run (20, 0.0f, 0.0f, 3), 15); // a phase moving every block moves both alike
    phaseStep = 0.0f;
    EXPECT_EQ (run (20, 0.0f, 30.0f, 3), 0); // a stereo phase offset
    EXPECT_EQ (run (20, 0.0f, 0.0f, 9), 0);  // a random shape hashes the channel
    EXPECT_GT (run (20, 0.0f, 0.0f, 3), 10); // an offset moves no phase: in step again once heard
    EXPECT_EQ (run (20, 40.0f, 0.0f, 3), 0);  // detuned
    EXPECT_EQ (run (200, 0.0f, 0.0f, 3), 0);  // gliding back, then apart since
    ring.clearState();                        // a reset: both restart at 0
    EXPECT_GT (run (20, 0.0f, 0.0f, 3), 10);
}

// The slope the bends are made from is the shape's own, for every shape, shaped or not: against
// the value's central difference, away from the breaks (where no slope is asked for).
TEST (CleanCarrier, SlopeIsTheShapesDerivative)
{
    const Shaping plain;
    Shaping hard;
    hard.hard = Hardening (0.6f);
    Shaping biased;
    biased.biased = true;
    biased.bias = 0.2f;
    const Shaping* shapings[] = { &plain, &hard, &biased };
    constexpr double h = 1.0e-5;
    juce::Random random (11);
    for (int wave = 0; wave <= 10; ++wave)
        for (const Shaping* shaping : shapings)
            for (int n = 0; n < 200; ++n)
            {
                const double cycle = (double) random.nextInt (1000);
                const double f = 0.01 + 0.98 * random.nextDouble();
                if (std::abs (f - 0.5) < 0.01 || std::abs (f - 0.25) < 0.01)
                    continue; // a break of some shapes
                const double p = cycle + f;
                const double up = CleanCarrier::value (wave, p + h, *shaping, 1, amplitudeSalt);
                const double down = CleanCarrier::value (wave, p - h, *shaping, 1, amplitudeSalt);
                if (std::abs (up) >= 0.999 || std::abs (down) >= 0.999)
                    continue; // the bias's clamp, or the Shape curve's flat end: a slope of 0 either side
                const double numeric = (up - down) / (2.0 * h);
                EXPECT_NEAR (CleanCarrier::slope (wave, p, *shaping, 1, amplitudeSalt), numeric, 2.0e-2 * std::max (1.0, std::abs (numeric)))
                    << "wave " << wave << " at " << p;
            }
}
