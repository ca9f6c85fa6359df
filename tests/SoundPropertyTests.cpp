// Properties of the sound that hold whatever the implementation, over seeded random settings.

#include "TestHelpers.h"
#include "reference/ReferenceSweep.h"

#include <cmath>
#include <functional>
#include <memory>

using namespace testing_support;
using reference::sweep::Case;

namespace
{
constexpr float ceiling = 0.96605f;

struct Run
{
    std::unique_ptr<TessaranAudioProcessor> processor = std::make_unique<TessaranAudioProcessor>();
    juce::AudioBuffer<float> output;
};

// One case's settings (with overrides), its input, its block cutting and its MIDI, stereo.
Run render (const Case& c, const std::function<void (TessaranAudioProcessor&)>& overrides,
            const std::function<void (juce::AudioBuffer<float>&, int)>& input = {})
{
    Run run;
    auto& p = *run.processor;
    reference::sweep::Transport transport (c);
    p.setPlayHead (&transport);
    c.applySettings (p.parameters, 0);
    overrides (p);
    p.prepareToPlay (c.rate, c.largestBlock());
    run.output.setSize (2, c.totalSamples());
    int start = 0;
    for (size_t b = 0; b < c.blocks.size(); ++b)
    {
        juce::AudioBuffer<float> block (2, c.blocks[b]);
        if (input)
            input (block, start);
        else
            c.fillInput (block, start);
        auto midi = c.midiFor ((int) b, c.blocks[b]);
        p.processBlock (block, midi);
        transport.advance (c.blocks[b]);
        for (int ch = 0; ch < 2; ++ch)
            run.output.copyFrom (ch, start, block, ch, 0, c.blocks[b]);
        start += c.blocks[b];
    }
    p.setPlayHead (nullptr);
    return run;
}

void set (TessaranAudioProcessor& p, const char* id, float plain) { setPlain (p, id, plain); }

// The ring stage alone on the signal: the AM stage at mix 0, the master section neutral, no limiter.
void ringAlone (TessaranAudioProcessor& p)
{
    set (p, "amMix", 0.0f);
    set (p, "ringMix", 100.0f);
    set (p, "ringFeedback", 0.0f);
    set (p, "masterMix", 100.0f);
    set (p, "masterOutput", 0.0f);
    set (p, "limiterMode", 0.0f);
    for (int slot = 0; slot < 24; ++slot)
        set (p, TessaranAudioProcessor::modID (slot, "Enabled").toRawUTF8(), 0.0f);
}

constexpr int numCases = 40;
}

// With no feedback, half a cycle of Ring Phase negates the ring's wet signal for the shapes whose
// second half-cycle is the first negated, at any drive, shape, spread and stereo phase.
TEST (SoundProperties, HalfACycleOfRingPhaseNegatesTheProduct)
{
    for (const int wave : { 0, 1, 3 }) // Sine, Triangle, Square
    {
        for (int i = 0; i < numCases; ++i)
        {
            const Case c (i);
            const float phase = (float) ((i * 37) % 180);
            auto base = [&] (TessaranAudioProcessor& p, float ringPhase)
            {
                ringAlone (p);
                set (p, "ringWave", (float) wave);
                set (p, "ringPhase", ringPhase);
            };
            const auto a = render (c, [&] (auto& p) { base (p, phase); });
            const auto b = render (c, [&] (auto& p) { base (p, phase + 180.0f); });
            int compared = 0;
            for (int ch = 0; ch < 2; ++ch)
                for (int n = 0; n < c.totalSamples(); ++n)
                {
                    const float x = a.output.getSample (ch, n), y = b.output.getSample (ch, n);
                    const float tolerance = 2.0e-5f * std::max (1.0f, std::abs (x));
                    if (std::abs (x + y) <= tolerance)
                    {
                        ++compared;
                        continue;
                    }
                    // A square's edge may fall between the two runs' rounded positions: one sample
                    // keeps its sign. Any other difference is a fault.
                    ASSERT_TRUE (wave == 3 && std::abs (x - y) <= tolerance)
                        << "wave " << wave << ", case " << i << ", channel " << ch << ", sample " << n << ": " << x
                        << " and " << y;
                }
            EXPECT_GT (compared, c.totalSamples()) << wave << " " << i;
        }
    }
}

// Mix 0 passes the input through untouched (after the limiter's delay): either both stage mixes at
// 0, or the master mix at 0 with the output at 0 dB.
TEST (SoundProperties, MixZeroPassesTheInputBitForBit)
{
    const std::function<void (TessaranAudioProcessor&)> rows[] = {
        [] (TessaranAudioProcessor& p) { set (p, "ringMix", 0.0f); set (p, "amMix", 0.0f); set (p, "masterOutput", 0.0f); },
        [] (TessaranAudioProcessor& p) { set (p, "masterMix", 0.0f); set (p, "masterOutput", 0.0f); },
    };
    for (size_t row = 0; row < std::size (rows); ++row)
    {
        for (int i = 0; i < numCases; ++i)
        {
            const Case c (i);
            const auto run = render (c, [&] (auto& p)
            {
                rows[row] (p);
                set (p, "limiterMode", 0.0f);
                // Routes could move the mixes or the output: none.
                for (int slot = 0; slot < 24; ++slot)
                    set (p, TessaranAudioProcessor::modID (slot, "Enabled").toRawUTF8(), 0.0f);
            });
            const int L = run.processor->getLatencySamples();
            juce::AudioBuffer<float> input (2, c.totalSamples());
            c.fillInput (input, 0);
            for (int ch = 0; ch < 2; ++ch)
                for (int n = L; n < c.totalSamples(); ++n)
                {
                    float x = input.getSample (ch, n - L);
                    x = std::isfinite (x) ? x : 0.0f;
                    ASSERT_EQ (run.output.getSample (ch, n), x) << "row " << row << ", case " << i << ", channel " << ch
                                                                << ", sample " << n;
                }
        }
    }
}

// The limiting and clipping modes hold every sample at or under the ceiling, however loud.
TEST (SoundProperties, LimitingModesNeverExceedTheCeiling)
{
    for (int mode = 1; mode <= 5; ++mode)
        for (int i = 0; i < numCases; ++i)
        {
            const Case c (i);
            const auto run = render (c, [&] (auto& p)
            {
                set (p, "limiterMode", (float) mode);
                set (p, "masterOutput", 12.0f);
            }, [&] (juce::AudioBuffer<float>& b, int start)
            {
                c.fillInput (b, start);
                b.applyGain (4.0f);
            });
            for (int ch = 0; ch < 2; ++ch)
                for (int n = 0; n < c.totalSamples(); ++n)
                    ASSERT_LE (std::abs (run.output.getSample (ch, n)), ceiling)
                        << "mode " << mode << ", case " << i << ", channel " << ch << ", sample " << n;
        }
}

// One setting rendered twice by two processors gives the same bits: random shapes, Wanders and
// LFO draws included.
TEST (SoundProperties, TwoRunsOfOneSettingAreIdentical)
{
    for (int i = 0; i < numCases; ++i)
    {
        const Case c (i);
        const auto a = render (c, [] (auto&) {});
        const auto b = render (c, [] (auto&) {});
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (0, std::memcmp (a.output.getReadPointer (ch), b.output.getReadPointer (ch),
                                       sizeof (float) * (size_t) c.totalSamples()))
                << "case " << i << ", channel " << ch;
    }
}
