#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tessaran::standalone
{
// The framework reads the X display connection only when the connection has bytes to read. Events
// that the X library has already taken off the connection meanwhile (inside a call that waits for
// a reply, or one that looks for a paint's completion among the events arriving) wait in the
// library's queue, unseen, until more bytes arrive: a window keeps an old size, or a click waits,
// until the next mouse move. About once a frame this looks into that queue (no system call) and,
// when something waits there, runs the framework's own reading of the connection, so nothing
// waits longer than a frame. A timer of its own on the message thread, outside any of the
// window's own callbacks (its refresh among them), so the events it delivers never reach a window
// in the middle of one.
class XEventWake : private juce::Timer
{
public:
    static constexpr int intervalMs = 16;

    XEventWake();
    ~XEventWake() override;

    // Reads what waits in the X library's queue; false when nothing waited.
    static bool dispatchQueuedEvents();

private:
    void timerCallback() override { dispatchQueuedEvents(); }
};
}
