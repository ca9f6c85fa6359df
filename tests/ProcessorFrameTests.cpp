#include "TestHelpers.h"
#include "support/LookAhead.h"

#include <cmath>
#include <tuple>

using P = TessaranAudioProcessor;
using namespace testing_support;

namespace
{
P::BusesLayout layout (juce::AudioChannelSet in, juce::AudioChannelSet out)
{
    P::BusesLayout l;
    l.inputBuses.add (in);
    l.outputBuses.add (out);
    return l;
}

void processSilence (P& p, int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}
}

TEST (ProcessorFrame, FixedAnswersToTheHost)
{
    P p;
    EXPECT_EQ (p.getName(), "Tessaran");
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 0.1);
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_TRUE (p.getProgramName (0).isEmpty());
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
}

TEST (ProcessorFrame, AcceptsOnlyEqualMonoOrStereoLayouts)
{
    P p;
    const auto mono = juce::AudioChannelSet::mono(), stereo = juce::AudioChannelSet::stereo();
    EXPECT_TRUE (p.isBusesLayoutSupported (layout (mono, mono)));
    EXPECT_TRUE (p.isBusesLayoutSupported (layout (stereo, stereo)));
    EXPECT_FALSE (p.isBusesLayoutSupported (layout (mono, stereo)));
    EXPECT_FALSE (p.isBusesLayoutSupported (layout (stereo, mono)));
    EXPECT_FALSE (p.isBusesLayoutSupported (layout (juce::AudioChannelSet::createLCR(), juce::AudioChannelSet::createLCR())));
    EXPECT_FALSE (p.isBusesLayoutSupported (layout (juce::AudioChannelSet::disabled(), juce::AudioChannelSet::disabled())));
}

// Every limiter mode and bypass delay the input by the look-ahead, which the processor reports as
// its latency; bypass applies neither the output gain, the mix nor the clipper (the input is over
// the ceiling). Different impulses on the two channels.
TEST (ProcessorFrame, EveryModeAndBypassDelayByTheReportedLatency)
{
    for (const auto& [rate, latency] : lookAheadSamples)
        for (int mode = -1; mode < 6; ++mode) // -1: bypassed (with the hard clipper and -24 dB set)
        {
            P p;
            setPlain (p, "ringMix", 0.0f);
            setPlain (p, "amMix", 0.0f);
            setPlain (p, "limiterMode", mode < 0 ? 4.0f : (float) mode);
            if (mode < 0)
                setPlain (p, "masterOutput", -24.0f);
            p.prepareToPlay (rate, 512);
            EXPECT_EQ (p.getLatencySamples(), latency) << rate;
            const float level[2] = { mode < 0 ? 1.7f : 0.5f, -0.4f };
            const int at[2] = { 10, 13 };
            juce::AudioBuffer<float> buffer (2, 512);
            buffer.clear();
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, at[ch], level[ch]);
            juce::MidiBuffer midi;
            if (mode < 0)
                p.processBlockBypassed (buffer, midi);
            else
                p.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                {
                    const float v = buffer.getSample (ch, i);
                    if (i != at[ch] + latency)
                        ASSERT_EQ (v, 0.0f) << rate << " Hz, mode " << mode << ", channel " << ch << ", sample " << i;
                    else if (mode < 0)
                        EXPECT_EQ (v, level[ch]) << rate << " Hz, channel " << ch;
                    else
                        EXPECT_NE (v, 0.0f) << rate << " Hz, mode " << mode << ", channel " << ch;
                }
        }
}

