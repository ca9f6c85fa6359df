#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <type_traits>

namespace tessaran::editor
{
// A widget whose right-click runs `onRightClick` and nothing else: neither the press nor its
// release reaches the widget, so a right-click never clicks, toggles or drags it. A button
// without a right-click action ignores the right button altogether (a right-click on INIT must
// not initialise); other widgets then handle the right button as they normally would.
template <typename Widget>
class RightClickable : public Widget
{
public:
    using Widget::Widget;

    std::function<void()> onRightClick;
    bool rightClickHandled = false;

    void mouseDown (const juce::MouseEvent& e) override
    {
        rightClickHandled = e.mods.isRightButtonDown() && onRightClick != nullptr;
        if (rightClickHandled)
        {
            rightClickStarted();
            onRightClick();
        }
        else if (! ignoresRightButton (e))
        {
            Widget::mouseDown (e);
        }
    }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        if (! rightClickHandled && ! ignoresRightButton (e))
            Widget::mouseDrag (e);
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        if (rightClickHandled || ignoresRightButton (e))
        {
            rightClickHandled = false;
            rightClickEnded();
            return;
        }
        Widget::mouseUp (e);
    }

protected:
    // Around a right-click that ran the action: from the press to the release.
    virtual void rightClickStarted() {}
    virtual void rightClickEnded() {}

private:
    static bool ignoresRightButton (const juce::MouseEvent& e)
    {
        return std::is_base_of_v<juce::Button, Widget> && e.mods.isRightButtonDown();
    }
};

// The editor's text buttons that have no right-click action: they answer the left button only.
using PlainTextButton = RightClickable<juce::TextButton>;
}
