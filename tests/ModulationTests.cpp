#include "TestHelpers.h"
#include "reference/Reference.h"

#include <cmath>
#include <limits>

using P = TessaranAudioProcessor;
using namespace testing_support;

namespace
{
double frac (double x) { return x - std::floor (x); }

void process (P& p, int numSamples, const juce::MidiBuffer& midi = {})
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.clear();
    juce::MidiBuffer copy (midi);
    p.processBlock (buffer, copy);
}

// A bipolar saw without fade shows the LFO's shape phase directly: out = 2f - 1.
void makeSawProbe (P& p, int lfo, bool sync)
{
    setPlain (p, P::lfoID (lfo, "Wave"), 2.0f);
    setPlain (p, P::lfoID (lfo, "Unipolar"), 0.0f);
    setPlain (p, P::lfoID (lfo, "Sync"), sync ? 1.0f : 0.0f);
}

// Ten 64-sample blocks at 48 kHz with the transport stopped at its start, 120 BPM.
void runWithStoppedTransport (P& p, FakePlayHead& head)
{
    head.bpm = 120.0;
    head.ppq = 0.0;
    p.setPlayHead (&head);
    p.prepareToPlay (48000.0, 64);
    for (int b = 0; b < 10; ++b)
        process (p, 64);
}
}

TEST (Modulation, RandomDrawOrderIsLfosThenWanders)
{
    // The audio thread's generator, written independently in the reference: 2u - 1 of its draws.
    reference::Random48 draws;
    float expected[16];
    for (auto& e : expected)
        e = draws.nextBipolar();

    // No host: every LFO free-runs, and switching Retrigger on (it starts off) resets each one
    // with three draws, LFO 1 first.
    P p;
    p.prepareToPlay (48000.0, 16);
    process (p, 16);
    EXPECT_EQ (p.getLfoState (0).held, expected[0]);
    EXPECT_EQ (p.getLfoState (0).from, expected[1]);
    EXPECT_EQ (p.getLfoState (0).to, expected[2]);
    EXPECT_EQ (p.getLfoState (1).held, expected[3]);
    EXPECT_EQ (p.getLfoState (3).to, expected[11]);

    // Then the Wanders: each takes its first step in the same control block, after the LFOs.
    for (int w = 0; w < 4; ++w)
        EXPECT_NEAR (p.getWanderState (w).target, juce::jlimit (-1.0f, 1.0f, expected[12 + w] * 0.5f * 1.5f), 1.0e-6f) << w;
}

// Hours into a song, in host blocks of every kind (odd sizes, single samples, longer than the
// control batch), a synced LFO's phase is exactly the song position's.
TEST (Modulation, LockedLfoFollowsTheSongPositionWithoutDrift)
{
    struct Case { double bpm; std::vector<int> blocks; double startHours; float phaseDeg; int division; };
    const Case cases[] = { { 120.0, { 512 }, 0.0, 0.0f, 4 }, { 173.0, { 37 }, 0.0, 90.0f, 4 }, { 173.0, { 512 }, 2.0, 45.0f, 7 },
                           { 120.0, { 37 }, 3.0, 300.0f, 14 }, { 173.0, { 37 }, 1.5, 0.0f, 11 },
                           { 173.0, { 1024, 37, 512, 999, 16, 1, 7, 100 }, 1.0, 0.0f, 7 } };
    for (const auto& c : cases)
    {
        P p;
        makeSawProbe (p, 0, true);
        setPlain (p, P::lfoID (0, "Phase"), c.phaseDeg);
        setPlain (p, P::lfoID (0, "Division"), (float) c.division);
        FakePlayHead head;
        head.playing = true;
        head.bpm = c.bpm;
        p.setPlayHead (&head);
        const double rate = 48000.0;
        p.prepareToPlay (rate, *std::max_element (c.blocks.begin(), c.blocks.end()));
        const double beats = tessaran::lfoDivisionBeats (c.division);

        // Samples since the song start, so the position is exact sample arithmetic like a host's.
        auto position = (int64_t) (c.startHours * 3600.0 * rate);
        for (int b = 0; b < 4000; ++b)
        {
            const int block = c.blocks[(size_t) b % c.blocks.size()];
            head.ppq = (double) position * c.bpm / 60.0 / rate;
            process (p, block);
            const int lastStart = (block - 1) / 16 * 16;
            const double q = (double) (position + lastStart) * c.bpm / 60.0 / rate;
            const double f = frac (c.phaseDeg / 360.0 + q / beats);
            const float out = p.sourceValues[0].load();
            // Near a wrap the saw jumps from +1 to -1; compare on the circle.
            const double diff = std::abs ((out + 1.0) / 2.0 - f);
            ASSERT_LT (std::min (diff, 1.0 - diff), 2.0e-6) << c.bpm << " block " << b << " of " << block << " samples";
            position += block;
        }
        p.setPlayHead (nullptr);
    }
}

