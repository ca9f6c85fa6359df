#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tessaran::editor
{
// An icon on the editor's button face; right-click runs a second action and never clicks.
class IconButton : public juce::Button
{
public:
    IconButton (const juce::String& name, std::unique_ptr<juce::Drawable> primary,
                std::unique_ptr<juce::Drawable> secondary, int iconInset);

    std::function<void()> onRightClick;
    bool rightClickHandled = false;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    const juce::Drawable* currentIcon() const;

private:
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
};

// An embedded SVG with its black and navy fills turned into the editor's accent.
std::unique_ptr<juce::Drawable> accentIcon (const char* data, int size);
}
