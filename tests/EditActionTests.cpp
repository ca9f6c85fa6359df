#include "TestHelpers.h"
#include "processor/PresetStorage.h"

#include <algorithm>

using P = TessaranAudioProcessor;
using namespace testing_support;

// With the values already at their defaults there is nothing to undo, yet the DSP reset is still
// requested.
TEST (EditActions, InitOnAFreshProcessorRecordsNothingButResets)
{
    P p;
    p.resetToInit();
    EXPECT_FALSE (p.undoManager.canUndo());
    EXPECT_TRUE (p.dspResetPending.load());
}

TEST (EditActions, InitUndoesInOneStep)
{
    P p;
    P fresh;
    p.setParameterPlain ("ringFrequency", 3000.0f);
    p.setParameterPlain ("lfo2Wave", 5.0f);
    p.setParameterPlain ("mod4Enabled", 1.0f);
    p.setParameterPlain ("limiterMode", 0.0f);
    p.setMidiCcSlot (0, { 9, 0, 0, false, true });
    // Normalised values are kept in parameter order, so that undo can be checked by index against
    // exactly what stood before Init.
    std::vector<float> edited;
    for (auto* param : p.getParameters())
        edited.push_back (param->getValue());

    p.resetToInit();
    EXPECT_EQ (p.undoManager.getUndoDescription(), "Init");
    for (int i = 0; i < 195; ++i)
        EXPECT_EQ (p.getParameters()[i]->getValue(), fresh.getParameters()[i]->getValue()) << i;
    EXPECT_EQ (p.getMidiCcForParameter ("ringFrequency"), 9); // mappings untouched

    // Init has raised this flag itself, so it is lowered first: only then does the next check
    // prove that the undo raises it too.
    p.dspResetPending = false;
    ASSERT_TRUE (p.performUndo());
    EXPECT_TRUE (p.dspResetPending.load());
    for (int i = 0; i < 195; ++i)
        EXPECT_EQ (p.getParameters()[i]->getValue(), edited[(size_t) i]) << i;
}

TEST (EditActions, SetParameterPlainClampsAndUsesTheSkewedRange)
{
    P p;
    p.setParameterPlain ("limiterMode", 1.0f);
    EXPECT_FALSE (p.undoManager.canUndo());
    // Clamps to 5, the top of the range, instead of being refused.
    p.setParameterPlain ("limiterMode", 7.0f);
    EXPECT_EQ (getPlain (p, "limiterMode"), 5.0f);
    p.setParameterPlain ("ringFrequency", 20.0f);
    // The range runs from 0.1 to 20000 with a skew exponent: 19.9 / 19999.9 is about 0.000995,
    // which the exponent lifts to about 0.285.
    const double expected = std::pow ((20.0 - 0.1) / (20000.0 - 0.1), 0.18159783);
    EXPECT_NEAR (p.parameters.getParameter ("ringFrequency")->getValue(), expected, 1.0e-5);
    EXPECT_NEAR (getPlain (p, "ringFrequency"), 20.0f, 1.0e-3f);
    p.setParameterPlain ("noSuchParameter", 3.0f); // ignored
}

TEST (EditActions, StageInitsMatrixEnableAndEmptyUndo)
{
    P p;
    p.setParameterPlain ("ringMix", 10.0f);
    p.setParameterPlain ("ringWave", 4.0f);
    p.setParameterPlain ("amBias", 50.0f);
    p.initRingStage();
    EXPECT_EQ (p.undoManager.getUndoDescription(), "Init Ring Mod");
    EXPECT_NEAR (getPlain (p, "ringMix"), 100.0f, 1.0e-4f);
    EXPECT_EQ (getPlain (p, "ringWave"), 0.0f);
    EXPECT_NEAR (getPlain (p, "amBias"), 50.0f, 1.0e-4f);
    p.initAmplitudeStage();
    EXPECT_EQ (p.undoManager.getUndoDescription(), "Init Amplitude Mod");
    EXPECT_NEAR (getPlain (p, "amBias"), 0.0f, 1.0e-4f);

    p.undoManager.beginNewTransaction ("Batch");
    // While this is set, the stage init joins the open transaction instead of starting its own, so
    // the name stays "Batch".
    p.batchEditActive = true;
    p.setParameterPlain ("ringMix", 10.0f);
    p.initRingStage();
    p.batchEditActive = false;
    EXPECT_EQ (p.undoManager.getUndoDescription(), "Batch");

    // Rows outside the matrix change nothing and record nothing; the last row is enabled.
    std::vector<float> before;
    for (auto* param : p.getParameters())
        before.push_back (param->getValue());
    p.undoManager.beginNewTransaction ("Rows");
    p.enableMatrixRow (24);
    p.enableMatrixRow (-1);
    for (int i = 0; i < (int) before.size(); ++i)
        EXPECT_EQ (p.getParameters()[i]->getValue(), before[(size_t) i]) << i;
    EXPECT_EQ (p.undoManager.getNumActionsInCurrentTransaction(), 0);
    EXPECT_EQ (getPlain (p, "mod1Enabled"), 0.0f);
    // Rows count from 0 and parameter names from 1, so row 23 is mod24; mod23 staying off catches
    // a slip by one.
    p.enableMatrixRow (23);
    EXPECT_EQ (getPlain (p, "mod24Enabled"), 1.0f);
    EXPECT_EQ (getPlain (p, "mod23Enabled"), 0.0f);

    P empty;
    // Lowered so that a raised flag afterwards could only come from the failed undo or redo.
    empty.dspResetPending = false;
    const int generation = empty.midiMappingGeneration.load();
    EXPECT_FALSE (empty.performUndo());
    EXPECT_FALSE (empty.performRedo());
    EXPECT_FALSE (empty.dspResetPending.load());
    EXPECT_EQ (empty.midiMappingGeneration.load(), generation);
}