TEST (Modulation, SyncedRateWithoutTransportAndStoppedTransportFreeRuns)
{
    // "2 bars" at 120 BPM free-runs at 0.25 Hz.
    P p;
    makeSawProbe (p, 0, true);
    setPlain (p, P::lfoID (0, "Division"), 14.0f);
    p.prepareToPlay (48000.0, 16);
    for (int b = 0; b < 3000; ++b)
        process (p, 16);
    EXPECT_NEAR (p.getLfoState (0).phase, frac (3000 * 16 * 0.25 / 48000.0), 1.0e-9);

    // Locked while playing, then the transport stops: free running continues from the locked phase.
    P q;
    makeSawProbe (q, 0, true);
    FakePlayHead head;
    head.playing = true;
    head.bpm = 120.0;
    head.ppq = 10.3;
    q.setPlayHead (&head);
    q.prepareToPlay (48000.0, 16);
    process (q, 16);
    EXPECT_TRUE (q.getLfoState (0).locked);
    EXPECT_NEAR (q.getLfoState (0).phase, 0.3, 1.0e-9);
    head.playing = false;
    head.ppq = 55.0; // a stopped host may report anything; the free LFO ignores it
    process (q, 16);
    EXPECT_FALSE (q.getLfoState (0).locked);
    EXPECT_NEAR (q.sourceValues[0].load(), 2.0 * 0.3 - 1.0, 1.0e-6);
    EXPECT_NEAR (q.getLfoState (0).phase, 0.3 + 2.0 * 16 / 48000.0, 1.0e-9);
    q.setPlayHead (nullptr);
}

// A position no song can have (1e12 beats or more, of either sign, or not finite) counts as no
// position: a synced LFO on a playing transport is then not locked to it. Positions just inside
// the bound still lock.
TEST (Modulation, PositionsBeyondAnySongCountAsNone)
{
    const struct { double ppq; bool locks; } cases[] = {
        { 1.0e13, false }, { -1.0e13, false }, { std::numeric_limits<double>::infinity(), false },
        { -std::numeric_limits<double>::infinity(), false }, { std::numeric_limits<double>::quiet_NaN(), false },
        { 1.0e12, false }, { -1.0e12, false }, { 0.999e12, true }, { -0.999e12, true },
    };
    for (const auto& c : cases)
    {
        P p;
        makeSawProbe (p, 0, true);
        FakePlayHead head;
        head.playing = true;
        head.bpm = 120.0;
        head.ppq = c.ppq;
        p.setPlayHead (&head);
        p.prepareToPlay (48000.0, 16);
        process (p, 16);
        EXPECT_EQ (p.getLfoState (0).locked, c.locks) << c.ppq;
        p.setPlayHead (nullptr);
    }
}

TEST (Modulation, TransportStartResetsSyncedLfosEvenWithoutRetrigger)
{
    P p;
    for (int i = 0; i < 2; ++i)
    {
        makeSawProbe (p, i, i == 0); // LFO 1 synced, LFO 2 free
        setPlain (p, P::lfoID (i, "Retrigger"), 0.0f);
        setPlain (p, P::lfoID (i, "Rate"), 3.0f);
    }
    FakePlayHead head;
    runWithStoppedTransport (p, head);
    const auto freeBefore = p.getLfoState (1);
    EXPECT_GT (freeBefore.phase, 0.0);
    EXPECT_FALSE (p.getLfoState (0).hasLastCycle);

    head.playing = true;
    head.ppq = 0.0;
    process (p, 16);
    EXPECT_TRUE (p.getLfoState (0).locked);
    EXPECT_TRUE (p.getLfoState (0).hasLastCycle);
    EXPECT_EQ (p.getLfoState (0).lastCycle, 0); // the reset ran, then cycle 0 began
    EXPECT_NE (p.getLfoState (0).held, 0.0f);
    // The free LFO just advanced: no phase reset, no new random values.
    EXPECT_NEAR (p.getLfoState (1).phase, frac (freeBefore.phase + 3.0 * 16 / 48000.0), 1.0e-9);
    EXPECT_EQ (p.getLfoState (1).held, freeBefore.held);
    p.setPlayHead (nullptr);
}

