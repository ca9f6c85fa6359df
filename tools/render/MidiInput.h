#pragma once

#include "RenderFailure.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace tessaran::render
{
// A Standard MIDI File's channel events at their sample positions, handed out block by block.
// Reading, timing and feeding all take time linear in the number of events (a sort aside), however
// many share one moment.
class MidiInput
{
public:
    MidiInput() = default;
    // Throws Failure (settingsProblem) for a missing, damaged or oversized file.
    MidiInput (const juce::File& file, double sampleRate);

    // Replaces the buffer's content with the events of samples [start, start + n), in time order.
    void fill (juce::MidiBuffer& buffer, juce::int64 start, int n);

    size_t size() const noexcept { return events.size(); }

private:
    struct Event
    {
        juce::int64 sample;
        juce::MidiMessage message;
    };
    std::vector<Event> events;
    size_t next = 0;
};
}
