#pragma once

#include <juce_core/juce_core.h>

#include <vector>

class TessaranAudioProcessor;

// The factory presets as designed: what each one sets on top of Init. The shipped files in
// assets/presets are written from this table by `tessaran-factory-presets write`.
namespace tessaran::factory
{
struct Design
{
    const char* group;
    const char* name;
    const char* summary; // one line for the README: what it does and what to play through it
    std::vector<const char*> settings;
};

const std::vector<Design>& designs();

// "Group - Name": the preset's file name without its extension.
juce::String fileName (const Design&);

// Init, then the design's settings. Each setting is "ID=VALUE" (a plain value, or a choice's or
// switch's name) or "route=SOURCE>DESTINATION@DEPTH", which fills the next matrix slot.
// Returns an empty string, or what was wrong with a setting.
juce::String apply (TessaranAudioProcessor&, const Design&);
}