// A host left every switch and choice at a fraction of its setting (0.7 for an On, a third of a
// step beside an entry): an undo, a redo and a state load each leave every one of them at its
// setting's own value, as a host then reads it.
TEST (EditActions, UndoRedoAndLoadsLeaveNoFractionOnASwitchOrChoice)
{
    const auto leaveFractions = [] (P& p)
    {
        int n = 0;
        for (auto* param : p.getParameters())
            if (param->isDiscrete() || param->isBoolean())
            {
                const float width = 1.0f / (float) (juce::jmax (2, param->getNumSteps()) - 1);
                const float v = param->getValue();
                param->setValueNotifyingHost (v + (v < 0.5f ? 1.0f : -1.0f) * width / 3.0f);
                ++n;
            }
        return n;
    };
    const auto expectSettled = [] (P& p, const char* when)
    {
        for (auto* param : p.getParameters())
            if (param->isDiscrete() || param->isBoolean())
            {
                auto* ranged = static_cast<juce::RangedAudioParameter*> (param);
                EXPECT_EQ (param->getValue(), ranged->convertTo0to1 (ranged->convertFrom0to1 (param->getValue())))
                    << when << ": " << ranged->getParameterID();
            }
    };

    P p;
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    p.beginNamedTransaction ("Ring Mix");
    p.setParameterPlain ("ringMix", 20.0f);
    EXPECT_GE (leaveFractions (p), 40);
    // The fractions are there to begin with: an on/off parameter keeps what it was given.
    EXPECT_NEAR (p.parameters.getParameter ("lfo1Unipolar")->getValue(), 2.0f / 3.0f, 1.0e-6f);
    ASSERT_TRUE (p.performUndo());
    expectSettled (p, "undo");
    leaveFractions (p);
    ASSERT_TRUE (p.performRedo());
    expectSettled (p, "redo");
    leaveFractions (p);
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    expectSettled (p, "state load");
}

namespace
{
// What a host holds: the value it last wrote or was told for each parameter (its own writes are
// not echoed back to it, as no wrapper echoes them), whether it was told inside a gesture, and
// the gestures still open.
struct HostCache : juce::AudioProcessorListener
{
    explicit HostCache (P& p) : processor (p)
    {
        for (auto* param : p.getParameters())
            values.push_back (param->getValue());
        toldInGesture.assign (values.size(), false);
        open.assign (values.size(), 0);
        processor.addListener (this);
    }
    ~HostCache() override { processor.removeListener (this); }

