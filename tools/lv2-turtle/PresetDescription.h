#pragma once

#include <string>
#include <vector>

// The factory presets as LV2 presets, so that every lilv-based host lists them in its own preset
// menu. Each carries the preset file's block the way the framework's wrapper stores a state (the
// block in the framework's own text form under the plug-in's "StateString" key), which the wrapper hands to the plug-in's
// setStateInformation when a host applies it. The block is marked as a preset, so the plug-in
// takes it as its preset browser does (keeping the MIDI mappings) rather than as a whole state.
namespace tessaran::lv2
{
struct PresetEntry
{
    std::string label; // "Group - Name": the file name without its extension
    std::string block; // the preset file's bytes
};

// The preset's URI: the plug-in's URI, "/preset/", and the label in lower case with every run of
// characters other than letters and digits turned into one '-'.
std::string presetUri (const std::string& pluginUri, const std::string& label);

// The label made safe inside a Turtle string ("\\" and '"' escaped, control characters dropped).
std::string turtleString (const std::string& text);

// The same block with the root attribute that tells the plug-in to load it as a preset, or an
// empty string when the block is not a state block the plug-in would read (framing, XML root).
std::string markedAsPreset (const std::string& block);

// presets.ttl: every preset with its label and state.
std::string presetsTurtle (const std::string& pluginUri, const std::vector<PresetEntry>& presets);

// manifest.ttl with every earlier preset of `pluginUri`'s factory set taken out and the current set
// listed after the rest (type, plug-in, label, rdfs:seeAlso <presets.ttl>). Running it twice
// changes nothing.
std::string withFactoryPresets (const std::string& manifest, const std::string& pluginUri, const std::vector<PresetEntry>& presets);
}
