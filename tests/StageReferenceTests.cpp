// Each stage alone against its reference, over seeded random controls that change every call (as
// under modulation), both signs of input and every shape: the allowed difference per sample is the
// reference's bound, and the worst difference seen is printed per stage.

#include <gtest/gtest.h>

#include "processor/AmplitudeDSP.h"
#include "processor/OutputLimiter.h"
#include "processor/RingDSP.h"
#include "reference/Reference.h"

#include <cmath>
#include <random>

namespace
{
// Feeds the same input and controls to a production stage and to its reference, call after call,
// and fails at the first sample whose difference exceeds the bound the reference wrote for it. The
// ring and amplitude tests hand two factories to one shared sweep, which takes its controls from a
// random walk; the limiter test runs its own loop. Both sides keep their state for a whole case,
// so they must see the same calls in the same order. The case index seeds the random generators
// and picks rate, channel count and starting mode or wave.
struct Controls
{
    // One walk serves both stages because second and third carry different controls for each; jump
    // picks their ranges by the ring flag.
    float frequency, second, phase, stereoPhase, third, shape, drive, spread, width, mix;
    int wave;
};

// Controls for one call: mostly a step away from the last, sometimes a jump, often an end of a range.
struct ControlWalk
{
    std::mt19937 rng;
    // Half the sample rate, so the walk goes past the ring's own limit of 0.45 of the rate: at
    // 44.1 kHz it reaches 22050 Hz against 19845 Hz.
    float maxFrequency;
    bool ring;
    bool heldFeedback = false; // the ring's feedback at a round 10 %, long enough to settle
    Controls c {};

    // heldFeedback is still false when this calls jump, so whoever sets it afterwards must also
    // set c.third.
    ControlWalk (uint32_t seed, double rate, bool isRing) : rng (seed), maxFrequency ((float) (0.5 * rate)), ring (isRing)
    {
        c.wave = std::uniform_int_distribution<int> (0, 10) (rng);
        jump();
    }

    // Either end, the control's default (where fast paths live), or anything between.
    float in (float lo, float hi, float usual)
    {
        // One draw picks the branch: 0.05 gives lo, 0.15 gives hi, 0.3 gives usual, and from 0.35
        // up a second draw picks a point in the range.
        const double u = std::uniform_real_distribution<double> (0.0, 1.0) (rng);
        if (u < 0.1)
            return lo;
        if (u < 0.2)
            return hi;
        if (u < 0.35)
            return usual;
        return (float) (lo + (hi - lo) * std::uniform_real_distribution<double> (0.0, 1.0) (rng));
    }

    void jump()
    {
        // Uniform in the logarithm, so each octave is equally likely: at 48 kHz half the jumps
        // land below about 35 Hz, the geometric mean of 0.05 and 24000.
        c.frequency = (float) std::exp (std::uniform_real_distribution<double> (std::log (0.05), std::log (maxFrequency)) (rng));
        c.second = ring ? in (-100.0f, 100.0f, 0.0f) : in (0.0f, 1.0f, 1.0f); // fine tune, or depth
        c.phase = in (0.0f, 360.0f, 0.0f);
        c.stereoPhase = in (-180.0f, 180.0f, 0.0f);
        c.third = in (ring ? -0.95f : -1.0f, ring ? 0.95f : 1.0f, 0.0f); // feedback, or bias
        // Overwrites the value after in() has drawn it, so holding the feedback does not shift the
        // random sequence of the controls below.
        if (heldFeedback)
            c.third = 0.1f;
        c.shape = in (0.0f, 1.0f, 0.0f);
        c.drive = in (0.0f, 12.0f, 0.0f);
        c.spread = in (0.0f, 100.0f, 0.0f);
        c.width = in (0.0f, 2.0f, 1.0f);
        c.mix = in (0.0f, 1.0f, 1.0f);
    }

