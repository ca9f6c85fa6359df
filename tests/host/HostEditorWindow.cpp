// The framework's X11 embedding (JUCE 7.0.5, XEmbedComponent) holds the plug-in's window in both
// formats here. An embedding that may not follow its client's size answers every ConfigureNotify
// of that client with a queued call holding a plain pointer to itself, and the host's own resizes
// of the view cause such configures too. Delete the editor while such a call waits and the queue
// later calls into freed memory, by then often reused, so the crash shows up in whatever took the
// memory over (the plug-in's image data, say). No wait before deleting rules it out: a configure
// can arrive at any moment, also while the queue is being run dry. So the embeddings let go of
// their clients first, after which no event queues such a call, and then the queue is run past
// the calls already waiting.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include "HostEditorWindow.h"

namespace hostcheck
{
namespace
{
// Handles, now, every event the X server had sent the host so far. An embedding that meets a
// stale event about its own setting-up (the reparenting of its client) takes that client back,
// so letting go must come after these. The framework reads X events only when the connection has
// data, and a round trip leaves them queued client-side: its X callback is called directly here,
// as a plug-in wrapper does for the host's event loop.
void handleQueuedXEvents()
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    int connection = -1;
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        XSync (display, False);
        connection = XConnectionNumber (display);
    }
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
}

void detachEmbeddedWindows (juce::Component& c)
{
    for (auto* child : c.getChildren())
        detachEmbeddedWindows (*child);
    if (auto* embedding = dynamic_cast<juce::XEmbedComponent*> (&c))
        embedding->removeClient();
}
}

std::unique_ptr<juce::AudioProcessorEditor> openEditor (juce::AudioPluginInstance& p)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
    if (editor != nullptr)
    {
        // In a window of its own, as hosts show editors: the LV2 host editor holds the plug-in's
        // view as a child only while it is showing.
        editor->setVisible (true);
        editor->addToDesktop (0);
    }
    return editor;
}

bool closeEditor (std::unique_ptr<juce::AudioProcessorEditor>& editor)
{
    // Before hiding: the LV2 host editor lets go of its view when it stops showing.
    handleQueuedXEvents();
    detachEmbeddedWindows (*editor);
    editor->setVisible (false);

    // The queue runs in order: once this marker runs, every call queued before it has run.
    auto reached = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([reached] { *reached = true; });
    const auto giveUp = juce::Time::getMillisecondCounter() + 10000;
    while (! *reached && juce::Time::getMillisecondCounter() < giveUp)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    if (! *reached)
    {
        editor.release(); // calls into it may still wait: leaked, so the test fails rather than crashes
        return false;
    }
    editor.reset();
    return true;
}
}
