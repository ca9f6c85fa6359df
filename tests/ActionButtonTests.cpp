#include "TestHelpers.h"

#include "editor/PluginEditor.h"
#include "editor/TessaranAssets.h"

#include <thread>

using namespace tessaran::editor;

namespace
{
juce::MouseEvent press (juce::Component& c, juce::ModifierKeys mods)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    return juce::MouseEvent (source, { 10.0f, 10.0f }, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(),
                             { 10.0f, 10.0f }, juce::Time::getCurrentTime(), 1, false);
}
}

TEST (ActionButtons, RightClickRunsOnlyTheRightAction)
{
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    int left = 0, rightClicks = 0;

    SvgActionButton undoRedo ("UndoRedo", accentIcon (TessaranAssets::undoIconSvg, TessaranAssets::undoIconSvgSize),
                              accentIcon (TessaranAssets::redoIconSvg, TessaranAssets::redoIconSvgSize));
    undoRedo.setSize (44, 44);
    undoRedo.onClick = [&] { ++left; };
    undoRedo.onRightClick = [&] { ++rightClicks; };
    const auto* undoIcon = undoRedo.currentIcon();
    ASSERT_NE (undoIcon, nullptr);
    undoRedo.mouseDown (press (undoRedo, right));
    EXPECT_NE (undoRedo.currentIcon(), undoIcon); // the redo arrow while the button is held
    undoRedo.mouseUp (press (undoRedo, right));
    EXPECT_EQ (undoRedo.currentIcon(), undoIcon);
    EXPECT_EQ (rightClicks, 1);
    EXPECT_EQ (left, 0);

    DualActionTextButton plain ("LOAD");
    plain.setSize (60, 40);
    plain.onClick = [&] { ++left; };
    plain.mouseDown (press (plain, right)); // no right-click action: nothing at all
    plain.mouseUp (press (plain, right));
    EXPECT_EQ (left, 0);

    // Both icons decode and were recoloured to the accent.
    auto dice = accentIcon (TessaranAssets::diceIconSvg, TessaranAssets::diceIconSvgSize);
    ASSERT_NE (dice, nullptr);
    EXPECT_FALSE (dice->getDrawableBounds().isEmpty());
    EXPECT_FALSE (dice->replaceColour (juce::Colour (0xFF000000), juce::Colours::red)); // no black left
}

namespace
{
juce::TextButton* findTextButton (juce::Component& root, const juce::String& text)
{
    for (auto* child : root.getChildren())
    {
        if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == text)
            return b;
        if (auto* found = findTextButton (*child, text))
            return found;
    }
    return nullptr;
}
}

// A right-click on a text button does only what the button's right-click action does: nothing
// at all on INIT, SAVE, the order, page and help buttons, Init on LOAD.
TEST (ActionButtons, TextButtonsWithoutARightClickActionIgnoreTheRightButton)
{
    using namespace testing_support;
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    TessaranAudioProcessor p;
    TessaranAudioProcessorEditor editor (p);
    p.setParameterPlain ("ringMix", 30.0f);

    for (auto* text : { "INIT", "SAVE", "MAIN", "MODULATION", "?", "RING  >  AM" })
    {
        auto* button = dynamic_cast<PlainTextButton*> (findTextButton (editor, text));
        ASSERT_NE (button, nullptr) << text;
        int clicks = 0;
        const auto before = button->onClick;
        button->onClick = [&] { ++clicks; };
        button->mouseDown (press (*button, right));
        button->mouseUp (press (*button, right));
        EXPECT_EQ (clicks, 0) << text;
        EXPECT_FALSE (button->isDown()) << text;
        button->onClick = before;
    }
    pumpMessages (60);
    EXPECT_EQ (getPlain (p, "ringMix"), 30.0f);
    EXPECT_EQ (getPlain (p, "effectOrder"), 0.0f);
    EXPECT_FALSE (editor.getPresetBrowser().isVisible());
    EXPECT_FALSE (editor.isModulationPageActive());
    EXPECT_FALSE (editor.isDetailedHelpEnabled());

    auto* load = dynamic_cast<DualActionTextButton*> (findTextButton (editor, "LOAD"));
    ASSERT_NE (load, nullptr);
    load->mouseDown (press (*load, right));
    load->mouseUp (press (*load, right));
    EXPECT_EQ (getPlain (p, "ringMix"), 100.0f); // Init
    EXPECT_FALSE (editor.getPresetBrowser().isVisible());
}