    const Controls& next()
    {
        // 0 jumps, 1 to 3 glide, and 4 to 9 return the last controls unchanged, which gives ramps
        // time to settle. A glide scales the frequency by 2^-0.3 to 2^0.3, so 1000 Hz moves to
        // somewhere between about 812 and 1231 Hz.
        const int what = std::uniform_int_distribution<int> (0, 9) (rng);
        if (what == 0)
            jump();
        else if (what < 4)
        {
            // A glide: the frequency, the smoothed controls and drive move a little.
            c.frequency = std::min (maxFrequency, c.frequency * (float) std::exp2 (std::uniform_real_distribution<double> (-0.3, 0.3) (rng)));
            // Clamped to the wider range of the two stages, so a glide can carry the ring's
            // feedback from 0.95 on to 1.0, beyond what a jump gives.
            const float third = std::clamp (c.third + (float) std::uniform_real_distribution<double> (-0.1, 0.1) (rng), -1.0f, 1.0f);
            if (! heldFeedback)
                c.third = third;
            c.shape = std::clamp (c.shape + (float) std::uniform_real_distribution<double> (-0.1, 0.1) (rng), 0.0f, 1.0f);
            c.spread = std::clamp (c.spread + (float) std::uniform_real_distribution<double> (-5.0, 5.0) (rng), 0.0f, 100.0f);
            c.drive = std::clamp (c.drive + (float) std::uniform_real_distribution<double> (-1.0, 1.0) (rng), 0.0f, 12.0f);
        }
        // A reference to the walk's own member: the next call changes it in place, so use it only
        // within the current call.
        return c;
    }
};

// Different content on the two channels, both signs: noise, a sine, a constant, a square.
float inputSample (int kind, int ch, int n, std::mt19937& rng)
{
    // n counts from the start of the case, so the sine and the square run on smoothly across
    // calls. Only the noise draws from rng, which makes the later call lengths depend on the kind
    // as well.
    switch (kind)
    {
        case 0: return (float) std::uniform_real_distribution<double> (-1.5, 1.5) (rng);
        case 1: return (ch == 0 ? 0.8f : -0.6f) * (float) std::sin (0.0137 * (ch + 1) * n);
        case 2: return ch == 0 ? 0.7f : -0.35f;
        default: return ((n / (37 + ch * 11)) % 2 == 0 ? 1.0f : -1.0f) * 0.9f;
    }
}

struct Worst
{
    // ratio is the difference as a share of its bound; a value near 1 means the bound has little
    // room left.
    double difference = 0.0, ratio = 0.0;
    double steady = 0.0; // outside a driven feedback loop, where nothing amplifies a rounding
};

// Each factory returns a callable that owns one stage, so state carries over from call to call and
// every case starts fresh. The return type has to stay void for ASSERT_LE, which leaves the sweep
// at the first failure, before the summary is printed.
template <typename Real, typename Expected>
void sweepStage (const char* name, bool ring, Real makeReal, Expected makeExpected)
{
    Worst worst;
    for (int i = 0; i < 240; ++i)
    {
        const double rates[] = { 44100.0, 48000.0, 96000.0 };
        const double rate = rates[i % 3];
        const int channels = i % 5 == 4 ? 1 : 2;
        // Without prepare the stage never learns the rate, which then only sets the walk's top
        // frequency.
        const bool prepared = i % 7 != 0; // an unprepared stage takes its controls at once
        // Signal and controls have separate generators, so extra draws in one do not disturb the
        // other. The seeds are fixed, but the standard distributions may give other values with
        // another standard library.
        std::mt19937 rng ((uint32_t) (1000 + i));
        ControlWalk walk ((uint32_t) (5000 + i), rate, ring);
        walk.c.wave = i % 11;
        // An index with i % 6 == 5 also has i % 3 == 2, so the held-feedback cases run at 96 kHz.
        if (ring && i % 6 == 5)
        {
            walk.heldFeedback = true;
            walk.c.third = 0.1f;
        }

        auto real = makeReal (rate, prepared);
        auto expected = makeExpected (rate, prepared);
        // Together with wave i % 11 this covers all 44 pairs of wave and input kind every 44
        // cases: case 13 is wave 2 with kind 1.
        const int kind = (i / 11) % 4;
        // Every eighth case calls with blocks of up to 300 samples: whole 64-sample chunks while
        // the controls glide, and the chunk's last sample.
        const bool longCalls = i % 8 == 3;

        int n = 0;
        for (int call = 0; call < (longCalls ? 40 : 300); ++call)
        {
            const int count = 1 + std::uniform_int_distribution<int> (0, longCalls ? 299 : 30) (rng); // not only 16
            const auto& c = walk.next();
            juce::AudioBuffer<float> a (channels, count + 3), b (channels, count);
            // Bounds start at zero, so a sample the reference gives no bound must match exactly.
            std::vector<double> bounds[2] { std::vector<double> ((size_t) count, 0.0), std::vector<double> ((size_t) count, 0.0) };
            for (int ch = 0; ch < channels; ++ch)
                for (int j = 0; j < count; ++j)
                {
                    const float x = inputSample (kind, ch, n + j, rng);
                    a.setSample (ch, j + 3, x); // the stage works on a range that starts inside the buffer
                    b.setSample (ch, j, x);
                }
            // Raw pointers into this call's buffers, where the reference works in place; with one
            // channel the second entry is not filled in.
            reference::Channel refChannels[2];
            for (int ch = 0; ch < channels; ++ch)
                refChannels[ch] = { b.getWritePointer (ch), bounds[ch].data() };
            real (a, count, c);
            expected (refChannels, channels, count, c);

            for (int ch = 0; ch < channels; ++ch)
                for (int j = 0; j < count; ++j)
                {
                    // Taken in double, so the subtraction adds no float rounding of its own. A NaN
                    // on either side fails the check below, since no comparison with it holds.
                    const double d = std::abs ((double) a.getSample (ch, j + 3) - b.getSample (ch, j));
                    const double bound = bounds[ch][(size_t) j];
                    ASSERT_LE (d, bound) << name << " case " << i << " (wave " << c.wave << ", " << rate << " Hz, "
                                         << channels << " channels), call " << call << ", channel " << ch << ", sample "
                                         << n + j << ": " << a.getSample (ch, j + 3) << " against " << b.getSample (ch, j);
                    worst.difference = std::max (worst.difference, d);
                    if (! (ring && c.drive > 0.001f && c.third != 0.0f))
                        worst.steady = std::max (worst.steady, d);
                    // A zero bound has already forced d to be zero, and 0 / 0 would be NaN.
                    if (bound > 0.0)
                        worst.ratio = std::max (worst.ratio, d / bound);
                }
            n += count;
        }
    }
    std::cout << "[ reference ] " << name << ": worst difference " << worst.difference << " (" << worst.steady
              << " outside driven feedback), worst share of its bound " << worst.ratio << "\n";
}
}

