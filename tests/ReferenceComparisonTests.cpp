// The processor against the reference in tests/reference, sample by sample, over a seeded sweep of
// settings that reaches every parameter's range. The allowed difference of each sample is the
// reference's own bound (float roundings carried through the signal path; see
// reference/ReferenceBounds.h); the controls (sources and matrix) must agree to the bit.
//
// A failure names the case; rerun just that one with
//   TESSARAN_REFERENCE_CASE=<case> build/tests/tessaran_tests --gtest_filter='ReferenceComparison.*'

#include "TestHelpers.h"
#include "reference/Reference.h"
#include "reference/ReferenceBounds.h"
#include "reference/ReferenceSweep.h"
#include "processor/FastMath.h"
#include "processor/VectorClones.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

using namespace testing_support;
using reference::sweep::Case;
using reference::sweep::Life;

namespace
{
int onlyCase()
{
    const char* s = std::getenv ("TESSARAN_REFERENCE_CASE");
    return s != nullptr ? std::atoi (s) : -1;
}

struct Worst
{
    double difference = 0.0, ratio = 0.0;
    int64_t loose = 0; // samples whose bound allows more than -60 dB
    void note (double d, double bound)
    {
        difference = std::max (difference, d);
        if (bound > 0.0)
            ratio = std::max (ratio, d / bound);
        loose += bound > 1.0e-3 ? 1 : 0;
    }
};

std::string rerun (const Case& c)
{
    return "\n  rerun: TESSARAN_REFERENCE_CASE=" + std::to_string (c.index)
           + " build/tests/tessaran_tests --gtest_filter='ReferenceComparison.*'";
}

// The array kernels of the width the case asks for (never wider than the processor has).
struct KernelWidth
{
    const bool avx512 = tessaran::fastmath::useAvx512, avx2 = tessaran::fastmath::useAvx2;
    explicit KernelWidth (int width)
    {
        tessaran::fastmath::useAvx512 = avx512 && width == 0;
        tessaran::fastmath::useAvx2 = avx2 && width <= 1;
    }
    ~KernelWidth()
    {
        tessaran::fastmath::useAvx512 = avx512;
        tessaran::fastmath::useAvx2 = avx2;
    }
};

// Runs one case through both; false (with the first difference printed) when they part.
bool runCase (const Case& c, Worst& worst, int64_t& ambiguous, std::set<std::pair<int, int>>& routes)
{
    const KernelWidth kernels (c.kernelWidth);
    TessaranAudioProcessor p;
    const auto set = c.channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    TessaranAudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (! p.setBusesLayout (layout))
    {
        ADD_FAILURE() << "layout refused";
        return false;
    }
    reference::Processor ref (p.parameters);
    reference::sweep::Transport transport (c);
    p.setPlayHead (&transport);

    c.applySettings (p.parameters, 0);
    if (c.life != Life::unprepared)
    {
        p.prepareToPlay (c.rate, c.announcedBlock);
        ref.prepare (c.rate, c.channels);
    }
    c.applySettings (p.parameters, 1); // some controls change after preparing

    std::vector<double> bounds[2];
    const int64_t looseBefore = worst.loose;
    int start = 0;
    for (size_t b = 0; b < c.blocks.size(); ++b)
    {
        const int N = c.blocks[b];
        c.applyAutomation (p.parameters, (int) b);
        if (c.resetsBefore ((int) b))
        {
            p.dspResetPending = true;
            ref.requestReset();
        }
        if ((int) b == c.halfWay() && (c.life == Life::preparedAgain || c.life == Life::releasedOnly))
        {
            p.releaseResources();
            ref.releaseResources();
            if (c.life == Life::preparedAgain)
            {
                p.prepareToPlay (c.laterRate, c.announcedBlock);
                ref.prepare (c.laterRate, c.channels);
                if (p.getLatencySamples() != ref.latency())
                {
                    ADD_FAILURE() << "case " << c.index << ": latency " << p.getLatencySamples() << ", expected "
                                  << ref.latency() << rerun (c);
                    return false;
                }
            }
        }

        juce::AudioBuffer<float> real (c.channels, N), expected (c.channels, N);
        c.fillInput (real, start);
        expected.makeCopyOf (real);
        auto midi = c.midiFor ((int) b, N);
        const auto position = transport.getPosition();

        if (c.bypasses ((int) b))
        {
            p.processBlockBypassed (real, midi);
            ref.processBypassed (expected, bounds);
        }
        else
        {
            for (const auto& r : c.activeRoutes (p.parameters))
                routes.insert (r);
            p.processBlock (real, midi);
            ref.process (expected, bounds, midi, position);
        }
        transport.advance (N);

        for (int ch = 0; ch < c.channels; ++ch)
        {
            for (int i = 0; i < N; ++i)
            {
                const double a = real.getSample (ch, i), e = expected.getSample (ch, i);
                const double bound = bounds[ch][(size_t) i] + reference::bounds::flushFloor;
                const double d = std::abs (a - e);
                if (! std::isfinite (a) || ! (d <= bound))
                {
                    ADD_FAILURE() << "case " << c.index << " (" << c.describe (p.parameters) << ")\n  channel " << ch
                                  << ", sample " << start + i << " (block " << b << " of " << N << " samples, index "
                                  << i << "): processor " << a << ", reference " << e << ", difference " << d
                                  << " allowed " << bound << rerun (c);
                    return false;
                }
                worst.note (d, bound);
            }
        }

        // Each source and each destination's modulated value of the last control block.
        for (size_t k = 0; k < 12; ++k)
            if (p.sourceValues[k].load() != ref.sourceValues[k])
            {
                ADD_FAILURE() << "case " << c.index << " (" << c.describe (p.parameters) << "): source " << k + 1
                              << " after block " << b << ": processor " << p.sourceValues[k].load() << ", reference "
                              << ref.sourceValues[k] << rerun (c);
                return false;
            }
        for (size_t k = 0; k < 22; ++k)
            if (p.modulatedValues[k].load() != ref.modulatedValues[k])
            {
                ADD_FAILURE() << "case " << c.index << " (" << c.describe (p.parameters) << "): destination "
                              << TessaranAudioProcessor::targetIDs[k] << " after block " << b << ": processor "
                              << p.modulatedValues[k].load() << ", reference " << ref.modulatedValues[k] << rerun (c);
                return false;
            }
        start += N;
    }
    ambiguous += ref.ambiguousCarrierSamples();
    // Without a driven feedback loop nothing in the path amplifies a rounding by much, and without a
    // carrier on the edge of a jump nothing is in doubt: every bound stays tight, so the comparison
    // keeps its power there.
    if (ref.drivenFeedbackSamples() == 0 && ref.ambiguousCarrierSamples() == 0)
    {
        EXPECT_EQ (worst.loose, looseBefore) << "case " << c.index << " (" << c.describe (p.parameters)
                                             << ") has loose bounds";
    }
    p.setPlayHead (nullptr);
    return true;
}
}

