#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A state file the Standalone app's Options menu saved ("Save current state..."), read back as
// every outside file is: a regular file only, never more than a state can be, then through the
// processor's own checked reader. A pipe, a device or a huge file is refused at once.
namespace tessaran::editor
{
// Loads the file into the processor; an empty string when it was read, else why it was not.
juce::String loadSavedState (juce::AudioProcessor& processor, const juce::File& file);
}
