#pragma once

#include "RenderFailure.h"

class TessaranAudioProcessor;

namespace tessaran::render
{
// One line per parameter: ID, name, range (or choices) and default.
juce::String parameterList (TessaranAudioProcessor&);

// Applies "ID=VALUE" as a plain value; throws Failure (usageError) for an unknown ID, with the
// close matches, or for a value outside the parameter's range, with the range.
void applySetting (TessaranAudioProcessor&, const juce::String& setting);
}
