#pragma once

#include "Arguments.h"

class TessaranAudioProcessor;

namespace tessaran::render
{
// Throws Failure (settingsProblem), "cannot use WHAT PATH: why", unless the file is a regular file
// of at most maxBytes.
void checkSettingsFile (const juce::File& file, const juce::String& what, juce::int64 maxBytes);

// Applies --preset or --state, then each --set in order; throws Failure.
void loadSettings (TessaranAudioProcessor& processor, const Arguments& arguments);
}
