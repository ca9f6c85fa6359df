#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tessaran::standalone
{
// The framework reads the X display connection only when the connection has bytes to read. Events
// that the X library has already taken off the connection meanwhile (inside a call that waits for
// a reply, or one that looks for a paint's completion among the events arriving) wait in the
// library's queue, unseen, until more bytes arrive: a window keeps an old size, or a click waits,
// until the next mouse move. On every frame of the window's refresh this looks into that queue
// (no system call) and, when something waits there, runs the framework's own reading of the
// connection, so nothing waits longer than a frame.
class XEventWake
{
public:
    explicit XEventWake (juce::Component& window);

    // Reads what waits in the X library's queue; false when nothing waited.
    static bool dispatchQueuedEvents();

private:
    juce::VBlankAttachment frames;
};
}
