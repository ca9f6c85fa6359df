/*
 * Runs the processor's randomise actions and checks what they change, by comparing snapshots of
 * the normalised parameter values taken before and after. The draws come from a dice sequence that
 * starts the same in every processor and moves on as actions use it, so some tests spend draws
 * first to reach other outcomes. Actions also name undo transactions, which are read back here,
 * and batchEditActive lets several of them share the caller's. The last test saves random sounds,
 * loads them into a new processor and plays that copy.
 */
#include "TestHelpers.h"
#include "reference/Reference.h"

using P = TessaranAudioProcessor;
using namespace testing_support;

namespace
{
// The snapshot follows the order of getParameters(), so a position in it is also the parameter's
// index; the tests rely on this to get from a changed value back to a parameter's name.
std::vector<float> allValues (P& p)
{
    std::vector<float> v;
    for (auto* param : p.getParameters())
        v.push_back (param->getValue());
    return v;
}

float normalised (P& p, const juce::String& id) { return p.parameters.getParameter (id)->getValue(); }

// Compares exactly, without a tolerance, and returns the indices in rising order. b must be at
// least as long as a, which holds for two snapshots of the same processor type.
std::vector<int> changedIndices (const std::vector<float>& a, const std::vector<float>& b)
{
    std::vector<int> changed;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            changed.push_back ((int) i);
    return changed;
}
}

TEST (Randomisation, EffectDiceRepeatFromOneStartToTheNext)
{
    // The dice's generator (seed 0x54534E47), written independently in the reference.
    reference::Random48 dice;
    dice.seed = 0x54534E47;
    // A braced list is evaluated from left to right, so the draws land in sequence order: the
    // first sets the frequency, the second the fine tune and the third the phase.
    const float first3[] = { dice.nextFloat(), dice.nextFloat(), dice.nextFloat() };

    // Two separate processors must agree on every parameter, which shows that neither moves the
    // other's dice on.
    P a, b;
    a.randomiseEffectParameters();
    b.randomiseEffectParameters();
    EXPECT_EQ (allValues (a), allValues (b));
    // The draw is scaled on the normalised range: a draw of 0.5 gives 0.18 + 0.385 = 0.565. The
    // two checks below use plain units, and their tolerance of 0.051 leaves room for rounding to
    // the nearest 0.1.
    EXPECT_NEAR (normalised (a, "ringFrequency"), 0.18f + 0.77f * first3[0], 1.0e-4f);
    EXPECT_NEAR (getPlain (a, "ringFine"), -100.0f + 200.0f * first3[1], 0.051f);
    EXPECT_NEAR (getPlain (a, "ringPhase"), 360.0f * first3[2], 0.051f);
    EXPECT_EQ (a.undoManager.getUndoDescription(), "Randomise effect parameters");

    const auto first = allValues (a);
    // A second call goes on in the sequence instead of starting from the seed again, so the values
    // must differ.
    a.randomiseEffectParameters();
    EXPECT_NE (allValues (a), first);
}

TEST (Randomisation, EffectDiceStayInsideTheirMusicalRanges)
{
    P p;
    P fresh;
    // One processor is kept for all runs, so the limits are tested against 300 successive
    // stretches of the dice.
    for (int run = 0; run < 300; ++run)
    {
        p.randomiseEffectParameters();
        ASSERT_LE (getPlain (p, "ringDrive"), 3.0f);
        ASSERT_LE (getPlain (p, "amDrive"), 3.0f);
        for (auto* id : { "ringMix", "amMix", "ringWidth", "amWidth" })
            ASSERT_GE (getPlain (p, id), 20.0f - 1.0e-4f) << id;
        ASSERT_GE (getPlain (p, "amDepth"), 10.0f - 1.0e-4f);
        ASSERT_LE (std::abs (getPlain (p, "ringFeedback")), 72.0f + 1.0e-4f);
        ASSERT_LE (std::abs (getPlain (p, "amBias")), 85.0f + 1.0e-4f);
        // Drawn on the normalised scale (values below the interval's resolution snap to it).
        ASSERT_GE (getPlain (p, "ringFrequency"), 1.6f);
        ASSERT_LE (getPlain (p, "ringFrequency"), 15200.0f);
        ASSERT_LE (getPlain (p, "amFrequency"), 4400.0f);
    }
    // These controls lie outside the effect dice and must still equal those of a processor that
    // was never randomised, even after 300 runs.
    for (auto* id : { "masterMix", "masterOutput", "effectOrder", "frequencyDisplay", "limiterMode", "lfo1Rate", "mod1Depth" })
        EXPECT_EQ (normalised (p, id), normalised (fresh, id)) << id;
}

