#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "RightClickable.h"

namespace tessaran::editor
{
// An icon on the editor's button face; right-click runs a second action and never clicks.
class IconButton : public RightClickable<juce::Button>
{
public:
    IconButton (const juce::String& name, std::unique_ptr<juce::Drawable> primary,
                std::unique_ptr<juce::Drawable> secondary, int iconInset);

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    const juce::Drawable* currentIcon() const;

private:
    // The secondary icon (redo) shows while the right button is held.
    void rightClickStarted() override;
    void rightClickEnded() override;

    std::unique_ptr<juce::Drawable> primaryIcon, secondaryIcon;
    int inset;
};

// The randomise button: a die.
class DiceButton : public IconButton
{
public:
    DiceButton (const juce::String& name, std::unique_ptr<juce::Drawable> icon)
        : IconButton (name, std::move (icon), nullptr, 10) {}
};

// Undo on a left click, redo on a right click; shows the redo arrow while the right button is held.
class SvgActionButton : public IconButton
{
public:
    SvgActionButton (const juce::String& name, std::unique_ptr<juce::Drawable> primary, std::unique_ptr<juce::Drawable> secondary)
        : IconButton (name, std::move (primary), std::move (secondary), 9) {}

    // The steps a click and a right-click would take ("Undo: Swap effect order", then "Right-click
    // to redo: Ring Mix"), empty when there are none. They open the tooltip, before any help text;
    // both are there before the press, since a press hides the tooltip.
    std::function<juce::String()> describeSteps;

    juce::String getTooltip() override
    {
        const auto help = IconButton::getTooltip();
        const auto steps = describeSteps ? describeSteps() : juce::String();
        return steps.isEmpty() ? help : help.isEmpty() ? steps : steps + "\n" + help;
    }
};

// An embedded SVG with its black and navy fills turned into the editor's accent.
std::unique_ptr<juce::Drawable> accentIcon (const char* data, int size);
}