// A count-in before the song's start: the locked S&H takes a new value at every beat, the one from
// cycle -1 to cycle 0 included (cycle -1 is a cycle like any other).
TEST (Modulation, LockedSampleAndHoldStepsAtEveryBeatOfACountIn)
{
    P p;
    setPlain (p, P::lfoID (0, "Wave"), 5.0f); // S&H
    setPlain (p, P::lfoID (0, "Unipolar"), 0.0f);
    setPlain (p, P::lfoID (0, "Division"), 4.0f); // 1/4
    FakePlayHead head;
    head.bpm = 120.0;
    head.playing = true;
    head.ppq = -2.5;
    p.setPlayHead (&head);
    p.prepareToPlay (48000.0, 16);

    // 120 BPM: a beat is 24 000 samples, 1500 blocks of 16.
    std::vector<float> perBeat;
    float last = 0.0f;
    double previous = -100.0;
    for (int b = 0; b < 1500 * 4; ++b)
    {
        const double q = *head.ppq; // the song position of this block's one control block
        process (p, 16);
        head.ppq = q + 2.0 * 16.0 / 48000.0;
        const float value = p.sourceValues[0].load();
        if (std::floor (q) != std::floor (previous))
            perBeat.push_back (value); // the first block of each beat
        else
            EXPECT_EQ (value, last) << "held inside a beat, block " << b;
        last = value;
        previous = q;
    }
    ASSERT_GE (perBeat.size(), 4u); // beats -3 (from -2.5), -2, -1, 0 and on
    for (size_t k = 1; k < perBeat.size(); ++k)
        EXPECT_NE (perBeat[k], perBeat[k - 1]) << "beat " << k;
    p.setPlayHead (nullptr);
}

// A block without samples carrying the transport's start leaves it to the next block: a free LFO
// with Retrigger still restarts its phase there.
TEST (Modulation, TransportStartInAnEmptyBlockStillRetriggers)
{
    P p;
    makeSawProbe (p, 0, false);
    setPlain (p, P::lfoID (0, "Rate"), 3.0f);
    FakePlayHead head;
    runWithStoppedTransport (p, head);
    EXPECT_GT (p.getLfoState (0).phase, 0.01);

    head.playing = true;
    process (p, 0);
    process (p, 16);
    EXPECT_NEAR (p.getLfoState (0).phase, 3.0 * 16 / 48000.0, 1.0e-9); // reset, then one control block
    p.setPlayHead (nullptr);
}

TEST (Modulation, LfoFadeInHoldsWhileAHostIsStopped)
{
    P p;
    setPlain (p, P::lfoID (0, "Sync"), 0.0f);
    setPlain (p, P::lfoID (0, "Fade"), 2.0f);
    setPlain (p, P::lfoID (0, "Wave"), 4.0f); // square: +1 in the first half cycle
    setPlain (p, P::lfoID (0, "Rate"), 0.01f);
    p.prepareToPlay (48000.0, 480);
    process (p, 16); // retrigger event: fade starts at 0
    EXPECT_NEAR (p.getLfoState (0).fade, 16.0 / 96000.0, 1.0e-12);
    for (int b = 0; b < 99; ++b)
        process (p, 480);
    EXPECT_NEAR (p.getLfoState (0).fade, (16.0 + 99 * 480) / 96000.0, 1.0e-9);
    EXPECT_NEAR (p.sourceValues[0].load(), p.getLfoState (0).fade, 1.0e-6); // unipolar square at +1

    FakePlayHead head;
    head.ppq = 4.0;
    p.setPlayHead (&head);
    const double held = p.getLfoState (0).fade;
    for (int b = 0; b < 50; ++b)
        process (p, 480);
    EXPECT_EQ (p.getLfoState (0).fade, held);
    p.setPlayHead (nullptr);
    for (int b = 0; b < 200; ++b)
        process (p, 480);
    EXPECT_EQ (p.getLfoState (0).fade, 1.0);
}