TEST (ProcessorFrame, TransportStartsJumpsAndTempo)
{
    P p;
    // LFO 1 free at 3 Hz with Retrigger: a restart shows as its phase starting again from 0.
    setPlain (p, P::lfoID (0, "Sync"), 0.0f);
    setPlain (p, P::lfoID (0, "Rate"), 3.0f);
    FakePlayHead head;
    p.setPlayHead (&head);
    p.prepareToPlay (48000.0, 480);

    // Stopped with a position: nothing restarts.
    head.bpm = 120.0;
    head.ppq = 0.0;
    processSilence (p, 480);
    EXPECT_FALSE (p.isHostPlaying());
    EXPECT_TRUE (std::isnan (TessaranProcessorTestAccess::expectedNextPpq (p)));

    // Start: restarted for the first control block only (cleared after each control block).
    head.playing = true;
    processSilence (p, 480);
    EXPECT_TRUE (p.isHostPlaying());
    EXPECT_FALSE (p.wasTransportRestarted());
    EXPECT_DOUBLE_EQ (TessaranProcessorTestAccess::expectedNextPpq (p), 0.0 + 2.0 * 480 / 48000.0);

    struct Step { double ppqDelta; bool restart; };
    const Step steps[] = { { 0.0, false }, { 0.1, false }, { 0.13, true }, { -0.2, true }, { 0.125, false } };
    for (const auto& step : steps)
    {
        const double expected = TessaranProcessorTestAccess::expectedNextPpq (p);
        head.ppq = expected + step.ppqDelta;
        const double phaseBefore = p.getLfoState (0).phase;
        processSilence (p, 16);
        const double advanced = 3.0 * 16 / 48000.0;
        const double phase = p.getLfoState (0).phase;
        EXPECT_NEAR (phase, step.restart ? advanced : std::fmod (phaseBefore + advanced, 1.0), 1.0e-9) << step.ppqDelta;
        EXPECT_DOUBLE_EQ (TessaranProcessorTestAccess::expectedNextPpq (p), *head.ppq + 2.0 * 16 / 48000.0);
        // An empty block leaves the transport alone: no restart is seen or lost there.
        const double expectedNext = TessaranProcessorTestAccess::expectedNextPpq (p);
        juce::AudioBuffer<float> empty (2, 0);
        juce::MidiBuffer midi;
        head.ppq = *head.ppq + 5.0;
        p.processBlock (empty, midi);
        EXPECT_DOUBLE_EQ (TessaranProcessorTestAccess::expectedNextPpq (p), expectedNext);
    }

    // Tempo clamping and a host without tempo.
    head.bpm = 10.0;
    processSilence (p, 16);
    EXPECT_DOUBLE_EQ (p.getHostBpm(), 20.0);
    head.bpm = 500.0;
    processSilence (p, 16);
    EXPECT_DOUBLE_EQ (p.getHostBpm(), 400.0);
    head.bpm = {};
    processSilence (p, 16);
    EXPECT_DOUBLE_EQ (p.getHostBpm(), 400.0);

    // Without a play head position the expectation is dropped but playing/tempo hold.
    head.hasPosition = false;
    processSilence (p, 16);
    EXPECT_TRUE (p.isHostPlaying());
    EXPECT_TRUE (std::isnan (TessaranProcessorTestAccess::expectedNextPpq (p)));
    p.setPlayHead (nullptr);
}

TEST (ProcessorFrame, TenSampleBlockAdvancesEachScopeByFive)
{
    P p;
    p.prepareToPlay (48000.0, 512);
    processSilence (p, 10);
    EXPECT_EQ (p.ringScopeWritePos.load(), 5);
    EXPECT_EQ (p.amScopeWritePos.load(), 5);
    processSilence (p, 16); // four values per full control block
    EXPECT_EQ (p.ringScopeWritePos.load(), 9);
    processSilence (p, 512 - 16 * 2);
    EXPECT_EQ (p.amScopeWritePos.load(), (9 + 30 * 4) % 128);
}

TEST (ProcessorFrame, ScopeHoldsTheStageOutputDecimatedByStride)
{
    P p;
    setPlain (p, "ringMix", 0.0f); // ring passes the input: the ring scope shows the input
    setPlain (p, "amMix", 0.0f);
    p.prepareToPlay (48000.0, 512);
    // A full control block (every fourth sample) and a block of ten (every second), then one of
    // ten where the scope's clamp at 1.5 shows.
    juce::AudioBuffer<float> buffer (2, 26);
    for (int i = 0; i < 26; ++i)
    {
        buffer.setSample (0, i, 0.01f * (float) i);
        buffer.setSample (1, i, 0.03f * (float) i);
    }
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    const int taken[] = { 0, 4, 8, 12, 16, 18, 20, 22, 24 };
    for (int j = 0; j < 9; ++j)
        EXPECT_NEAR (p.ringScope[(size_t) j].load(), 0.02f * (float) taken[j], 1.0e-6f) << j;

    buffer.setSize (2, 10);
    for (int i = 0; i < 10; ++i)
    {
        buffer.setSample (0, i, 0.1f * (float) i);
        buffer.setSample (1, i, 0.3f * (float) i);
    }
    p.processBlock (buffer, midi);
    for (int j = 0; j < 5; ++j)
        EXPECT_NEAR (p.ringScope[(size_t) (9 + j)].load(), juce::jmin (1.5f, 0.2f * (float) (2 * j)), 1.0e-6f) << j;

    for (int i = 0; i < 10; ++i) // and at -1.5 below
    {
        buffer.setSample (0, i, -0.1f * (float) i);
        buffer.setSample (1, i, -0.3f * (float) i);
    }
    p.processBlock (buffer, midi);
    for (int j = 0; j < 5; ++j)
        EXPECT_NEAR (p.ringScope[(size_t) (14 + j)].load(), juce::jmax (-1.5f, -0.2f * (float) (2 * j)), 1.0e-6f) << j;
}

