/*
 * Fits a desktop window, native frame included, into the free area of its display. A resize
 * reaches KeepOnScreen, which has keepOnScreen pick the display; keepWithin then shrinks the
 * window if it must, measures it again and moves it. The placing flag stops that shrink from
 * starting a second pass through the listener.
 */
#include "WindowPlacement.h"

namespace tessaran::editor
{
namespace
{
// A depth rather than a flag, so the end of a nested fit leaves the outer one marked.
int fittingDepth = 0;
}

bool isFittingToScreen() noexcept { return fittingDepth > 0; }

juce::Rectangle<int> movedInto (juce::Rectangle<int> window, juce::Rectangle<int> area)
{
    // Right and bottom edges first, then left and top: a window too large keeps its top-left corner in.
    const int x = juce::jmax (area.getX(), juce::jmin (window.getX(), area.getRight() - window.getWidth()));
    // In an area from 0 to 1000, a window 300 high at 900 moves to 700; one 1200 high gets -200,
    // which jmax raises to 0.
    const int y = juce::jmax (area.getY(), juce::jmin (window.getY(), area.getBottom() - window.getHeight()));
    return window.withPosition (x, y);
}

juce::Rectangle<int> outerBounds (juce::Component& window)
{
    auto bounds = window.getScreenBounds();
    if (auto* peer = window.getPeer())
        if (const auto frame = peer->getFrameSizeIfPresent())
            bounds = frame->addedTo (bounds);
    return bounds;
}

void keepOnScreen (juce::Component& window)
{
    if (window.getParentComponent() != nullptr)
        return;
    const auto outer = outerBounds (window);
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (outer);
    if (display == nullptr || display->userArea.isEmpty())
        return;
    keepWithin (window, display->userArea);
}

void keepWithin (juce::Component& window, juce::Rectangle<int> area)
{
    if (window.getParentComponent() != nullptr || area.isEmpty())
        return;
    const auto outer = outerBounds (window);
    // The frame comes off the area before the content is sized: 1000 wide less a frame of 10
    // leaves 990.
    const int frameW = outer.getWidth() - window.getWidth(), frameH = outer.getHeight() - window.getHeight();
    if (outer.getWidth() > area.getWidth() || outer.getHeight() > area.getHeight())
    {
        // Through the window's own limits (a constrainer, the editor's smallest size) where it has them.
        const juce::ScopedValueSetter<int> fitting (fittingDepth, fittingDepth + 1);
        auto smaller = window.getBounds().withSize (juce::jmin (window.getWidth(), area.getWidth() - frameW),
                                                    juce::jmin (window.getHeight(), area.getHeight() - frameH));
        if (auto* resizable = dynamic_cast<juce::ResizableWindow*> (&window); resizable != nullptr && resizable->getConstrainer() != nullptr)
            resizable->setBoundsConstrained (smaller);
        else
            window.setBounds (smaller);
    }
    // Measured afresh, since a constrainer may have allowed less shrinking than asked.
    const auto now = outerBounds (window);
    const auto placed = movedInto (now, area);
    // Moved by the difference, because placed includes the frame and the window's own position
    // does not.
    if (placed.getPosition() != now.getPosition())
        window.setTopLeftPosition (window.getPosition() + (placed.getPosition() - now.getPosition()));
}

KeepOnScreen::KeepOnScreen (juce::Component& w) : window (&w) { w.addComponentListener (this); }

KeepOnScreen::~KeepOnScreen()
{
    // The SafePointer is null once the window is deleted, so this object may outlive it.
    if (window != nullptr)
        window->removeComponentListener (this);
}

void KeepOnScreen::componentMovedOrResized (juce::Component& c, bool, bool wasResized)
{
    if (! wasResized || placing)
        return;
    const juce::ScopedValueSetter<bool> busy (placing, true);
    keepOnScreen (c);
}
}
