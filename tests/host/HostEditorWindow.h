#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Opening and closing a hosted plug-in's editor the way a careful host must on Linux.
namespace hostcheck
{
// The plug-in's editor in a window of its own, as a host shows it; nullptr if it has none.
std::unique_ptr<juce::AudioProcessorEditor> openEditor (juce::AudioPluginInstance&);

// Closes it (the user closing the window) and deletes it, leaving nothing queued that points into
// it. False if the message queue did not run dry within ten seconds (the editor is then kept).
[[nodiscard]] bool closeEditor (std::unique_ptr<juce::AudioProcessorEditor>&);
}
