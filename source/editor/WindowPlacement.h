#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Keeps a desktop window wholly on a screen: its title bar, its frame and its resize corner. The
// screen is the one that holds most of the window; a window larger than that screen's free area is
// made smaller first (as far as its own limits let it), then moved. A window that still does not
// fit keeps its top-left corner, and so its title bar, on the screen.
namespace tessaran::editor
{
// The bounds a window of these bounds takes inside the area, moved only (no smaller).
juce::Rectangle<int> movedInto (juce::Rectangle<int> window, juce::Rectangle<int> area);

// The window's bounds with what a native frame adds around it, in the desktop's units.
juce::Rectangle<int> outerBounds (juce::Component& window);

// Makes the top-level window fit the free area of its screen and moves it there. Does nothing for
// a window that is not top-level or when there is no screen.
void keepOnScreen (juce::Component& window);
// The same within a given area of the desktop.
void keepWithin (juce::Component& window, juce::Rectangle<int> area);
// True while one of these makes a window smaller to fit a screen: a size no one chose, which the
// editor does not remember (message thread only).
bool isFittingToScreen() noexcept;

// Keeps the window it is attached to on screen after every change of its size (a zoom, a restored
// size, the user's resize corner); moves the user makes are theirs.
class KeepOnScreen : private juce::ComponentListener
{
public:
    explicit KeepOnScreen (juce::Component& window);
    ~KeepOnScreen() override;

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    juce::Component::SafePointer<juce::Component> window;
    bool placing = false;
};
}