// A free LFO's step per control block is kept between blocks: a new rate, a block of another
// length (a short last control block) and a new sample rate must each move the phase by their own step.
TEST (Modulation, FreeLfoStepFollowsRateLengthAndSampleRate)
{
    P p;
    setPlain (p, P::lfoID (0, "Sync"), 0.0f);
    struct Step { float rate; int length; double sampleRate; };
    const Step steps[] = { { 3.0f, 16, 48000.0 }, { 3.0f, 37, 48000.0 }, { 7.0f, 37, 48000.0 },
                           { 7.0f, 5, 48000.0 }, { 0.5f, 64, 48000.0 }, { 0.5f, 64, 44100.0 }, { 3.0f, 16, 44100.0 } };
    double expected = 0.0, sampleRate = 0.0;
    for (const auto& step : steps)
    {
        setPlain (p, P::lfoID (0, "Rate"), step.rate);
        if (step.sampleRate != sampleRate)
        {
            sampleRate = step.sampleRate;
            p.prepareToPlay (sampleRate, 64); // restarts the LFO
            expected = 0.0;
        }
        const double rate = getPlain (p, "lfo1Rate");
        for (int b = 0; b < 10; ++b)
        {
            process (p, step.length);
            for (int s = 0; s < step.length; s += 16)
                expected += rate * std::min (16, step.length - s) / sampleRate;
        }
        EXPECT_NEAR (p.getLfoState (0).phase, frac (expected), 1.0e-9) << step.rate << " " << step.length << " " << sampleRate;
    }
}

TEST (Modulation, LfoOutputMappingAndClamps)
{
    struct Case { bool unipolar; float offset; float low, high; };
    const Case cases[] = { { true, -100.0f, 0.0f, 0.0f }, { true, 100.0f, 1.0f, 1.0f }, { false, 100.0f, 0.0f, 1.0f } };
    for (const auto& c : cases)
    {
        P p;
        setPlain (p, P::lfoID (0, "Sync"), 0.0f);
        setPlain (p, P::lfoID (0, "Rate"), 20.0f);
        setPlain (p, P::lfoID (0, "Unipolar"), c.unipolar ? 1.0f : 0.0f);
        setPlain (p, P::lfoID (0, "Offset"), c.offset);
        p.prepareToPlay (44100.0, 16);
        float lo = 2.0f, hi = -2.0f;
        for (int b = 0; b < 500; ++b)
        {
            process (p, 16);
            lo = std::min (lo, p.sourceValues[0].load());
            hi = std::max (hi, p.sourceValues[0].load());
        }
        EXPECT_NEAR (lo, c.low, 1.0e-3f);
        EXPECT_NEAR (hi, c.high, 1.0e-6f);
        EXPECT_NEAR (p.getLfoState (0).phase, frac (500 * 20.0 * 16 / 44100.0), 1.0e-9);
    }
}

// Each entry of the LFO division and Wander period lists lasts what its name says, in quarter
// notes: "1/N" is 4 / N, a triplet ("T") two thirds of that, "N bars" 4 N; indices beyond either
// end take the end's entry.
TEST (Modulation, DivisionsLastWhatTheirNamesSay)
{
    auto beatsOf = [] (const juce::String& name)
    {
        if (name.endsWith ("bar") || name.endsWith ("bars"))
            return 4.0 * name.getIntValue();
        const double plain = 4.0 / name.fromFirstOccurrenceOf ("/", false, false).getIntValue();
        return name.endsWith ("T") ? plain * 2.0 / 3.0 : plain;
    };
    const std::pair<const juce::StringArray*, double (*) (int)> lists[] = {
        { &P::lfoDivisionNames(), tessaran::lfoDivisionBeats }, { &P::wanderPeriodNames(), tessaran::wanderPeriodBeats } };
    for (const auto& [names, beats] : lists)
    {
        for (int i = 0; i < names->size(); ++i)
            EXPECT_NEAR (beats (i), beatsOf ((*names)[i]), 1.0e-12) << (*names)[i];
        EXPECT_EQ (beats (-3), beats (0));
        EXPECT_EQ (beats (names->size() + 4), beats (names->size() - 1));
    }
}