// The master section mixes linearly between the dry input and the stages' output, then applies
// the output gain. The ring stage alone makes a wet signal unlike the dry one (the AM stage is
// dry): the input times a 440 Hz sine from phase 0. Different content on the two channels, host
// blocks of 100 samples.
TEST (ProcessorFrame, MasterMixIsLinearBetweenDryAndWetThenGain)
{
    struct Case { float mix, outputDb; };
    const Case cases[] = { { 25.0f, 0.0f }, { 25.0f, -6.0f }, { 100.0f, 6.0f }, { 0.0f, -24.0f }, { 70.0f, 12.0f } };
    const double rate = 48000.0, twoPi = 6.283185307179586;
    auto input = [&] (int ch, int n)
    {
        return ch == 0 ? 0.6 * std::sin (twoPi * 1000.0 * n / rate) : -0.4 + 0.3 * std::sin (twoPi * 300.0 * n / rate);
    };
    for (const auto& c : cases)
    {
        P p;
        setPlain (p, "amMix", 0.0f);
        setPlain (p, "masterMix", c.mix);
        setPlain (p, "masterOutput", c.outputDb);
        setPlain (p, "limiterMode", 0.0f);
        p.prepareToPlay (rate, 100);
        const int L = p.getLatencySamples();
        const double mix = c.mix / 100.0, gain = std::pow (10.0, c.outputDb / 20.0);
        juce::AudioBuffer<float> buffer (2, 100);
        juce::MidiBuffer midi;
        for (int start = 0; start < 2000; start += 100)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 100; ++i)
                    buffer.setSample (ch, i, (float) input (ch, start + i));
            p.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 100; ++i)
                {
                    const int n = start + i - L;
                    double expected = 0.0;
                    if (n >= 0)
                    {
                        const double dry = (float) input (ch, n), wet = dry * std::sin (twoPi * 440.0 * n / rate);
                        expected = ((wet - dry) * mix + dry) * gain;
                    }
                    ASSERT_NEAR (buffer.getSample (ch, i), expected, 3.0e-6) << "mix " << c.mix << ", output " << c.outputDb
                                                                               << " dB, channel " << ch << ", sample " << n;
                }
        }
    }
}

TEST (ProcessorFrame, OrderSwapIsOneUndoStepEach)
{
    P p;
    p.requestOrderSwap();
    EXPECT_EQ (getPlain (p, "effectOrder"), 1.0f);
    EXPECT_EQ (p.undoManager.getUndoDescription(), "Swap effect order");
    p.requestOrderSwap();
    EXPECT_EQ (getPlain (p, "effectOrder"), 0.0f);
    EXPECT_EQ (p.undoManager.getNumActionsInCurrentTransaction(), 1);
    EXPECT_TRUE (p.undoManager.undo());
    EXPECT_EQ (getPlain (p, "effectOrder"), 1.0f);
    EXPECT_TRUE (p.undoManager.undo());
    EXPECT_EQ (getPlain (p, "effectOrder"), 0.0f);
    EXPECT_FALSE (p.undoManager.canUndo());

    // Inside a batch edit the swap joins the caller's transaction.
    p.undoManager.beginNewTransaction ("Batch");
    p.batchEditActive = true;
    p.requestOrderSwap();
    p.requestOrderSwap();
    p.batchEditActive = false;
    EXPECT_EQ (p.undoManager.getUndoDescription(), "Batch");
    EXPECT_TRUE (p.undoManager.undo());
    EXPECT_FALSE (p.undoManager.canUndo());
}

TEST (ProcessorFrame, DspResetRestartsCarriersButKeepsSmoothedFrequency)
{
    P p;
    p.prepareToPlay (48000.0, 512);
    setPlain (p, "ringFrequency", 1000.0f);
    processSilence (p, 512);
    EXPECT_GT (p.getRing().getPosition().cycles[0] + p.getRing().getPosition().phase[0], 0.0);
    p.dspResetPending = true;
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    p.processBlock (empty, midi);
    EXPECT_FALSE (p.dspResetPending.load());
    EXPECT_EQ (p.getRing().getPosition().cycles[0], 0);
    EXPECT_EQ (p.getRing().getPosition().phase[0], 0.0);
    EXPECT_EQ (p.getAmplitude().getPosition().phase[1], 0.0);
    EXPECT_FLOAT_EQ (p.getRing().getFrequencySmoother().getTarget(), 1000.0f);
}