TEST (ReferenceComparison, SweepOfSettingsMatchesTheReference)
{
    const int only = onlyCase();
    Worst worst;
    int64_t ambiguous = 0, samples = 0;
    std::set<std::pair<int, int>> routes;
    int failures = 0;
    for (int i = 0; i < reference::sweep::numCases; ++i)
    {
        if (only >= 0 && i != only)
            continue;
        const Case c (i);
        if (! runCase (c, worst, ambiguous, routes) && ++failures >= 3)
            break;
        samples += c.totalSamples() * c.channels;
    }
    if (only < 0 && failures == 0)
    {
        // The sweep reaches every route from a source to a destination.
        EXPECT_EQ (routes.size(), (size_t) (12 * 22));
        std::cout << "[ reference ] " << samples << " samples, worst difference " << worst.difference
                  << ", worst share of its bound " << worst.ratio << ", samples next to a carrier jump " << ambiguous
                  << ", samples allowed more than 1e-3: " << worst.loose << "\n";
    }
}

// The stages and the limiter are compiled twice (baseline and AVX2, picked by the kernels' flag);
// both copies must give the same bits, every carrier shape, driven feedback, mono and stereo.
TEST (ReferenceComparison, BothCopiesOfTheStagesGiveTheSameBits)
{
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__)
    ASSERT_TRUE (tessaran::hasAvx2Copy); // else this would compare the baseline copy with itself
#endif
    if (! tessaran::hasAvx2Copy || ! tessaran::fastmath::useAvx2)
        GTEST_SKIP() << "no AVX2 copy on this processor";

    // Odd waves: no drive and no feedback anywhere (the stages' plain paths); even: driven loops.
    auto render = [] (int channels, int wave, bool wide)
    {
        const KernelWidth kernels (wide ? 1 : 2);
        TessaranAudioProcessor p;
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        TessaranAudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        p.setBusesLayout (layout);
        setPlain (p, "ringWave", (float) wave);
        setPlain (p, "amWave", (float) (10 - wave));
        setPlain (p, "ringShape", 60.0f);
        setPlain (p, "ringDrive", wave % 2 == 0 ? 12.0f : 0.0f);
        setPlain (p, "amDrive", wave % 2 == 0 ? 6.0f : 0.0f);
        setPlain (p, "ringFeedback", wave % 2 != 0 ? 0.0f : wave % 4 == 0 ? -80.0f : 95.0f);
        setPlain (p, "ringSpread", 100.0f);
        setPlain (p, "amSpread", 37.0f);
        setPlain (p, "masterMix", 25.0f);
        setPlain (p, "limiterMode", (float) (wave % 6));
        p.prepareToPlay (48000.0, 37);
        juce::Random rng (wave + 17 * channels);
        juce::AudioBuffer<float> out (channels, 37 * 120);
        juce::MidiBuffer midi;
        for (int start = 0; start < out.getNumSamples(); start += 37)
        {
            juce::AudioBuffer<float> block (channels, 37);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < 37; ++i)
                    block.setSample (ch, i, (rng.nextFloat() * 2.0f - 1.0f) * (ch == 0 ? 1.5f : 0.7f));
            p.processBlock (block, midi);
            for (int ch = 0; ch < channels; ++ch)
                out.copyFrom (ch, start, block, ch, 0, 37);
        }
        return out;
    };
    for (const int channels : { 1, 2 })
        for (int wave = 0; wave <= 10; ++wave)
        {
            const auto wide = render (channels, wave, true), plain = render (channels, wave, false);
            ASSERT_GT (wide.getMagnitude (0, wide.getNumSamples()), 0.1f) << channels << " channels, wave " << wave;
            for (int ch = 0; ch < channels; ++ch)
                ASSERT_EQ (std::memcmp (wide.getReadPointer (ch), plain.getReadPointer (ch), sizeof (float) * (size_t) wide.getNumSamples()), 0)
                    << channels << " channels, wave " << wave << ", channel " << ch;
        }
}
