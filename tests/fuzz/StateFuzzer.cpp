// libFuzzer target: any bytes handed to setStateInformation must leave a working processor.
#include <cstddef>
#include <cstdint>

#include "processor/PluginProcessor.h"

namespace
{
struct Harness
{
    juce::ScopedJuceInitialiser_GUI init;
    TessaranAudioProcessor processor;
};
Harness* harness = nullptr;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (harness == nullptr)
    {
        harness = new Harness();
        harness->processor.prepareToPlay (48000.0, 64);
        // Torn down before the framework's own statics, which were created on the way here.
        std::atexit ([] { delete harness; harness = nullptr; });
    }
    auto& processor = harness->processor;

    processor.setStateInformation (data, (int) size);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    processor.setStateInformation (saved.getData(), (int) saved.getSize());

    juce::AudioBuffer<float> buffer (2, 64);
    for (int i = 0; i < 64; ++i)
    {
        buffer.setSample (0, i, 0.25f);
        buffer.setSample (1, i, -0.25f);
    }
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, 64), 0);
    processor.processBlock (buffer, midi);
    for (int i = 0; i < 64; ++i)
        if (! std::isfinite (buffer.getSample (0, i)))
            __builtin_trap();
    return 0;
}
