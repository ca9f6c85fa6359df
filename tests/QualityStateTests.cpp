// The quality as part of the sound: saved with the state and in presets, read back strictly
// (anything but "clean" is Standard), left alone by Init and the dice, and one undo step.
#include "TestHelpers.h"
#include "processor/PresetStorage.h"

using testing_support::setPlain;
using testing_support::getPlain;
using Quality = TessaranAudioProcessor::Quality;

namespace
{
juce::MemoryBlock stateOf (TessaranAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

std::string xmlOf (const juce::MemoryBlock& block)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    return xml != nullptr ? xml->toString().toStdString() : std::string();
}

// A version 2 state whose root holds the given attribute text (nullptr: no quality attribute),
// with ringFrequency at 1234 Hz so a test can tell the block was taken.
juce::MemoryBlock stateWithQuality (const char* quality)
{
    juce::XmlElement root ("PARAMETERS");
    root.setAttribute ("zorvStateVersion", 2);
    if (quality != nullptr)
        root.setAttribute ("quality", juce::String::fromUTF8 (quality));
    auto* param = root.createNewChildElement ("PARAM");
    param->setAttribute ("id", "ringFrequency");
    param->setAttribute ("value", 1234.0);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (root, block);
    return block;
}

int lookAhead (TessaranAudioProcessor& p) { return tessaran::OutputLimiter::lookAheadFor (p.getCurrentSampleRate()); }
}

TEST (QualityState, CleanIsSavedAndLoadsBackWithItsLatency)
{
    TessaranAudioProcessor a;
    a.prepareToPlay (48000.0, 512);
    const auto standardState = stateOf (a);
    EXPECT_EQ (xmlOf (standardState).find ("quality"), std::string::npos) << "Standard writes no key";

    a.setQuality (Quality::clean);
    const auto cleanState = stateOf (a);
    EXPECT_NE (xmlOf (cleanState).find ("quality=\"clean\""), std::string::npos);

    TessaranAudioProcessor b;
    b.prepareToPlay (48000.0, 512);
    const int standardLatency = b.getLatencySamples();
    b.setStateInformation (cleanState.getData(), (int) cleanState.getSize());
    EXPECT_EQ (b.getQuality(), Quality::clean);
    EXPECT_EQ (b.getLatencySamples(), standardLatency + b.getCleanExtraLatency());
    EXPECT_EQ (stateOf (b), cleanState) << "saved again, the same bytes";

    // Back to Standard, the state is byte for byte a Standard one again.
    a.setQuality (Quality::standard);
    EXPECT_EQ (stateOf (a), standardState);
}

// Every state saved before the choice existed, and every value a file may hold there that is not
// exactly "clean", loads as Standard; the rest of the state loads as usual.
TEST (QualityState, OlderAndHostileValuesLoadAsStandard)
{
    const std::string longText (100000, 'c');
    const char* cases[] = { nullptr, "", "standard", "Clean", "CLEAN", " clean", "clean ", "cleanx", "1", "0", "true",
                            "clean&amp;", "\xc3\xa9", longText.c_str() };
    for (const char* value : cases)
    {
        const std::string shown = value == nullptr ? "(absent)" : std::string (value).substr (0, 12);
        TessaranAudioProcessor p;
        p.prepareToPlay (44100.0, 256);
        p.setQuality (Quality::clean); // what it was before the load does not carry over
        const auto block = stateWithQuality (value);
        p.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_NEAR (getPlain (p, "ringFrequency"), 1234.0f, 0.01f) << shown;
        EXPECT_EQ (p.getQuality(), Quality::standard) << shown;
        EXPECT_EQ (p.getLatencySamples(), lookAhead (p)) << shown;
        EXPECT_EQ (xmlOf (stateOf (p)).find ("quality="), std::string::npos) << shown << ": saved as Standard";
    }

    TessaranAudioProcessor p;
    const auto block = stateWithQuality ("clean");
    p.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (p.getQuality(), Quality::clean);

    // A legacy state (no version key at all, from before the limiter modes) is Standard too.
    juce::XmlElement legacy ("PARAMETERS");
    legacy.createNewChildElement ("PARAM")->setAttribute ("id", "ringMix");
    legacy.getChildElement (0)->setAttribute ("value", 25.0);
    juce::MemoryBlock legacyBlock;
    juce::AudioProcessor::copyXmlToBinary (legacy, legacyBlock);
    p.setStateInformation (legacyBlock.getData(), (int) legacyBlock.getSize());
    EXPECT_NEAR (getPlain (p, "ringMix"), 25.0f, 1.0e-3f);
    EXPECT_EQ (p.getQuality(), Quality::standard);
}

