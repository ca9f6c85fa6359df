#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace tessaran
{
// What a host last had for each parameter: the value it wrote or was told last, as every
// framework wrapper passes it to the parameter's listeners (a host's own write unrounded, such as
// 0.0333 for a choice the plug-in holds at 0). After a load, a parameter whose held value is not
// its own is told again (see settleDiscreteParameters). Any thread; lock-free.
class HostHeldValues : private juce::AudioProcessorParameter::Listener
{
public:
    explicit HostHeldValues (juce::AudioProcessor& p)
        : parameters (p.getParameters()), held (new std::atomic<float>[(size_t) parameters.size()])
    {
        for (int i = 0; i < parameters.size(); ++i)
        {
            held[(size_t) i].store (parameters[i]->getValue());
            parameters[i]->addListener (this);
        }
    }

    ~HostHeldValues() override
    {
        for (auto* parameter : parameters)
            parameter->removeListener (this);
    }

    float operator[] (int index) const noexcept { return held[(size_t) index].load (std::memory_order_relaxed); }

private:
    void parameterValueChanged (int index, float value) override
    {
        if (juce::isPositiveAndBelow (index, parameters.size()))
            held[(size_t) index].store (value, std::memory_order_relaxed);
    }
    void parameterGestureChanged (int, bool) override {}

    const juce::Array<juce::AudioProcessorParameter*> parameters;
    std::unique_ptr<std::atomic<float>[]> held;

    JUCE_DECLARE_NON_COPYABLE (HostHeldValues)
};
}