TEST (Modulation, WanderStepTimingAndSmoothing)
{
    P p;
    p.prepareToPlay (48000.0, 16);
    // 0.08 Hz at 48 kHz: one step per 600 000 samples; the first comes at once.
    // (The rate arrives as a float, so the period is 48000 / 0.08f, a hair above 600 000.)
    const double period = 48000.0 / (double) 0.08f;
    p.renderWander (0, 0.08f, 1.0f, 0.8f, 1.0f, true, false, 0.0f, 16);
    EXPECT_DOUBLE_EQ (p.getWanderState (0).countdown, period - 16.0);
    for (int b = 0; b < 37499; ++b)
        p.renderWander (0, 0.08f, 1.0f, 0.8f, 1.0f, true, false, 0.0f, 16);
    EXPECT_NEAR (p.getWanderState (0).countdown, period - 600000.0, 1.0e-6); // not yet due
    p.renderWander (0, 0.08f, 1.0f, 0.8f, 1.0f, true, false, 0.0f, 16);
    EXPECT_NEAR (p.getWanderState (0).countdown, 2.0 * period - 600016.0, 1.0e-6);

    // 64 bars at 120 BPM: the rate the processor passes is (120 / 60) / 256 Hz, a step every 128 s.
    p.renderWander (1, (float) (2.0 / 256.0), 1.0f, 0.8f, 1.0f, true, false, 0.0f, 16);
    EXPECT_NEAR (p.getWanderState (1).countdown, 128.0 * 48000.0 - 16.0, 0.01);

    // Smooth 0 closes 1 - exp(-1/3) of the distance per 16-sample block at 48 kHz.
    P q;
    q.prepareToPlay (48000.0, 16);
    q.renderWander (2, 1.0f, 1.0f, 0.0f, 1.0f, false, false, 0.0f, 16);
    const float target = q.getWanderState (2).target;
    EXPECT_NEAR (q.getWanderState (2).current, target * (1.0 - std::exp (-1.0 / 3.0)), 1.0e-6);

    // Default Smooth 80 %: time constant 2.5 x 0.64 + 0.001 = 1.601 s.
    P r;
    r.prepareToPlay (48000.0, 16);
    r.renderWander (3, 1.0f, 1.0f, 0.8f, 1.0f, false, false, 0.0f, 16);
    EXPECT_NEAR (r.getWanderState (3).current, r.getWanderState (3).target * (1.0 - std::exp (-16.0 / (1.601 * 48000.0))), 1.0e-7);
}

TEST (Modulation, WanderOutputRangeOffsetAndFeel)
{
    P p;
    p.prepareToPlay (48000.0, 16);
    struct Case { float feel, range, offset; bool unipolar; float expected; };
    const Case cases[] = { { 0.0f, 1.0f, 0.0f, true, 0.5f }, { 0.0f, 0.6f, 0.1f, true, 0.4f },
                           { 1.0f, 0.0f, 0.25f, false, 0.25f }, { 1.0f, 0.0f, 1.0f, true, 1.0f },
                           { 1.0f, 0.0f, -3.0f, false, -1.0f }, { 0.0f, 1.0f, 1.0f, true, 1.0f } };
    int index = 0;
    for (const auto& c : cases)
    {
        P fresh;
        fresh.prepareToPlay (48000.0, 16);
        float out = 0.0f;
        for (int b = 0; b < 10; ++b)
            out = fresh.renderWander (index % 4, 5.0f, c.feel, 0.3f, c.range, c.unipolar, true, c.offset, 16);
        EXPECT_NEAR (out, c.expected, 1.0e-6f) << "case " << index;
        ++index;
    }
}

