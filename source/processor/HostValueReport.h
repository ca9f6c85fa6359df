#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tessaran
{
// An LV2 host learns a parameter's value only from the patch:Set messages the framework's wrapper
// writes at the end of run(), and the wrapper writes one only for a parameter whose change reached
// the processor's listeners since the previous run(). A fresh instance changes nothing, and a
// restored state announces only the values that moved, so a host's generic controls, automation
// lanes and control surfaces start from numbers it guessed. This announces every current value to
// the processor's listeners: once when the wrapper prepares the instance (its listener is in place
// by then), and whenever the parameter tree is replaced wholesale (a host restore, a preset
// audition or its cancel). Edits, Init, dice, undo and MIDI-learned controllers change parameters
// through the ordinary notifying calls, which the wrapper already hears.
//
// It runs on the thread that prepares or restores, never on the audio thread: the framework's
// notification takes its listener locks. The wrapper only flags the parameter in a lock-free
// cache there, and reads the value itself in the next run().
class HostValueReport : private juce::ValueTree::Listener
{
public:
    HostValueReport (juce::AudioProcessor& processor, juce::ValueTree& parameterTree);
    ~HostValueReport() override;

    void announceAll();

private:
    void valueTreeRedirected (juce::ValueTree&) override { announceAll(); }

    juce::AudioProcessor& processor;
    juce::ValueTree& tree;

    JUCE_DECLARE_NON_COPYABLE (HostValueReport)
};
}