    void write (int index, float value)
    {
        const juce::ScopedValueSetter<bool> own (writing, true);
        values[(size_t) index] = value;
        processor.getParameters()[index]->setValueNotifyingHost (value);
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        if (writing)
            return;
        values[(size_t) index] = value;
        toldInGesture[(size_t) index] = open[(size_t) index] > 0;
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++open[(size_t) index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { --open[(size_t) index]; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    P& processor;
    std::vector<float> values;
    std::vector<bool> toldInGesture;
    std::vector<int> open;
    bool writing = false;
};

// Writes, as a host would, a fraction a third of a step beside the setting to every on/off, choice
// and stepped parameter (those the processor holds at its step), among them the three a host was
// seen to leave behind. Returns the indices written.
std::vector<int> writeFractions (P& p, HostCache& host)
{
    std::vector<int> written;
    const auto& all = p.getParameters();
    for (int i = 0; i < all.size(); ++i)
    {
        auto* ranged = static_cast<juce::RangedAudioParameter*> (all[i]);
        const auto& range = ranged->getNormalisableRange();
        const auto v = ranged->getValue();
        float target = -1.0f;
        if (ranged->getParameterID() == "ringWave" && v == 0.0f)
            target = 0.0333f;
        else if (ranged->getParameterID() == "effectOrder" && v == 0.0f)
            target = 0.3f;
        else if (ranged->getParameterID() == "lfo1Phase" && ranged->convertFrom0to1 (v) == 180.0f)
            target = 0.5013f;
        else if (ranged->isDiscrete() || ranged->isBoolean())
        {
            const float width = 1.0f / (float) (juce::jmax (2, ranged->getNumSteps()) - 1);
            target = v + (v < 0.5f ? 1.0f : -1.0f) * width / 3.0f;
        }
        else if (range.interval > 0.0f && range.skew == 1.0f)
        {
            const float plain = ranged->convertFrom0to1 (v);
            target = range.convertTo0to1 (plain + (plain < range.end - range.interval ? 1.0f : -1.0f) * range.interval / 3.0f);
        }
        if (target < 0.0f)
            continue;
        host.write (i, target);
        written.push_back (i);
    }
    return written;
}

// `before`: the processor's values before the load. A value the load left where it was is the
// plug-in's own correction and comes inside a gesture; one the load moved the parameter tree
// announces itself, as the framework does. The LV2 wrapper passes no gestures on at all, and the
// LV2 build announces every value after a load besides.
void expectHostReadsTheProcessor (P& p, HostCache& host, const std::vector<int>& written, const std::vector<float>& before,
                                  const char* when)
{
    const auto& all = p.getParameters();
    for (int i = 0; i < all.size(); ++i)
    {
        EXPECT_EQ (host.values[(size_t) i], all[i]->getValue()) << when << ": " << all[i]->getName (64);
        EXPECT_EQ (host.open[(size_t) i], 0) << when << ": " << all[i]->getName (64);
    }
    if (p.wrapperType == juce::AudioProcessor::wrapperType_LV2)
        return;
    for (int i : written)
        if (all[i]->getValue() == before[(size_t) i])
            EXPECT_TRUE (host.toldInGesture[(size_t) i]) << when << ": " << all[i]->getName (64);
}

std::vector<float> valuesOf (P& p)
{
    std::vector<float> v;
    for (auto* param : p.getParameters())
        v.push_back (param->getValue());
    return v;
}
}

// After every kind of load (an undo or redo of an edit that touched none of them, a preset's
// audition and its cancel, a host's state), a host that had left fractions on the switches,
// choices and stepped values reads exactly what the processor holds, told inside a gesture.
TEST (EditActions, AfterEveryLoadAHostReadsTheExactValues)
{
    juce::MemoryBlock saved, preset;
    {
        P maker;
        setPlain (maker, "lfo1Phase", 180.0f);
        maker.getStateInformation (saved);
        setPlain (maker, "ringMix", 30.0f);
        maker.getStateInformation (preset);
    }
    juce::TemporaryFile file (".tspreset");
    ASSERT_TRUE (file.getFile().replaceWithData (preset.getData(), preset.getSize()));

    for (auto type : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_LV2 })
    {
        SCOPED_TRACE (juce::AudioProcessor::getWrapperTypeDescription (type));
        juce::AudioProcessor::setTypeOfNextNewPlugin (type);
        P p;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        p.setStateInformation (saved.getData(), (int) saved.getSize());
        HostCache host (p);

        p.beginNamedTransaction ("Ring Mix");
        p.setParameterPlain ("ringMix", 20.0f);
        auto written = writeFractions (p, host);
        auto before = valuesOf (p);
        EXPECT_GE (written.size(), 100u);
        EXPECT_NE (host.values[(size_t) p.parameters.getParameter ("ringWave")->getParameterIndex()], 0.0f); // the fraction is there
        ASSERT_TRUE (p.performUndo());
        expectHostReadsTheProcessor (p, host, written, before, "undo");

        written = writeFractions (p, host);
        before = valuesOf (p);
        ASSERT_TRUE (p.performRedo());
        expectHostReadsTheProcessor (p, host, written, before, "redo");

        tessaran::presets::BrowsingSession session (p);
        session.begin();
        written = writeFractions (p, host);
        before = valuesOf (p);
        ASSERT_TRUE (session.audition (file.getFile()));
        expectHostReadsTheProcessor (p, host, written, before, "audition");
        written = writeFractions (p, host);
        before = valuesOf (p);
        ASSERT_TRUE (session.cancel());
        expectHostReadsTheProcessor (p, host, written, before, "cancel");

        written = writeFractions (p, host);
        before = valuesOf (p);
        p.setStateInformation (saved.getData(), (int) saved.getSize());
        expectHostReadsTheProcessor (p, host, written, before, "host state");

        // Nothing written, nothing told again: a load leaves a host that holds the values alone.
        std::fill (host.toldInGesture.begin(), host.toldInGesture.end(), false);
        p.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (std::count (host.toldInGesture.begin(), host.toldInGesture.end(), true), 0);
    }
}