TEST (StageReference, RingStageMatchesItsReference)
{
    sweepStage ("ring", true,
        [] (double rate, bool prepared)
        {
            // Held by shared_ptr so that the stage outlives this factory, and so that the const
            // call operator can still change it.
            auto stage = std::make_shared<tessaran::RingDSP>();
            if (prepared)
                stage->prepare (rate);
            return [stage] (juce::AudioBuffer<float>& b, int count, const Controls& c)
            {
                // The start of 3 has to match the offset at which sweepStage fills and reads
                // buffer a.
                stage->process (b, 3, count, c.frequency, c.second, c.wave, c.phase, c.stereoPhase, c.third, c.shape,
                                c.drive, c.spread, c.width, c.mix);
            };
        },
        [] (double rate, bool prepared)
        {
            auto stage = std::make_shared<reference::RingStage>();
            if (prepared)
                stage->prepare (rate);
            return [stage] (reference::Channel* ch, int channels, int count, const Controls& c)
            {
                // Positional, in the order of the real stage's arguments: two floats swapped here
                // would still compile and show up only as differences.
                stage->process (ch, channels, count, { c.frequency, c.second, c.wave, c.phase, c.stereoPhase, c.third,
                                                       c.shape, c.drive, c.spread, c.width, c.mix });
            };
        });
}

