#include "HostValueReport.h"

namespace tessaran
{
HostValueReport::HostValueReport (juce::AudioProcessor& p, juce::ValueTree& parameterTree)
    : processor (p), tree (parameterTree), parameters (p.getParameters()),
      pending (new std::atomic<bool>[(size_t) parameters.size()]),
      ownNotification (new std::atomic<bool>[(size_t) parameters.size()])
{
    for (int i = 0; i < parameters.size(); ++i)
    {
        pending[(size_t) i].store (false);
        ownNotification[(size_t) i].store (false);
    }
    tree.addListener (this);
    for (auto* parameter : parameters)
        parameter->addListener (this);
    // Made with the processor, before any wrapper listens: the oldest of its listeners.
    processor.addListener (this);
    startTimer (idleInterval);
}

HostValueReport::~HostValueReport()
{
    stopTimer();
    processor.removeListener (this);
    for (auto* parameter : parameters)
        parameter->removeListener (this);
    tree.removeListener (this);
}

void HostValueReport::announceAll()
{
    // All at once for the next block, which a host with room enough hears whole; each is queued on
    // the way (see parameterValueChanged) for a host with less. The plug-in's own, whatever the
    // thread: a host may restore a state on its audio thread between blocks.
    announcingAll.fetch_add (1, std::memory_order_acq_rel);
    for (auto* parameter : parameters)
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
    announcingAll.fetch_sub (1, std::memory_order_acq_rel);
}

void HostValueReport::blockStarted() noexcept
{
    // A bypassed block that runs a processed one inside is one block of the host's.
    if (depth.fetch_add (1, std::memory_order_relaxed) == 0)
    {
        audioThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
        blocks.fetch_add (1, std::memory_order_acq_rel);
    }
}

bool HostValueReport::isPluginsOwnChange() const noexcept
{
    // The message thread's changes are the editor's, Init's, the dice's and undo's (but for the
    // ones sent here); those of the audio thread inside a block a learned controller's; a host's
    // own arrive on its audio thread before the block, and the wrapper does not echo them. Any other
    // thread is a host restoring a state.
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && mm->isThisTheMessageThread())
        return ! announcing;
    return announcingAll.load (std::memory_order_acquire) > 0
           || ! (juce::Thread::getCurrentThreadId() == audioThread.load (std::memory_order_relaxed)
              && depth.load (std::memory_order_relaxed) == 0);
}

void HostValueReport::queue (int parameterIndex) noexcept
{
    if (! pending[(size_t) parameterIndex].exchange (true, std::memory_order_acq_rel))
        queued.fetch_add (1, std::memory_order_acq_rel);
}

void HostValueReport::parameterValueChanged (int parameterIndex, float)
{
    if (! juce::isPositiveAndBelow (parameterIndex, parameters.size()))
        return;
    // Taken once for both calls of the notification: the parameter's listener lock, held across
    // all its listeners, keeps other threads' notifications of it apart.
    const bool own = isPluginsOwnChange();
    ownNotification[(size_t) parameterIndex].store (own, std::memory_order_relaxed);
    if (! own)
        return;
    notifying.fetch_add (1, std::memory_order_acq_rel);
    queue (parameterIndex);
}

void HostValueReport::audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float)
{
    if (! juce::isPositiveAndBelow (parameterIndex, parameters.size())
        || ! ownNotification[(size_t) parameterIndex].exchange (false, std::memory_order_relaxed))
        return;
    // The wrapper writes this change in the run under way or the next one: before the run after.
    const auto mark = blocks.load (std::memory_order_acquire) + 1;
    for (auto latest = latestTraffic.load (std::memory_order_relaxed);
         latest < mark && ! latestTraffic.compare_exchange_weak (latest, mark, std::memory_order_acq_rel);)
    {
    }
    notifying.fetch_sub (1, std::memory_order_acq_rel);
}

void HostValueReport::timerCallback()
{
    const auto now = blocks.load (std::memory_order_acquire);
    const auto traffic = latestTraffic.load (std::memory_order_acquire);
    const bool settled = notifying.load (std::memory_order_acquire) == 0;

    if (inFlight >= 0)
    {
        // Written in a run from sentFrom to sentBy + 1, which has ended once run sentBy + 2 began.
        // Alone in those runs (no other change the wrapper writes, whose notification has ended by
        // now, came near), it was first in line and fitted.
        if (now < sentBy + 2 || ! settled)
            return;
        if (traffic != 0 && traffic >= sentFrom)
            queue (inFlight);
        inFlight = -1;
    }

    if (queued.load (std::memory_order_acquire) == 0)
    {
        if (getTimerInterval() != idleInterval)
            startTimer (idleInterval);
        return;
    }
    if (getTimerInterval() != busyInterval)
        startTimer (busyInterval);
    // Nothing goes while other changes may still be written with it.
    if (! settled || (traffic != 0 && traffic >= now))
        return;

    const int n = parameters.size();
    for (int k = 0; k < n; ++k)
    {
        const int i = (next + k) % n;
        if (pending[(size_t) i].exchange (false, std::memory_order_acq_rel))
        {
            queued.fetch_sub (1, std::memory_order_acq_rel);
            next = (i + 1) % n;
            sentFrom = blocks.load (std::memory_order_acquire);
            {
                const juce::ScopedValueSetter<bool> ownAnnouncement (announcing, true);
                parameters[i]->sendValueChangedMessageToListeners (parameters[i]->getValue());
            }
            sentBy = blocks.load (std::memory_order_acquire);
            inFlight = i;
            return;
        }
    }
}
}
