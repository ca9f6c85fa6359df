/*
 * Declares a component that owns its title, text view and close button and reports its closing
 * through an optional callback.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "RightClickable.h"

namespace tessaran::editor
{
// The panel with the product's description that opens over the editor.
class AboutOverlay : public juce::Component
{
public:
    AboutOverlay();

    std::function<void()> onClose;
    static juce::String aboutText();

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Rectangle<int> getPanelBounds() const noexcept { return panel; }
    juce::TextEditor& getTextView() noexcept { return textView; }

private:
    // Set by resized() and read by paint(); empty until the first layout.
    juce::Rectangle<int> panel;
    juce::Label title;
    juce::TextEditor textView;
    PlainTextButton closeButton { "CLOSE" };
};
}