TEST (StageReference, AmplitudeStageMatchesItsReference)
{
    // With ring false, second is a depth from 0 to 1, third is a bias from -1 to 1, and every
    // difference counts as steady.
    sweepStage ("amplitude", false,
        [] (double rate, bool prepared)
        {
            auto stage = std::make_shared<tessaran::AmplitudeDSP>();
            if (prepared)
                stage->prepare (rate);
            return [stage] (juce::AudioBuffer<float>& b, int count, const Controls& c)
            {
                stage->process (b, 3, count, c.frequency, c.second, c.wave, c.phase, c.stereoPhase, c.third, c.shape,
                                c.drive, c.spread, c.width, c.mix);
            };
        },
        [] (double rate, bool prepared)
        {
            auto stage = std::make_shared<reference::AmStage>();
            if (prepared)
                stage->prepare (rate);
            return [stage] (reference::Channel* ch, int channels, int count, const Controls& c)
            {
                stage->process (ch, channels, count, { c.frequency, c.second, c.wave, c.phase, c.stereoPhase, c.third,
                                                       c.shape, c.drive, c.spread, c.width, c.mix });
            };
        });
}

// The limiter over host-sized blocks of loud and quiet passages, with the mode changing now and then.
TEST (StageReference, LimiterMatchesItsReference)
{
    double worstDifference = 0.0;
    for (int i = 0; i < 120; ++i)
    {
        const double rates[] = { 44100.0, 48000.0, 96000.0 };
        const double rate = rates[i % 3];
        const int channels = i % 4 == 3 ? 1 : 2;
        std::mt19937 rng ((uint32_t) (9000 + i));
        tessaran::OutputLimiter real;
        reference::Limiter expected;
        // Prepared for two channels in mono cases too; process is told the actual number.
        real.prepare (rate, 2);
        expected.prepare (rate);
        int mode = i % 6;
        int n = 0;
        for (int call = 0; call < 60; ++call)
        {
            if (std::uniform_int_distribution<int> (0, 9) (rng) == 0)
                mode = std::uniform_int_distribution<int> (-1, 7) (rng); // out-of-range modes are clamped
            const int count = std::uniform_int_distribution<int> (1, 700) (rng);
            // About one block in three is quiet, the others peak near 3.0, roughly 9.5 dB over
            // full scale. The level changes only between blocks, so what a loud block leaves in
            // the limiter is carried into a quiet one.
            const float level = std::uniform_int_distribution<int> (0, 2) (rng) == 0 ? 0.3f : 3.0f;
            juce::AudioBuffer<float> a (channels, count), b (channels, count);
            std::vector<double> bounds[2] { std::vector<double> ((size_t) count, 0.0), std::vector<double> ((size_t) count, 0.0) };
            for (int ch = 0; ch < channels; ++ch)
                for (int j = 0; j < count; ++j)
                {
                    // Drawn once and stored in both buffers; a second draw would give the two
                    // limiters different input. The random factor is positive, so the sine alone
                    // sets the sign.
                    const float x = level * (float) std::sin (0.01 * (n + j) * (ch + 1))
                                    * (float) std::uniform_real_distribution<double> (0.2, 1.0) (rng);
                    a.setSample (ch, j, x);
                    b.setSample (ch, j, x);
                }
            reference::Channel refChannels[2];
            for (int ch = 0; ch < channels; ++ch)
                refChannels[ch] = { b.getWritePointer (ch), bounds[ch].data() };
            real.process (a, channels, count, mode);
            expected.process (refChannels, channels, count, mode);
            for (int ch = 0; ch < channels; ++ch)
                for (int j = 0; j < count; ++j)
                {
                    const double d = std::abs ((double) a.getSample (ch, j) - b.getSample (ch, j));
                    ASSERT_LE (d, bounds[ch][(size_t) j]) << "case " << i << ", mode " << mode << ", " << rate
                                                          << " Hz, channel " << ch << ", sample " << n + j << ": "
                                                          << a.getSample (ch, j) << " against " << b.getSample (ch, j);
                    worstDifference = std::max (worstDifference, d);
                }
            n += count;
        }
    }
    std::cout << "[ reference ] limiter: worst difference " << worstDifference << "\n";
}
