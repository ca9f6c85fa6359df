#include "HostValueReport.h"

namespace tessaran
{
HostValueReport::HostValueReport (juce::AudioProcessor& p, juce::ValueTree& parameterTree)
    : tree (parameterTree), parameters (p.getParameters()),
      pending (new std::atomic<bool>[(size_t) parameters.size()])
{
    for (int i = 0; i < parameters.size(); ++i)
        pending[(size_t) i].store (false);
    tree.addListener (this);
    for (auto* parameter : parameters)
        parameter->addListener (this);
    startTimer (5);
}

HostValueReport::~HostValueReport()
{
    stopTimer();
    for (auto* parameter : parameters)
        parameter->removeListener (this);
    tree.removeListener (this);
}

void HostValueReport::announceAll()
{
    // All at once for the next block, which a host with room enough hears whole, then again a few
    // at a time for one with less.
    for (int i = 0; i < parameters.size(); ++i)
        pending[(size_t) i].store (true, std::memory_order_release);
    for (auto* parameter : parameters)
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

void HostValueReport::parameterValueChanged (int parameterIndex, float)
{
    // Only the plug-in's own changes: a host's arrive on its audio thread, and the editor's, Init's,
    // the dice's and undo's on the message thread.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || ! mm->isThisTheMessageThread() || announcing || ! juce::isPositiveAndBelow (parameterIndex, parameters.size()))
        return;
    pending[(size_t) parameterIndex].store (true, std::memory_order_release);
}

void HostValueReport::timerCallback()
{
    const auto started = blocks.load (std::memory_order_acquire);
    if (chunkSent && started < blocksAtLastChunk + 2)
        return;

    int sent = 0;
    const int n = parameters.size();
    const juce::ScopedValueSetter<bool> ownAnnouncement (announcing, true);
    for (int k = 0; k < n && sent < valuesPerChunk; ++k)
    {
        const int i = (next + k) % n;
        if (pending[(size_t) i].exchange (false, std::memory_order_acq_rel))
        {
            parameters[i]->sendValueChangedMessageToListeners (parameters[i]->getValue());
            ++sent;
            next = (i + 1) % n;
        }
    }
    if (sent > 0)
    {
        blocksAtLastChunk = started;
        chunkSent = true;
    }
}
}
