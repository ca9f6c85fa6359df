#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>

namespace tessaran::state
{
// For each parameter, the child of the state it takes its value from and keeps it in, as the
// parameter tree picks it: the last child whose first "id" names the parameter, of any type ({} for
// a parameter no child names).
inline std::map<juce::String, juce::ValueTree> parameterHolders (const juce::AudioProcessor& processor, const juce::ValueTree& state)
{
    std::map<juce::String, juce::ValueTree> holders;
    for (auto* param : processor.getParameters())
        holders.emplace (static_cast<juce::RangedAudioParameter*> (param)->getParameterID(), juce::ValueTree());
    for (const auto& child : state)
        if (const auto found = holders.find (child.getProperty ("id").toString()); found != holders.end())
            found->second = child;
    return holders;
}
}
