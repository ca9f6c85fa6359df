/*
 * Draws a rounded button face with one of two icons on it, and prepares icon colours. The toggle
 * state links the parts: the right-click hooks set and clear it when there is a second icon,
 * currentIcon reads it to pick the drawable, and paintButton scales that drawable into the inset
 * area.
 */
#include "IconButtons.h"

namespace tessaran::editor
{
IconButton::IconButton (const juce::String& name, std::unique_ptr<juce::Drawable> primary,
                        std::unique_ptr<juce::Drawable> secondary, int iconInset)
    : RightClickable (name), primaryIcon (std::move (primary)), secondaryIcon (std::move (secondary)), inset (iconInset)
{
}

const juce::Drawable* IconButton::currentIcon() const
{
    if (secondaryIcon != nullptr && getToggleState())
        return secondaryIcon.get();
    return primaryIcon.get();
}

void IconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const juce::Rectangle<float> box (1.0f, 1.0f, (float) getWidth() - 2.0f, (float) getHeight() - 2.0f);
    auto base = juce::Colour (highlighted ? 0xFF2E2E32 : 0xFF202024);
    if (down)
        base = base.darker (0.13f);
    g.setColour (base);
    g.fillRoundedRectangle (box, 5.0f);
    g.setColour (juce::Colour (highlighted ? 0xEB45C9FF : 0x9445C9FF));
    g.drawRoundedRectangle (box, 5.0f, 1.0f);

    // With no primary icon to show, the button is just its face.
    if (const auto* icon = currentIcon())
    {
        const juce::Rectangle<float> area ((float) inset, (float) inset, (float) getWidth() - 2.0f * (float) inset,
                                           (float) getHeight() - 2.0f * (float) inset);
        const auto bounds = icon->getDrawableBounds();
        // An empty drawable has no size to scale from, so it keeps the identity transform.
        // Otherwise proportions are kept: a 20 by 10 icon in a 40 by 40 area is drawn 40 by 20,
        // centred.
        const auto transform = bounds.isEmpty() ? juce::AffineTransform()
                                                : juce::RectanglePlacement (juce::RectanglePlacement::centred)
                                                      .getTransformToFit (bounds, area);
        icon->draw (g, highlighted ? 1.0f : 0.88f, transform);
    }
}

void IconButton::rightClickStarted()
{
    // The toggle is display state here, so it changes without notifying listeners.
    if (secondaryIcon != nullptr)
        setToggleState (true, juce::dontSendNotification);
    repaint();
}

void IconButton::rightClickEnded()
{
    if (secondaryIcon != nullptr)
    {
        setToggleState (false, juce::dontSendNotification);
        repaint();
    }
}

std::unique_ptr<juce::Drawable> accentIcon (const char* data, int size)
{
    auto icon = juce::Drawable::createFromImageData (data, (size_t) size);
    // Image data that can't be parsed gives null, which is passed on to the caller.
    if (icon != nullptr)
    {
        icon->replaceColour (juce::Colour (0xFF000000), juce::Colour (0xFF45C9FF));
        icon->replaceColour (juce::Colour (0xFF1C274C), juce::Colour (0xFF45C9FF));
    }
    return icon;
}
}