TEST (ProcessorFrame, MonoLayoutProcessesChannelZeroOnly)
{
    P p;
    ASSERT_TRUE (p.setBusesLayout (layout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono())));
    setPlain (p, "ringWidth", 0.0f);
    p.prepareToPlay (48000.0, 64);
    const auto out = runConstant (p, 0.5f, 4096, 64, 1);
    for (float v : out)
        ASSERT_TRUE (std::isfinite (v));
    // Width is ignored on mono: the ring product keeps its sign swings (mid of a single channel would not).
    EXPECT_LT (*std::min_element (out.begin(), out.end()), -0.05f);
}

TEST (ProcessorFrame, OutputDoesNotDependOnHowTheHostCutsBlocks)
{
    // The same noise through the same settings, cut into blocks of 512, 16, 48 and 768 samples
    // (longer than the stretch of controls worked out ahead of the stages), with controls changed
    // between blocks at the same sample: every output sample must be identical.
    // Without modulation, whole blocks of equal controls take one pass through the stages; with
    // it, the controls move every 16 samples wherever the host cuts.
    auto render = [] (int blockSize, int setup)
    {
        P p;
        if (setup == 2)
        {
            setPlain (p, P::lfoID (0, "Rate"), 7.0f);
            setPlain (p, P::wanderID (1, "Rate"), 2.0f);
            const std::tuple<int, int, float> routes[] = { { 1, 1, 60.0f }, { 1, 12, -80.0f }, { 6, 21, 50.0f } };
            for (size_t r = 0; r < std::size (routes); ++r)
            {
                const auto [source, destination, depth] = routes[r];
                setPlain (p, P::modID ((int) r, "Enabled"), 1.0f);
                setPlain (p, P::modID ((int) r, "Source"), (float) source);
                setPlain (p, P::modID ((int) r, "Destination"), (float) destination);
                setPlain (p, P::modID ((int) r, "Depth"), depth);
            }
        }
        if (setup == 1)
        {
            for (const auto& [id, value] : { std::pair<const char*, float> { "ringWave", 10.0f }, { "amWave", 6.0f },
                                             { "ringShape", 60.0f }, { "ringDrive", 9.0f }, { "amDrive", 4.0f },
                                             { "ringSpread", 80.0f }, { "ringFeedback", -70.0f }, { "amStereoPhase", 90.0f } })
                setPlain (p, id, value);
        }
        p.prepareToPlay (48000.0, 512);
        juce::Random rng (7);
        juce::AudioBuffer<float> all (2, 3072);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < all.getNumSamples(); ++i)
                all.setSample (ch, i, rng.nextFloat() - 0.5f);
        juce::MidiBuffer midi;
        for (int s = 0; s < all.getNumSamples(); s += blockSize)
        {
            if (s == 1536)
            {
                setPlain (p, "ringFrequency", 1200.0f); // ramps over the next blocks
                setPlain (p, "amDepth", 40.0f);
                setPlain (p, "masterOutput", -3.0f);
            }
            juce::AudioBuffer<float> block (all.getArrayOfWritePointers(), 2, s, blockSize);
            p.processBlock (block, midi);
        }
        std::vector<float> out (all.getReadPointer (0), all.getReadPointer (0) + all.getNumSamples());
        out.insert (out.end(), all.getReadPointer (1), all.getReadPointer (1) + all.getNumSamples());
        return out;
    };

    for (const int setup : { 0, 1, 2 })
    {
        const auto whole = render (512, setup);
        EXPECT_EQ (whole, render (16, setup)) << setup;
        EXPECT_EQ (whole, render (48, setup)) << setup;
        EXPECT_EQ (whole, render (768, setup)) << setup;
    }
}