TEST (Randomisation, LfoAndWanderTiming)
{
    P p;
    const auto before = allValues (p);
    p.randomiseLfoTiming (false); // all four synced by default: only the divisions move
    for (int index : changedIndices (before, allValues (p)))
        EXPECT_TRUE (p.getParameters()[index]->getName (100).endsWith ("Division")) << index;
    EXPECT_EQ (p.undoManager.getUndoDescription(), "Randomise LFO timing");

    bool sawFree = false, sawSynced = false;
    for (int run = 0; run < 20; ++run)
    {
        const auto prior = allValues (p);
        p.randomiseLfoTiming (true);
        EXPECT_EQ (p.undoManager.getUndoDescription(), "Randomise LFO timing + mode");
        for (int i = 0; i < 4; ++i)
        {
            // Read after the roll, because the new mode decides which control had to stay: a
            // synced LFO keeps its old rate, a free one its old division.
            const bool synced = getPlain (p, P::lfoID (i, "Sync")) > 0.5f;
            (synced ? sawSynced : sawFree) = true;
            const auto untouched = synced ? P::lfoID (i, "Rate") : P::lfoID (i, "Division");
            const int index = p.parameters.getParameter (untouched)->getParameterIndex();
            EXPECT_EQ (allValues (p)[(size_t) index], prior[(size_t) index]) << untouched;
        }
    }
    // Over 80 rolls (20 runs of four LFOs) both modes must turn up, otherwise one side of the
    // check above was never exercised.
    EXPECT_TRUE (sawFree && sawSynced);

    // Wanders start free: timing without mode moves only their rates.
    const auto prior = allValues (p);
    p.randomiseWanderTiming (false);
    for (int index : changedIndices (prior, allValues (p)))
        EXPECT_TRUE (p.getParameters()[index]->getName (100).endsWith ("Rate")) << index;
    // Indices count from 0 and undo names from 1, so index 2 reads as Wander 3.
    p.randomiseWanderTimingFor (2);
    EXPECT_EQ (p.undoManager.getUndoDescription(), "Randomise Wander 3");
    p.randomiseLfoShapeAndTiming (9); // a large index acts on the fourth
    EXPECT_EQ (p.undoManager.getUndoDescription(), "Randomise LFO 4");
}

TEST (Randomisation, MatrixOnAFreshProcessorFillsSixRows)
{
    for (int run = 0; run < 5; ++run)
    {
        P p;
        for (int warm = 0; warm < run; ++warm)
            p.randomiseEffectParameters(); // start the matrix dice from different draws
        p.randomiseMatrixAssignments();
        int enabled = 0;
        for (int row = 0; row < 24; ++row)
        {
            if (getPlain (p, P::modID (row, "Enabled")) < 0.5f)
                continue;
            ++enabled;
            const float source = getPlain (p, P::modID (row, "Source"));
            EXPECT_GE (source, 1.0f);
            EXPECT_LE (source, 8.0f);
            EXPECT_GE (getPlain (p, P::modID (row, "Destination")), 1.0f);
            // Depth can have either sign, so the range is tested on its magnitude.
            const float depth = std::abs (getPlain (p, P::modID (row, "Depth")));
            EXPECT_GE (depth, 12.0f - 0.051f);
            EXPECT_LE (depth, 95.0f + 0.051f);
        }
        EXPECT_EQ (enabled, 6);
    }
}

TEST (Randomisation, MatrixKeepsActiveRowsInPlace)
{
    bool sawVelocity = false;
    for (int run = 0; run < 40; ++run)
    {
        P p;
        for (int warm = 0; warm < run; ++warm)
            p.randomiseWanderTimingFor (0); // a different stretch of the dice sequence each run
        // Source 10 lies outside the usual 1 to 8 and becomes a candidate only because an active
        // row uses it. Rows 3 and 7 appear as Mod 4 and Mod 8 in the parameter names.
        for (const auto& [row, source] : { std::pair<int, float> { 3, 2.0f }, { 7, 10.0f } })
        {
            setPlain (p, P::modID (row, "Enabled"), 1.0f);
            setPlain (p, P::modID (row, "Source"), source);
            setPlain (p, P::modID (row, "Destination"), 5.0f);
        }
        setPlain (p, P::modID (9, "Source"), 11.0f); // inactive: neither changed nor a candidate
        const auto prior = allValues (p);
        p.randomiseMatrixAssignments();
        for (int index : changedIndices (prior, allValues (p)))
        {
            const auto name = p.getParameters()[index]->getName (100);
            EXPECT_TRUE (name.startsWith ("Mod 4 ") || name.startsWith ("Mod 8 ")) << name;
        }
        for (int row : { 3, 7 })
        {
            const float source = getPlain (p, P::modID (row, "Source"));
            // Source 11 would fail here, which proves that the inactive row 9 adds nothing to the
            // candidates.
            EXPECT_TRUE ((source >= 1.0f && source <= 8.0f) || source == 10.0f) << source;
            sawVelocity |= source == 10.0f;
        }
    }
    // Source 10 must be drawn at least once in the 40 runs, to show that it really is among the
    // candidates.
    EXPECT_TRUE (sawVelocity);
}