TEST (Modulation, WanderRetriggerOnTransportStart)
{
    P p;
    FakePlayHead head;
    head.bpm = 120.0;
    head.ppq = 0.0;
    p.setPlayHead (&head);
    p.prepareToPlay (48000.0, 64);
    process (p, 64);
    process (p, 64);
    const double before = p.getWanderState (0).countdown;
    head.playing = true;
    process (p, 64);
    // The step happened in the first control block of the block, then three more blocks counted down.
    const double period = 48000.0 / (double) getPlain (p, "wander1Rate");
    EXPECT_NEAR (p.getWanderState (0).countdown, period - 64.0, 1.0e-6);
    EXPECT_LT (before, period - 64.0);
    p.setPlayHead (nullptr);
}

TEST (Modulation, MatrixWorksInNormalisedSpaceWithPerSlotClamp)
{
    struct Slot { int source; int destination; float depth; };
    struct Case { const char* id; float base; std::vector<Slot> slots; float expectedNormalised; };
    const int ringMix = 10, ringFreq = 1;
    const Case cases[] = {
        { "ringMix", 50.0f, { { 9, ringMix, 100.0f }, { 9, ringMix, -100.0f } }, 0.5f },
        { "ringMix", 90.0f, { { 9, ringMix, 100.0f }, { 9, ringMix, -100.0f } }, 0.5f },
        { "ringMix", 50.0f, { { 9, ringMix, 100.0f } }, 1.0f },
        { "ringMix", 50.0f, { { 9, ringMix, -100.0f } }, 0.0f },
        { "ringMix", 50.0f, { { 9, ringMix, 40.0f } }, 0.7f },
        { "ringMix", 30.0f, { { 10, ringMix, 100.0f } }, 0.3f }, // velocity 0: still marked
        { "ringMix", 30.0f, { { 0, ringMix, 100.0f }, { 9, 0, 100.0f } }, -1.0f }, // Off: unmarked
    };
    for (const auto& c : cases)
    {
        P p;
        setPlain (p, c.id, c.base);
        for (size_t i = 0; i < c.slots.size(); ++i)
        {
            setPlain (p, P::modID ((int) i, "Enabled"), 1.0f);
            setPlain (p, P::modID ((int) i, "Source"), (float) c.slots[i].source);
            setPlain (p, P::modID ((int) i, "Destination"), (float) c.slots[i].destination);
            setPlain (p, P::modID ((int) i, "Depth"), c.slots[i].depth);
        }
        p.prepareToPlay (48000.0, 64);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 127), 0);
        process (p, 64, midi);
        EXPECT_NEAR (p.modulatedValues[9].load(), c.expectedNormalised, 1.0e-6f) << c.base << " " << c.slots.size();
        EXPECT_EQ (p.modulatedValues[0].load(), -1.0f);
    }

    // ringFrequency: a set value of 440 Hz sweeps the whole range, through the skewed conversion.
    for (float depth : { 100.0f, -100.0f, 50.0f })
    {
        P p;
        setPlain (p, P::modID (3, "Enabled"), 1.0f);
        setPlain (p, P::modID (3, "Source"), 9.0f);
        setPlain (p, P::modID (3, "Destination"), (float) ringFreq);
        setPlain (p, P::modID (3, "Depth"), depth);
        p.prepareToPlay (48000.0, 64);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (16, 1, 127), 0); // any channel
        process (p, 64, midi);
        std::array<float, 22> plain {};
        p.applyMatrix (plain);
        const double normalised = 0.5 + depth / 200.0;
        const double expected = 0.1 + (20000.0 - 0.1) * std::pow (normalised, 1.0 / 0.18159783);
        EXPECT_NEAR (plain[0], expected, std::max (0.002, expected * 1.0e-4)) << depth;
        EXPECT_NEAR (plain[9], 100.0f, 1.0e-4f); // untouched destinations pass their raw value
    }
}

