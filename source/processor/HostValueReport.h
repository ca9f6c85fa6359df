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
// host's output buffer is dropped by the wrapper and never sent again: 195 values at once need
// some 14 kB, more than some hosts give.
//
// So all values are announced when the wrapper prepares the instance and whenever the parameter
// tree is replaced wholesale (a host restore, a preset, an audition or its cancel): at once, which
// a host with room enough hears in the next block, and then again a few at a time, as is each
// value the plug-in changes on its message thread (editor, Init, dice, undo), where a burst may
// have overflowed the buffer. A chunk goes out only once the previous one has surely been written
// (two blocks have started since), so each block carries at most one chunk on top of whatever
// else changed in it, and every value reaches the host in the end whatever size its buffer.
// Values a host sets itself are not sent back to it.
//
// The announcements run on the message thread (the framework's notification takes its listener
// locks); the audio thread only counts its blocks, and other threads only raise atomic flags. The
// wrapper flags the parameter in a lock-free cache there, and reads the value itself in run().
class HostValueReport : private juce::ValueTree::Listener,
                        private juce::AudioProcessorParameter::Listener,
                        private juce::Timer
{
public:
    HostValueReport (juce::AudioProcessor& processor, juce::ValueTree& parameterTree);
    ~HostValueReport() override;

    // Announces every parameter now and queues it. Any thread but the audio thread.
    void announceAll();
    // The audio thread, at the start of every block (processed or bypassed).
    void blockStarted() noexcept { blocks.fetch_add (1, std::memory_order_release); }

    // Values announced together, at most one such chunk per block: 4 patch:Set messages of 72 bytes.
    static constexpr int valuesPerChunk = 4;

private:
    void valueTreeRedirected (juce::ValueTree&) override { announceAll(); }
    void parameterValueChanged (int parameterIndex, float) override;
    void parameterGestureChanged (int, bool) override {}
    void timerCallback() override;

    juce::ValueTree& tree;
    const juce::Array<juce::AudioProcessorParameter*> parameters;
    std::unique_ptr<std::atomic<bool>[]> pending;
    std::atomic<uint64_t> blocks { 0 };
    uint64_t blocksAtLastChunk = 0;
    bool chunkSent = false, announcing = false;
    int next = 0;

    JUCE_DECLARE_NON_COPYABLE (HostValueReport)
};
}
