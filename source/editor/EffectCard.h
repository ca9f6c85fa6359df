#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TessaranAudioProcessor;

namespace tessaran::editor
{
// One effect stage's card on the MAIN page: drag it onto the other card to swap the order,
// right-click its header to reset the stage.
class EffectCard : public juce::Component, public juce::DragAndDropTarget, public juce::SettableTooltipClient
{
public:
    EffectCard (TessaranAudioProcessor& processor, const juce::String& title, bool isRing);

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    juce::String dragDescription() const { return isRing ? "effectcard:ring" : "effectcard:amplitude"; }
    bool isDropHover() const noexcept { return dropHover; }
    bool isDragStarted() const noexcept { return dragStarted; }

private:
    TessaranAudioProcessor& processor;
    juce::String title;
    bool isRing;
    bool headerRightClick = false, dragStarted = false, dropHover = false;
};
}
