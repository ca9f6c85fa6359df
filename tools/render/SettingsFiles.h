#pragma once

#include "Arguments.h"

class TessaranAudioProcessor;

namespace tessaran::render
{
// The whole of a regular file of at most maxBytes, read without trusting its size. Throws Failure
// (settingsProblem), "cannot use WHAT PATH: why", for anything else.
juce::MemoryBlock readSettingsFile (const juce::File& file, const juce::String& what, juce::int64 maxBytes);

// Applies --preset or --state, then each --set in order; throws Failure.
void loadSettings (TessaranAudioProcessor& processor, const Arguments& arguments);
}