// Rows, base values and whole states change between blocks: each is seen by the very next block.
TEST (Modulation, MatrixFollowsChangesBetweenBlocks)
{
    P p;
    p.prepareToPlay (48000.0, 64);
    juce::MemoryBlock emptyMatrix;
    p.getStateInformation (emptyMatrix);
    process (p, 64);

    juce::MidiBuffer wheel;
    wheel.addEvent (juce::MidiMessage::controllerEvent (1, 1, 127), 0);
    setPlain (p, "ringMix", 50.0f);
    setPlain (p, P::modID (5, "Enabled"), 1.0f);
    setPlain (p, P::modID (5, "Source"), 9.0f);
    setPlain (p, P::modID (5, "Destination"), 10.0f);
    setPlain (p, P::modID (5, "Depth"), 40.0f);
    process (p, 64, wheel);
    EXPECT_NEAR (p.modulatedValues[9].load(), 0.7f, 1.0e-6f);

    setPlain (p, "ringMix", 30.0f);
    process (p, 64);
    EXPECT_NEAR (p.modulatedValues[9].load(), 0.5f, 1.0e-6f);

    setPlain (p, P::modID (5, "Depth"), -40.0f);
    process (p, 64);
    EXPECT_NEAR (p.modulatedValues[9].load(), 0.1f, 1.0e-6f);

    setPlain (p, P::modID (5, "Destination"), 11.0f);
    process (p, 64);
    EXPECT_EQ (p.modulatedValues[9].load(), -1.0f);
    EXPECT_NE (p.modulatedValues[10].load(), -1.0f);

    p.setStateInformation (emptyMatrix.getData(), (int) emptyMatrix.getSize());
    process (p, 64);
    EXPECT_EQ (p.modulatedValues[10].load(), -1.0f);

    // A route of depth 0 moved while its source rests leaves every value the matrix works on as
    // it was; the display must still follow the route to its new destination.
    setPlain (p, P::modID (5, "Enabled"), 1.0f);
    setPlain (p, P::modID (5, "Source"), 9.0f);
    setPlain (p, P::modID (5, "Depth"), 0.0f);
    setPlain (p, P::modID (5, "Destination"), 1.0f);
    process (p, 64);
    EXPECT_EQ (p.modulatedValues[0].load(), p.parameters.getParameter ("ringFrequency")->getValue());
    setPlain (p, P::modID (5, "Destination"), 2.0f);
    process (p, 64);
    EXPECT_EQ (p.modulatedValues[0].load(), -1.0f);
    EXPECT_EQ (p.modulatedValues[1].load(), p.parameters.getParameter ("ringFine")->getValue());
}

TEST (Modulation, DisabledSlotContributesNothing)
{
    P p;
    setPlain (p, P::modID (0, "Source"), 9.0f);
    setPlain (p, P::modID (0, "Destination"), 10.0f);
    setPlain (p, P::modID (0, "Depth"), -100.0f);
    p.prepareToPlay (48000.0, 64);
    process (p, 64);
    EXPECT_EQ (p.modulatedValues[9].load(), -1.0f);
}

TEST (Modulation, MidiSourcesOnAnyChannel)
{
    P p;
    p.prepareToPlay (48000.0, 64);
    struct Step { juce::MidiMessage message; int source; float expected; };
    const Step steps[] = {
        { juce::MidiMessage::controllerEvent (16, 1, 64), 8, 64.0f / 127.0f },
        { juce::MidiMessage::noteOn (3, 60, (juce::uint8) 100), 9, 100.0f / 127.0f },
        { juce::MidiMessage::noteOn (3, 61, (juce::uint8) 0), 9, 100.0f / 127.0f },  // velocity 0 is a note-off
        { juce::MidiMessage::noteOff (3, 60, (juce::uint8) 5), 9, 100.0f / 127.0f },
        { juce::MidiMessage::aftertouchChange (5, 60, 90), 10, 90.0f / 127.0f },
        { juce::MidiMessage::channelPressureChange (9, 30), 10, 30.0f / 127.0f },
        { juce::MidiMessage::controllerEvent (1, 2, 127), 8, 64.0f / 127.0f },        // not the mod wheel
    };
    for (const auto& step : steps)
    {
        juce::MidiBuffer midi;
        midi.addEvent (step.message, 3);
        process (p, 64, midi);
        EXPECT_FLOAT_EQ (p.sourceValues[(size_t) step.source].load(), step.expected) << step.message.getDescription();
    }
}