// The undo button always says which step a click undoes and which a right-click redoes (both
// before the press, since a press hides the tooltip); knob edits are named after their parameter
// when their gesture starts, whatever a host does with the state meanwhile.
TEST (ActionButtons, UndoButtonNamesTheSteps)
{
    using namespace testing_support;
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    TessaranAudioProcessor p;
    TessaranAudioProcessorEditor editor (p);
    auto& undo = editor.getUndoRedoButton();
    EXPECT_EQ (undo.getTooltip(), "");

    p.requestOrderSwap();
    EXPECT_EQ (undo.getTooltip(), "Undo: Swap effect order");
    pumpMessages (100); // the user's next edit comes in a later message
    editor.getStageKnob (9).getReadout().setText ("40", juce::sendNotificationSync); // typed into RING MIX
    EXPECT_TRUE (pumpUntil ([&] { return undo.getTooltip() == "Undo: Ring Mix"; })) << undo.getTooltip();

    // A drag on AM DEPTH while a host copies the state on its own thread, twice.
    auto& depth = editor.getStageKnob (11).getKnob();
    {
        const juce::Slider::ScopedDragNotification drag (depth);
        depth.setValue (60.0, juce::sendNotificationSync);
        std::thread host ([&p] { juce::MemoryBlock b; p.getStateInformation (b); });
        host.join();
        depth.setValue (30.0, juce::sendNotificationSync);
        std::thread again ([&p] { juce::MemoryBlock b; p.getStateInformation (b); });
        again.join();
    }
    EXPECT_TRUE (pumpUntil ([&] { return undo.getTooltip() == "Undo: AM Depth"; })) << undo.getTooltip();
    pumpMessages (100);
    EXPECT_EQ (undo.getTooltip(), "Undo: AM Depth");

    undo.triggerClick(); // reverts AM DEPTH, and only it
    EXPECT_TRUE (pumpUntil ([&] { return getPlain (p, "amDepth") == 100.0f; }));
    EXPECT_NEAR (getPlain (p, "ringMix"), 40.0f, 1.0e-3f);
    EXPECT_EQ (undo.getTooltip(), "Undo: Ring Mix\nRight-click to redo: AM Depth");
    undo.triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return undo.getTooltip() == "Undo: Swap effect order\nRight-click to redo: Ring Mix"; }))
        << undo.getTooltip();
    undo.triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return getPlain (p, "effectOrder") == 0.0f; }));
    EXPECT_EQ (undo.getTooltip(), "Right-click to redo: Swap effect order"); // nothing left to undo

    undo.mouseDown (press (undo, right)); // redoes the swap
    undo.mouseUp (press (undo, right));
    EXPECT_EQ (undo.getTooltip(), "Undo: Swap effect order\nRight-click to redo: Ring Mix");

    // With help on, the help text follows the steps.
    editor.getHelpButton().triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return editor.isDetailedHelpEnabled(); }));
    EXPECT_EQ (undo.getTooltip(), "Undo: Swap effect order\nRight-click to redo: Ring Mix\nUNDO / REDO: Left-click Undo. Right-click Redo.");

    // The other controls name their steps too: the waveform knob, a switch, a list.
    p.undoManager.clearUndoHistory();
    auto& wave = editor.getWaveKnob (false).getKnob();
    {
        const juce::Slider::ScopedDragNotification drag (wave);
        wave.setValue (3.0, juce::sendNotificationSync);
    }
    EXPECT_TRUE (pumpUntil ([&] { return undo.getTooltip().startsWith ("Undo: Ring Waveform"); })) << undo.getTooltip();
    editor.getLimiterModeBox().setSelectedItemIndex (3, juce::sendNotificationSync);
    EXPECT_TRUE (pumpUntil ([&] { return undo.getTooltip().startsWith ("Undo: Output Limiter"); })) << undo.getTooltip();
}
