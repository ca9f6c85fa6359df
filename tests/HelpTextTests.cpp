/*
 * Checks the editor's help texts first as plain strings, then as the tooltips that a live editor
 * shows. The string test runs over one hand-kept list of texts and pins the order of the two knob
 * tables, since the widget tests look texts up by index. The other tests build a processor and an
 * editor, switch detailed help through the real help button, and read tooltips either from one
 * component or by walking the whole component tree. The switch takes effect only once messages
 * have been pumped, so tooltips are read after the helper has waited for it.
 */
#include "TestHelpers.h"

#include "editor/HelpTexts.h"
#include "editor/PluginEditor.h"

#include <map>

using Editor = TessaranAudioProcessorEditor;
using namespace testing_support;
namespace help = tessaran::editor::help;

namespace
{
// Every tooltip the editor's components carry.
std::map<juce::Component*, juce::String> allTooltips (juce::Component& root)
{
    // Keys are raw component pointers, so two maps compare equal only if the same components exist
    // with the same tips. That suits one living editor, not two editors.
    std::map<juce::Component*, juce::String> tips;
    // A std::function rather than auto, because the lambda calls itself by name.
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        // Components that are no TooltipClient get no entry, but their children are still visited.
        if (auto* client = dynamic_cast<juce::TooltipClient*> (&c))
            tips[&c] = client->getTooltip();
        for (auto* child : c.getChildren())
            visit (*child);
    };
    visit (root);
    return tips;
}

// isParentOf is false for the component itself, hence the separate equality test.
bool isInside (juce::Component* c, juce::Component& parent) { return c == &parent || parent.isParentOf (c); }

void setHelp (Editor& editor, bool on)
{
    // The button toggles, so a click when the state is already right would switch it the wrong
    // way.
    if (editor.isDetailedHelpEnabled() != on)
        editor.getHelpButton().triggerClick();
    // triggerClick delivers the click later through the message queue, so the state must be waited
    // for. A failed ASSERT here returns from this helper only; the calling test carries on.
    ASSERT_TRUE (pumpUntil ([&] { return editor.isDetailedHelpEnabled() == on; }));
}

// The reference cast throws std::bad_cast if the component is no TooltipClient, where the pointer
// cast in allTooltips just skips it.
juce::String tipOf (juce::Component& c) { return dynamic_cast<juce::TooltipClient&> (c).getTooltip(); }

// A text missing from this list goes unchecked, and one listed twice would fail the count of
// distinct keys.
std::vector<const char*> everyText()
{
    std::vector<const char*> texts { help::mainPage, help::modulationPage, help::processingOrder, help::frequencyDisplay, help::logo,
                                     help::randomise, help::undoRedo, help::savePreset, help::loadPreset, help::helpSwitch, help::zoom, help::init,
                                     help::outputLimiter, help::presetName, help::presetList, help::presetAction, help::presetCancel,
                                     help::presetRefresh, help::ringWaveform, help::amWaveform, help::masterMix, help::output,
                                     help::ringCard, help::amCard, help::lfoTab, help::wanderTab, help::matrixTab, help::lfoPanel,
                                     help::wanderPanel, help::quality };
    // In this braced list the arrays decay to pointers and lose their length, so the 10 is spelled
    // out and must match both tables. The tables below keep their array type and give their own
    // ends.
    for (auto* table : { help::ringKnobs, help::amKnobs })
        texts.insert (texts.end(), table, table + 10);
    texts.insert (texts.end(), std::begin (help::lfoControls), std::end (help::lfoControls));
    texts.insert (texts.end(), std::begin (help::wanderControls), std::end (help::wanderControls));
    texts.insert (texts.end(), std::begin (help::matrixRow), std::end (help::matrixRow));
    return texts;
}
}

