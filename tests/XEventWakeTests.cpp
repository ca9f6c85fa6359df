// The test framework before the X11 declarations, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "standalone/XEventWake.h"

namespace
{
struct CountsClicks : juce::Component
{
    void mouseDown (const juce::MouseEvent&) override { ++downs; }
    void mouseUp (const juce::MouseEvent&) override { ++ups; }
    int downs = 0, ups = 0;
};

void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

// Puts a click on the window straight into the X library's queue, with nothing on the connection:
// what the library does when it takes events off the connection while it waits for a reply.
void queueClick (::Display* display, ::Window window)
{
    auto button = [&] (int type)
    {
        XEvent e {};
        e.xbutton.type = type;
        e.xbutton.display = display;
        e.xbutton.window = window;
        e.xbutton.root = DefaultRootWindow (display);
        e.xbutton.x = e.xbutton.y = 40;
        e.xbutton.button = Button1;
        e.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        e.xbutton.same_screen = True;
        return e;
    };
    // Each goes to the head of the queue: the release first, so the press comes out first.
    auto release = button (ButtonRelease), press = button (ButtonPress);
    ::XPutBackEvent (display, &release);
    ::XPutBackEvent (display, &press);
}
}

// An event already in the X library's queue reaches the window within a few frames, whatever
// arrives (or not) on the connection: without the wake it waits there until the next X event.
TEST (XEventWake, AnEventLeftInTheQueueIsDeliveredWithinAFewFrames)
{
    CountsClicks window;
    window.setBounds (100, 100, 200, 200);
    window.addToDesktop (0);
    window.setVisible (true);
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    ASSERT_NE (windowSystem, nullptr);
    auto* display = windowSystem->getDisplay();
    ASSERT_NE (display, nullptr);
    // Everything the window's making brings back is in and handled: the connection stays quiet.
    ::XSync (display, False);
    pump (300);
    ASSERT_EQ (window.downs, 0);

    // Earlier tests in this process may have left events of their own in the queue (the very
    // fault the wake mends): the click comes on top of them.
    const int queuedBefore = ::XEventsQueued (display, QueuedAlready);
    queueClick (display, (::Window) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle());
    ASSERT_EQ (::XEventsQueued (display, QueuedAlready), queuedBefore + 2);
    pump (200);
    // On a display other programs use too (tests run side by side on one), their doings can wake
    // the connection and deliver the click: then this run shows nothing either way.
    if (window.downs != 0)
        GTEST_SKIP() << "the queued click was delivered without the wake (another client woke the connection)";

    const tessaran::standalone::XEventWake wake;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    while (window.ups == 0 && juce::Time::getMillisecondCounterHiRes() - start < 2000)
        pump (5);
    const auto waited = juce::Time::getMillisecondCounterHiRes() - start;
    EXPECT_EQ (window.downs, 1);
    EXPECT_EQ (window.ups, 1);
    // Within a few of its ticks when the machine is quiet; the bound allows for a loaded one (a
    // stalled click waits for good: it fails on the counts above).
    EXPECT_LT (waited, 100 * tessaran::standalone::XEventWake::intervalMs) << "waited " << waited << " ms";
    window.removeFromDesktop();
}