TEST (Modulation, InputEnvelopeRisesFastAndDecaysByPointNineTwo)
{
    P p;
    p.prepareToPlay (48000.0, 16);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> loud (2, 16);
    fill (loud, 0.8f);
    p.processBlock (loud, midi);
    EXPECT_NEAR (p.sourceValues[11].load(), 0.8f * 0.45f, 1.0e-6f);
    float envelope = p.sourceValues[11].load();
    for (int b = 0; b < 5; ++b)
    {
        process (p, 16);
        EXPECT_NEAR (p.sourceValues[11].load(), envelope * 0.92f, 1.0e-6f);
        envelope *= 0.92f;
    }
    juce::AudioBuffer<float> huge (2, 16);
    fill (huge, -3.0f);
    p.processBlock (huge, midi);
    EXPECT_NEAR (p.sourceValues[11].load(), envelope + (1.0f - envelope) * 0.45f, 1.0e-6f); // peak capped at 1
}

// The matrix converts modulated targets itself, all at once; it must agree with each parameter's
// own conversion (range, skew, snapping, clamping) everywhere, including outside 0..1.
TEST (Modulation, TargetConversionMatchesTheParameters)
{
    P p;
    const auto& ranges = p.getTargetRanges();
    for (size_t k = 0; k < P::targetIDs.size(); ++k)
        EXPECT_TRUE (ranges.convertsInline (k)) << P::targetIDs[k];

    auto check = [&] (float x)
    {
        std::array<float, P::numTargets> in, out;
        in.fill (x);
        ranges.convert (in, out);
        for (size_t k = 0; k < P::targetIDs.size(); ++k)
            ASSERT_EQ (out[k], p.parameters.getParameter (P::targetIDs[k])->convertFrom0to1 (x)) << P::targetIDs[k] << " " << x;
    };
    for (int i = -20; i <= 20020; ++i)
        check ((float) i / 20000.0f);
    for (const float x : { std::nextafter (0.0f, 1.0f), 1.0e-30f, 0.99999994f })
        check (x);
}

// Ranges the matrix cannot convert itself (their own mapping functions, a symmetric skew, no
// snapping interval) are asked of their parameter, and a missing parameter gives 0; the plain
// ones beside them still convert inline, and every value agrees with the parameter's own.
TEST (Modulation, TargetRangesAskWhatTheyCannotConvert)
{
    using Range = juce::NormalisableRange<float>;
    juce::AudioParameterFloat plain ({ "plain", 1 }, "plain", Range (20.0f, 20000.0f, 0.01f, 0.3f), 440.0f);
    juce::AudioParameterFloat mapped ({ "mapped", 1 }, "mapped",
                                      Range (-5.0f, 5.0f,
                                             [] (float s, float e, float x) { return s + (e - s) * x * x * x; },
                                             [] (float s, float e, float v) { return std::cbrt ((v - s) / (e - s)); }),
                                      0.0f);
    juce::AudioParameterFloat symmetric ({ "symmetric", 1 }, "symmetric", Range (-10.0f, 10.0f, 0.1f, 0.5f, true), 0.0f);
    juce::AudioParameterFloat continuous ({ "continuous", 1 }, "continuous", Range (-1.0f, 3.0f), 0.0f);
    std::array<juce::RangedAudioParameter*, 5> parameters { &plain, &mapped, &symmetric, &continuous, nullptr };

    tessaran::TargetRanges<5> ranges;
    ranges.build (parameters);
    EXPECT_TRUE (ranges.convertsInline (0));
    for (size_t k = 1; k < parameters.size(); ++k)
        EXPECT_FALSE (ranges.convertsInline (k)) << k;

    for (int i = -20; i <= 2020; ++i)
    {
        const float x = (float) i / 2000.0f;
        std::array<float, 5> in, out;
        in.fill (x);
        ranges.convert (in, out);
        for (size_t k = 0; k < 4; ++k)
            ASSERT_EQ (out[k], parameters[k]->convertFrom0to1 (x)) << k << " " << x;
        ASSERT_EQ (out[4], 0.0f);
    }
}

TEST (Modulation, BranchlessFloorIsFloor)
{
    for (const float x : { 0.0f, 0.5f, 1.0f, -0.5f, -1.0f, -1.5f, 2.9999998f, -2.0000002f, 8388607.5f, -8388607.5f,
                           8388608.0f, 1.0e20f, -1.0e20f, std::numeric_limits<float>::infinity() })
        EXPECT_EQ (tessaran::floorBranchless (x), std::floor (x)) << x;
    EXPECT_TRUE (std::isnan (tessaran::floorBranchless (std::numeric_limits<float>::quiet_NaN())));
}