TEST (HelpTexts, AreAsciiDistinctAndOpenWithTheirKey)
{
    std::set<std::string> keys;
    for (const char* text : everyText())
    {
        const juce::String s (text);
        EXPECT_TRUE (juce::CharPointer_ASCII::isValidString (text, (int) strlen (text))) << text;
        // The key is what stands before the first colon: "RING MIX: ..." gives "RING MIX".
        const auto key = s.upToFirstOccurrenceOf (":", false, false);
        ASSERT_TRUE (s.contains (":")) << text;
        // Keys are upper case throughout, with "LFOs" as the one exception.
        EXPECT_TRUE (key == "LFOs" || key == key.toUpperCase()) << text;
        // Also demands a space after a colon, as the result is empty when ": " does not occur.
        EXPECT_TRUE (s.fromFirstOccurrenceOf (": ", false, false).isNotEmpty()) << text;
        // Catches the double space left when two joined pieces both bring one.
        EXPECT_FALSE (s.contains ("  ")) << text;
        keys.insert (key.toStdString());
    }
    EXPECT_EQ (keys.size(), everyText().size()); // no key used twice

    // The tables follow the knob rows.
    const char* ringKeys[] = { "RING CARRIER:", "RING FINE:", "RING PHASE:", "RING STEREO PHASE:", "RING FEEDBACK:",
                               "RING SHAPE:", "RING DRIVE:", "RING SPREAD:", "RING WIDTH:", "RING MIX:" };
    const char* amKeys[] = { "AM RATE:", "AM DEPTH:", "AM PHASE:", "AM STEREO PHASE:", "AM BIAS:",
                             "AM SHAPE:", "AM DRIVE:", "AM SPREAD:", "AM WIDTH:", "AM MIX:" };
    // Distinct keys alone would not notice two swapped entries. The colon in each prefix makes the
    // whole key match, not just its beginning.
    for (int k = 0; k < 10; ++k)
    {
        EXPECT_TRUE (juce::String (help::ringKnobs[k]).startsWith (ringKeys[k]));
        EXPECT_TRUE (juce::String (help::amKnobs[k]).startsWith (amKeys[k]));
    }
}

TEST (HelpTexts, OffShowsOnlyTheHelpSwitchAndWaveformPreviews)
{
    TessaranAudioProcessor p;
    Editor editor (p);
    auto& ringWave = editor.getWaveKnob (false);
    auto& amWave = editor.getWaveKnob (true);

    // Help is never switched here, so this also pins that a new editor starts with it off.
    for (const auto& [component, tip] : allTooltips (editor))
    {
        if (component == &editor.getHelpButton())
            EXPECT_EQ (tip, "HELP: Toggle detailed Tessaran tooltips.");
        else if (isInside (component, ringWave) || isInside (component, amWave))
            EXPECT_FALSE (tip.contains (":")) << tip; // the preview, never the help text
        else
            EXPECT_EQ (tip, "") << component->getName() << " " << typeid (*component).name();
    }
    // An empty tip would pass the no-colon check above, so this shows that the preview is really
    // there.
    EXPECT_TRUE (tipOf (ringWave.getKnob()).contains ("RING|0|Sine"));
}