// A host buffer with more channels than the layout (some hosts hand over their whole bus): the
// channels past the layout's outputs are the host's, and stay as they were.
TEST (ProcessorFrame, ChannelsBeyondTheLayoutAreLeftAlone)
{
    P p;
    p.prepareToPlay (48000.0, 37);
    juce::AudioBuffer<float> b (4, 37);
    juce::MidiBuffer midi;
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < 37; ++i)
            b.setSample (ch, i, (ch % 2 == 0 ? 0.25f : -0.5f) * (float) (i + 1) / 37.0f);
    const juce::AudioBuffer<float> before (b);
    p.processBlock (b, midi);
    for (int ch = 2; ch < 4; ++ch)
        for (int i = 0; i < 37; ++i)
            ASSERT_EQ (b.getSample (ch, i), before.getSample (ch, i)) << "channel " << ch << ", sample " << i;
}

// Some hosts send blocks without channels or without samples (to pass on parameter changes). A
// block without samples runs no control block; one without channels runs its control blocks with
// an input peak of 0 (the sources move on, a pending reset is taken) and leaves the audio state
// alone: the next block sounds as it would have without it.
TEST (ProcessorFrame, BlocksWithoutChannelsOrSamplesPassAndPlayingGoesOn)
{
    P p, twin;
    for (auto* q : { &p, &twin })
    {
        setPlain (*q, P::lfoID (0, "Sync"), 0.0f);
        setPlain (*q, P::lfoID (0, "Rate"), 5.0f);
        q->prepareToPlay (48000.0, 64);
    }
    juce::MidiBuffer midi;
    auto play = [&] (P& q)
    {
        juce::AudioBuffer<float> b (2, 64);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                b.setSample (ch, i, ch == 0 ? 0.25f : -0.5f);
        q.processBlock (b, midi);
        return b;
    };
    play (p);
    play (twin);
    const double phase = p.getLfoState (0).phase;
    const float envelope = p.getInputEnvelope();
    ASSERT_GT (envelope, 0.0f);
    EXPECT_NEAR (phase, 5.0 * 64.0 / 48000.0, 1.0e-8); // the rate as the parameter holds it

    juce::AudioBuffer<float> noChannels (0, 64), noSamples (2, 0);
    p.processBlock (noSamples, midi);
    EXPECT_EQ (p.getLfoState (0).phase, phase);
    EXPECT_EQ (p.getInputEnvelope(), envelope);

    p.dspResetPending = true;
    p.processBlock (noChannels, midi);
    EXPECT_FALSE (p.dspResetPending.load());
    EXPECT_NEAR (p.getLfoState (0).phase, 2.0 * phase, 1.0e-12); // a block's step again
    float decayed = envelope;
    for (int k = 0; k < 4; ++k) // four control blocks of silence
        decayed += (0.0f - decayed) * 0.08f;
    EXPECT_FLOAT_EQ (p.getInputEnvelope(), decayed);

    for (int k = 0; k < 3; ++k)
    {
        p.processBlock (noChannels, midi);
        p.processBlock (noSamples, midi);
    }
    twin.dspResetPending = true; // the twin takes the same reset at the start of its next block
    const auto out = play (p), expected = play (twin);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
        {
            ASSERT_TRUE (std::isfinite (out.getSample (ch, i))) << "channel " << ch << ", sample " << i;
            ASSERT_EQ (out.getSample (ch, i), expected.getSample (ch, i)) << "channel " << ch << ", sample " << i;
        }
}

// The master output gain follows every change, also to a value that equals another control's
// (the master mix in percent and the output in dB share 0 to 12).
TEST (ProcessorFrame, MasterOutputFollowsEveryChange)
{
    for (const float mix : { 0.0f, 12.0f })
    {
        P p;
        setPlain (p, "masterMix", mix);
        setPlain (p, "masterOutput", -6.0f);
        p.prepareToPlay (48000.0, 480);
        juce::MidiBuffer midi;
        auto lastSampleAfter = [&] (float outputDb)
        {
            setPlain (p, "masterOutput", outputDb);
            juce::AudioBuffer<float> b (2, 480);
            for (int block = 0; block < 10; ++block)
            {
                for (int ch = 0; ch < 2; ++ch)
                    juce::FloatVectorOperations::fill (b.getWritePointer (ch), ch == 0 ? 0.1f : -0.05f, 480);
                p.processBlock (b, midi);
            }
            return b.getSample (0, 479);
        };
        lastSampleAfter (-6.0f);
        if (mix == 0.0f)
            EXPECT_NEAR (lastSampleAfter (mix), 0.1f, 1.0e-6f) << mix; // fully dry: the gain alone
        else
        {
            const float raised = lastSampleAfter (mix), lowered = lastSampleAfter (-6.0f);
            EXPECT_GT (raised, lowered * 1.5f) << mix; // +18 dB on the wet/dry sum
        }
    }
}