// A preset carries the quality as the host's state does; every factory preset is Standard, and a
// damaged block changes nothing, the quality included.
TEST (QualityState, PresetsCarryItAndFactoryPresetsAreStandard)
{
    TessaranAudioProcessor p;
    p.setQuality (Quality::clean);
    const auto preset = tessaran::presets::presetData (p);
    EXPECT_NE (xmlOf (preset).find ("quality=\"clean\""), std::string::npos);

    TessaranAudioProcessor q;
    ASSERT_TRUE (tessaran::presets::audition (q, preset));
    EXPECT_EQ (q.getQuality(), Quality::clean);

    for (const auto& factory : tessaran::presets::factoryPresets())
    {
        q.setQuality (Quality::clean);
        ASSERT_TRUE (tessaran::presets::audition (q, juce::MemoryBlock (factory.data, (size_t) factory.size))) << factory.fileName;
        EXPECT_EQ (q.getQuality(), Quality::standard) << factory.fileName;
    }

    q.setQuality (Quality::clean);
    const char garbage[] = "VC2!garbage";
    q.setStateInformation (garbage, (int) sizeof (garbage));
    EXPECT_EQ (q.getQuality(), Quality::clean);
}

// The quality is how this instance renders, chosen by hand: Init and every dice leave it.
TEST (QualityState, InitAndDiceLeaveIt)
{
    for (Quality quality : { Quality::clean, Quality::standard })
    {
        TessaranAudioProcessor p;
        p.setQuality (quality);
        p.resetToInit();
        p.initRingStage();
        p.initAmplitudeStage();
        p.randomiseEffectParameters();
        p.randomiseEffectsOrderLfosAndMatrix();
        p.randomiseLfoTiming (true);
        p.randomiseWanderTiming (true);
        p.randomiseMatrixAssignments();
        p.randomiseMatrixContiguous();
        p.scrambleMatrixRoutes();
        EXPECT_EQ (p.getQuality(), quality);
        // Undoing all of that leaves it too.
        while (p.performUndo()) {}
        EXPECT_EQ (p.getQuality(), quality);
    }
}

TEST (QualityState, SwitchingIsOneUndoStepNamedQuality)
{
    TessaranAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    const int standardLatency = p.getLatencySamples();
    setPlain (p, "ringMix", 40.0f);
    p.flushParameterTree();

    p.switchQuality (Quality::clean);
    EXPECT_EQ (p.getQuality(), Quality::clean);
    EXPECT_EQ (p.getLatencySamples(), standardLatency + p.getCleanExtraLatency());
    EXPECT_EQ (p.undoManager.getUndoDescription(), "Quality");

    // Asking for what it already is records nothing.
    const auto steps = p.undoManager.getNumActionsInCurrentTransaction();
    p.switchQuality (Quality::clean);
    EXPECT_EQ (p.undoManager.getNumActionsInCurrentTransaction(), steps);
    EXPECT_EQ (p.undoManager.getUndoDescription(), "Quality");

    ASSERT_TRUE (p.performUndo());
    EXPECT_EQ (p.getQuality(), Quality::standard);
    EXPECT_EQ (p.getLatencySamples(), standardLatency);
    EXPECT_NEAR (getPlain (p, "ringMix"), 40.0f, 1.0e-3f) << "the step before it stays";
    EXPECT_EQ (xmlOf (stateOf (p)).find ("quality="), std::string::npos);

    ASSERT_TRUE (p.performRedo());
    EXPECT_EQ (p.getQuality(), Quality::clean);
    EXPECT_EQ (p.getLatencySamples(), standardLatency + p.getCleanExtraLatency());

    // Clean back to Standard, a step of its own; then a parameter edit after it undoes alone.
    p.switchQuality (Quality::standard);
    EXPECT_EQ (p.undoManager.getUndoDescription(), "Quality");
    p.beginNamedTransaction ("Init");
    p.resetToInit();
    ASSERT_TRUE (p.performUndo());
    EXPECT_EQ (p.getQuality(), Quality::standard);
    ASSERT_TRUE (p.performUndo());
    EXPECT_EQ (p.getQuality(), Quality::clean);

    // Loading a state clears the history, and the loaded quality holds.
    const auto block = stateWithQuality (nullptr);
    p.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_FALSE (p.undoManager.canUndo());
    EXPECT_EQ (p.getQuality(), Quality::standard);
}

// The loader of the release before this one (the same code, minus the quality) keeps root keys it
// does not know in the tree and saves them again; here a key it does not know stands in for it.
TEST (QualityState, UnknownRootKeysAreCarriedAsEarlierReleasesCarryQuality)
{
    TessaranAudioProcessor p;
    juce::XmlElement root ("PARAMETERS");
    root.setAttribute ("zorvStateVersion", 2);
    root.setAttribute ("quality", "clean");
    root.setAttribute ("someFutureKey", "x");
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (root, block);
    p.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (p.getQuality(), Quality::clean);
    const auto saved = xmlOf (stateOf (p));
    EXPECT_NE (saved.find ("someFutureKey=\"x\""), std::string::npos);
    EXPECT_NE (saved.find ("quality=\"clean\""), std::string::npos);
}