TEST (HelpTexts, OnGivesEveryControlItsText)
{
    TessaranAudioProcessor p;
    Editor editor (p);
    setHelp (editor, true);
    const juce::String learn = tessaran::editor::midiLearnSentence;

    EXPECT_EQ (tipOf (editor.getDiceButton()), help::randomise);
    EXPECT_EQ (tipOf (editor.getUndoRedoButton()), help::undoRedo);
    EXPECT_EQ (tipOf (editor.getHelpButton()), help::helpSwitch);
    EXPECT_EQ (tipOf (editor.getContent()), help::zoom);
    EXPECT_EQ (tipOf (editor.getFrequencyDisplayBox()), help::frequencyDisplay);
    EXPECT_EQ (tipOf (editor.getRingCard()), help::ringCard);
    EXPECT_EQ (tipOf (editor.getTabButton (2)), help::matrixTab);

    // Learnable knobs add the MIDI-learn sentence on knob, caption and readout alike.
    auto& carrier = editor.getStageKnob (0);
    EXPECT_EQ (tipOf (carrier.getKnob()), juce::String (help::ringKnobs[0]) + learn);
    EXPECT_EQ (tipOf (carrier.getReadout()), juce::String (help::ringKnobs[0]) + learn);
    // Stage knobs run through both cards: 0 to 9 are ring, 10 to 19 are AM, so knob 19 is
    // amKnobs[9].
    EXPECT_EQ (tipOf (editor.getStageKnob (19).getKnob()), juce::String (help::amKnobs[9]) + learn);
    // With help on, the keyed text takes the place of the waveform preview on this knob.
    EXPECT_EQ (tipOf (editor.getWaveKnob (false).getKnob()), juce::String (help::ringWaveform) + learn);
    EXPECT_EQ (tipOf (editor.getMasterOutputKnob().getKnob()), juce::String (help::output) + learn);

    // Generator and matrix controls share one text per role, without an index.
    for (int i = 0; i < 4; ++i)
    {
        // Each of the four is compared with the same table entries, so a text that named its
        // generator's number would fail.
        auto& lfo = editor.getLfoUi (i);
        EXPECT_EQ (tipOf (*lfo.panel), help::lfoPanel);
        EXPECT_EQ (tipOf (lfo.rate->getKnob()), help::lfoControls[1]); // not learnable
        EXPECT_EQ (tipOf (lfo.sync->getButton()), help::lfoControls[2]);
        EXPECT_EQ (tipOf (lfo.division->getCaption()), help::lfoControls[3]); // caption and box
        EXPECT_EQ (tipOf (lfo.division->getComboBox()), help::lfoControls[3]);
        auto& wander = editor.getWanderUi (i);
        EXPECT_EQ (tipOf (*wander.panel), help::wanderPanel);
        EXPECT_EQ (tipOf (wander.division->getCaption()), help::wanderControls[2]);
        EXPECT_EQ (tipOf (wander.offset->getKnob()), help::wanderControls[8]);
    }
    for (int r = 0; r < 24; ++r)
    {
        auto& row = editor.getMatrixRow (r);
        EXPECT_EQ (tipOf (*row.enable), help::matrixRow[0]);
        EXPECT_EQ (tipOf (*row.source), help::matrixRow[1]);
        EXPECT_EQ (tipOf (*row.destination), help::matrixRow[2]);
        EXPECT_EQ (tipOf (*row.depth), help::matrixRow[3]);
    }

    // Whatever shows a tooltip shows a keyed text.
    for (const auto& [component, tip] : allTooltips (editor))
    {
        if (tip.isNotEmpty())
            EXPECT_TRUE (tip.upToFirstOccurrenceOf (":", false, false).isNotEmpty()) << tip;
    }
    EXPECT_EQ (tipOf (editor.getPresetBrowser().getNameEditor()), help::presetName);
    EXPECT_EQ (tipOf (editor.getPresetBrowser().getList()), help::presetList);
}

TEST (HelpTexts, TogglingTwiceRestoresEveryTooltip)
{
    TessaranAudioProcessor p;
    Editor editor (p);
    // The tips are copied as strings, so this snapshot stays as it was while the editor changes.
    const auto off = allTooltips (editor);
    setHelp (editor, true);
    const auto on = allTooltips (editor);
    // Without a difference between the two states, the comparisons below would prove nothing.
    EXPECT_NE (off, on);
    setHelp (editor, false);
    EXPECT_EQ (allTooltips (editor), off);
    EXPECT_EQ (tipOf (editor.getStageKnob (0).getKnob()), ""); // no stray MIDI-learn sentence
    setHelp (editor, true);
    // Equality with the first pass shows that switching on again adds nothing further, such as a
    // second MIDI-learn sentence.
    EXPECT_EQ (allTooltips (editor), on);
}
