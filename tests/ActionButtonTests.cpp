#include "TestHelpers.h"

#include "editor/PluginEditor.h"
#include "editor/TessaranAssets.h"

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
