#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace tessaran
{
// An LV2 host learns a parameter's value only from the patch:Set messages the framework's wrapper
// writes at the end of run(), and the wrapper writes one only for a parameter whose change reached
// the processor's listeners since the previous run(). A fresh instance changes nothing, and a
// restored state announces only the values that moved, so a host's generic controls, automation
// lanes and control surfaces would start from numbers it guessed. And what does not fit in the
// host's output buffer is dropped by the wrapper, which says nothing of it: the plug-in never
// learns what fitted.
//
// So all values are announced when the wrapper prepares the instance and whenever the parameter
// tree is replaced wholesale (a host restore, a preset, an audition or its cancel): at once, which
// a host with room enough hears in the next block. Each of those, and each value the plug-in
// changes itself (editor, Init, dice, undo on the message thread; a learned controller on the audio
// thread), is then queued and goes out again, one at a time, until it has surely arrived: it counts
// as delivered only once it was the one value the wrapper wrote in the runs that could have carried
// it, which any host buffer that holds a single message lets through. Anything else the plug-in
// announced around then may have gone first in the same run, so the value is sent again once the
// traffic has settled. Values a host sets itself are not sent back to it.
//
// The sending runs on the message thread (the framework's notification takes its listener locks);
// the audio thread only counts its blocks and queues with atomic flags. The timer polls slowly
// while nothing is queued: the audio thread cannot start it.
class HostValueReport : private juce::ValueTree::Listener,
                        private juce::AudioProcessorParameter::Listener,
                        private juce::AudioProcessorListener,
                        private juce::Timer
{
public:
    HostValueReport (juce::AudioProcessor& processor, juce::ValueTree& parameterTree);
    ~HostValueReport() override;

    // Announces every parameter now and queues it. Any thread but the audio thread.
    void announceAll();

    // The audio thread, around every block (processed or bypassed, nested or not).
    class BlockScope
    {
    public:
        explicit BlockScope (HostValueReport* r) noexcept : report (r) { if (report != nullptr) report->blockStarted(); }
        ~BlockScope() { if (report != nullptr) report->blockEnded(); }
    private:
        HostValueReport* report;
        JUCE_DECLARE_NON_COPYABLE (BlockScope)
    };
    void blockStarted() noexcept;
    void blockEnded() noexcept { depth.fetch_sub (1, std::memory_order_relaxed); }

    // Values queued or on their way; none means the timer only polls.
    bool isIdle() const noexcept { return queued.load (std::memory_order_acquire) == 0 && inFlight < 0; }

    static constexpr int busyInterval = 5, idleInterval = 50;

private:
    void valueTreeRedirected (juce::ValueTree&) override { announceAll(); }
    // Called first of all listeners: the wrapper's flag is not set yet.
    void parameterValueChanged (int parameterIndex, float) override;
    void parameterGestureChanged (int, bool) override {}
    // Called last (the processor's listeners are called newest first and this one is the oldest):
    // whatever the wrapper will write of this change is flagged by now.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void timerCallback() override;

    bool isPluginsOwnChange() const noexcept;
    void queue (int parameterIndex) noexcept;

    juce::AudioProcessor& processor;
    juce::ValueTree& tree;
    const juce::Array<juce::AudioProcessorParameter*> parameters;
    std::unique_ptr<std::atomic<bool>[]> pending, ownNotification;
    std::atomic<int> queued { 0 };
    std::atomic<uint64_t> blocks { 0 };
    // One more than the block count at the latest change the wrapper writes (0: none yet), and the
    // changes whose notification has started and not yet reached the last listener.
    std::atomic<uint64_t> latestTraffic { 0 };
    std::atomic<int> notifying { 0 };
    std::atomic<int> depth { 0 }, announcingAll { 0 };
    std::atomic<juce::Thread::ThreadID> audioThread { nullptr };

    // The message thread's own.
    int inFlight = -1, next = 0;
    uint64_t sentFrom = 0, sentBy = 0;
    bool announcing = false;

    JUCE_DECLARE_NON_COPYABLE (HostValueReport)
};
}