TEST (Randomisation, ContiguousMatrixStartsAtTheFirstRow)
{
    P p;
    // The processor is reused, so a short fill after a longer one must also clear the old rows:
    // with nine rows filled and then four, rows 4 to 8 have to read 0.
    for (int run = 0; run < 30; ++run)
    {
        p.randomiseMatrixContiguous();
        EXPECT_EQ (p.undoManager.getUndoDescription(), "Randomise matrix (contiguous)");
        int row = 0;
        // Stops at the first disabled row, or at 24 when all are filled, in which case the loop
        // below has nothing to check.
        while (row < 24 && getPlain (p, P::modID (row, "Enabled")) > 0.5f)
            ++row;
        EXPECT_GE (row, 1);
        for (; row < 24; ++row)
            for (auto* suffix : { "Enabled", "Source", "Destination", "Depth" })
                ASSERT_EQ (getPlain (p, P::modID (row, suffix)), 0.0f) << row << suffix;
    }
}

TEST (Randomisation, BatchEditsFoldIntoTheCallersTransaction)
{
    P p;
    p.undoManager.beginNewTransaction ("Randomise effects + order + LFOs + matrix");
    // While this is set, the next four actions open no transaction of their own; without it the
    // last one would leave its own name as the undo description.
    p.batchEditActive = true;
    p.randomiseEffectParameters();
    p.randomiseMatrixAssignments();
    p.randomiseLfoTiming (true);
    p.requestOrderSwap();
    EXPECT_EQ (p.undoManager.getUndoDescription(), "Randomise effects + order + LFOs + matrix");
    p.randomiseLfoShapeAndTiming (-1); // always opens its own
    p.batchEditActive = false;
    EXPECT_EQ (p.undoManager.getUndoDescription(), "Randomise LFO shapes + timing");
}

// Random sounds made with the dice survive save and load exactly and play safely.
TEST (Randomisation, RandomSoundsRoundTripAndStayUnderTheCeiling)
{
    // This processor carries its settings and dice from sound to sound, while each copy is new, so
    // no audio state reaches the next sound.
    P p;
    juce::Random rng (77);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int sound = 0; sound < 200; ++sound)
    {
        p.randomiseEffectParameters();
        p.randomiseLfoTiming (true);
        p.randomiseWanderTiming (true);
        p.randomiseLfoShapeAndTiming (-1);
        if (sound % 3 == 0)
            p.randomiseMatrixAssignments();
        else
            p.randomiseMatrixContiguous();
        if (sound % 2 == 0)
            p.requestOrderSwap();
        // Cycles through modes 1 to 5 (sound 7 gives 1 + 2 = 3); mode 0 is left out of the ceiling
        // check.
        p.setParameterPlain ("limiterMode", (float) (1 + sound % 5));
        // +12 dB is a gain of about 3.98, which puts the limiter modes under load.
        p.setParameterPlain ("masterOutput", 12.0f);

        juce::MemoryBlock saved, again;
        p.getStateInformation (saved);
        P copy;
        copy.setStateInformation (saved.getData(), (int) saved.getSize());
        const auto differing = changedIndices (allValues (copy), allValues (p));
        // The message is evaluated only when the assertion fails, so differing[0] is not read from
        // an empty list.
        ASSERT_TRUE (differing.empty()) << sound << ": " << p.getParameters()[differing[0]]->getName (100)
                                        << " " << allValues (p)[(size_t) differing[0]] << " vs " << allValues (copy)[(size_t) differing[0]];
        copy.getStateInformation (again);
        // Saving the copy again must give the same bytes, which also covers any saved data that is
        // not a parameter value.
        ASSERT_EQ (again, saved) << sound;

        copy.prepareToPlay (48000.0, 512);
        for (int block = 0; block < 8; ++block)
        {
            // processBlock writes its output into the same buffer, so fresh noise from -1 up to
            // just under 1 is needed for each block.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, 2.0f * rng.nextFloat() - 1.0f);
            copy.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                {
                    const float v = buffer.getSample (ch, i);
                    ASSERT_TRUE (std::isfinite (v)) << sound;
                    ASSERT_LE (std::abs (v), 0.96605f) << sound;
                }
        }
    }
}
