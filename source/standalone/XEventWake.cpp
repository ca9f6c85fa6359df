// The framework's X11 declarations (its window system and the X library's symbols it loads).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "XEventWake.h"

#if JUCE_LINUX || JUCE_BSD
// The framework's hook for running one of its event-loop callbacks (also what hosts use to drive a
// plug-in's display connection).
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace tessaran::standalone
{
XEventWake::XEventWake() { startTimer (intervalMs); }

XEventWake::~XEventWake() { stopTimer(); }

bool XEventWake::dispatchQueuedEvents()
{
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return false;
    int queued = 0;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        queued = juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready);
    }
    if (queued <= 0)
        return false;
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (juce::X11Symbols::getInstance()->xConnectionNumber (display));
    return true;
#else
    return false;
#endif
}
}
