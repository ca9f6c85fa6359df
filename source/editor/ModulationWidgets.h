#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "RightClickable.h"

namespace tessaran::editor
{
// A text button with a second action on right-click; a right-click never fires the left action.
class DualActionTextButton : public RightClickable<juce::TextButton>
{
public:
    using RightClickable::RightClickable;
};

// The frame around one LFO's or Wander's controls: right-click the title to randomise, drag it
// onto another panel of its kind to swap settings, drop a source display on it to copy settings.
class ModPanel : public juce::Component, public juce::DragAndDropTarget, public juce::SettableTooltipClient
{
public:
    ModPanel (const juce::String& title, const juce::String& kind, int index);

    std::function<void()> onRandomise;
    std::function<void (int)> onSwapWith;
    std::function<void (int)> onCopyFrom;

    int sourceIndexFrom (const juce::String& description) const;
    int displayIndexFrom (const juce::String& description) const;
    juce::String dragDescription() const { return kind + ":" + juce::String (index); }

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    bool isDragStarted() const noexcept { return dragStarted; }
    bool isDropHover() const noexcept { return dropHover; }
    bool isDropCopy() const noexcept { return dropIsCopy; }

private:
    juce::String title, kind;
    int index;
    bool dropHover = false, dragStarted = false, dropIsCopy = false;
};

// A matrix row's source or destination selector: reports the user's choice before and after it
// is applied (so the edit can be named), and the source selector takes dropped source displays.
class MatrixCombo : public juce::ComboBox, public juce::DragAndDropTarget
{
public:
    std::function<void()> onBeforeUserChange, onAfterUserChange;
    std::function<void (int)> onSourceDropped;

    void showPopup() override;
    void paintOverChildren (juce::Graphics&) override;
    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    // What the popup does with the user's choice (0: dismissed).
    void applyMenuResult (int chosenId);

private:
    bool dropHover = false;
};
}
