#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TessaranAudioProcessor;

namespace tessaran::editor
{
// The quality of the whole chain, STANDARD or CLEAN: two segments under a caption, the one in use
// lit as a pressed button is. A click on the other segment switches (one undo step, "Quality");
// a click on the lit one, or with the right button, does nothing.
class QualitySwitch : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit QualitySwitch (TessaranAudioProcessor& processor);

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    // The timer's poll: repaints when the quality changed elsewhere (undo, a load, the host).
    void refresh();

    // The caption's and the two segments' areas, in the control's own coordinates.
    juce::Rectangle<int> captionArea() const;
    juce::Rectangle<int> segmentArea (bool clean) const;
    bool showsClean() const noexcept { return shownClean; }

    // The editor's help text while "?" is on, else empty. The tooltip is that text, then what the
    // current choice costs in latency at the host's rate; empty while help is off.
    juce::String helpText;
    juce::String getTooltip() override;
    juce::String describeCost() const;

    static constexpr int preferredWidth = 66; // the height is the caption's 17 px and the dials'

private:
    int segmentAt (juce::Point<int>) const; // 0 Standard, 1 Clean, -1 neither

    TessaranAudioProcessor& processor;
    bool shownClean = false;
    int hovered = -1;
};
}
