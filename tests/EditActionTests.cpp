#include "TestHelpers.h"

using P = TessaranAudioProcessor;
using namespace testing_support;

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
    std::vector<float> edited;
    for (auto* param : p.getParameters())
        edited.push_back (param->getValue());

    p.resetToInit();
    EXPECT_EQ (p.undoManager.getUndoDescription(), "Init");
    for (int i = 0; i < 195; ++i)
        EXPECT_EQ (p.getParameters()[i]->getValue(), fresh.getParameters()[i]->getValue()) << i;
    EXPECT_EQ (p.getMidiCcForParameter ("ringFrequency"), 9); // mappings untouched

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
    p.setParameterPlain ("limiterMode", 7.0f);
    EXPECT_EQ (getPlain (p, "limiterMode"), 5.0f);
    p.setParameterPlain ("ringFrequency", 20.0f);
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
    p.enableMatrixRow (23);
    EXPECT_EQ (getPlain (p, "mod24Enabled"), 1.0f);
    EXPECT_EQ (getPlain (p, "mod23Enabled"), 0.0f);

    P empty;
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
