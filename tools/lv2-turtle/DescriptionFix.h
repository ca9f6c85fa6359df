#pragma once

#include <string>

// The framework's LV2 export declares the plug-in only as lv2:Plugin, so hosts file it under no
// category; it writes one preset per program even when the program has no name, which hosts list
// as a nameless entry that does nothing; and with no e-mail address configured it writes the
// maker's mailbox as <>, which a Turtle reader resolves to the description file itself.
namespace tessaran::lv2
{
// Adds `pluginClass` (a CURIE such as "lv2:ModulatorPlugin") to the line "\ta lv2:Plugin ;" that
// types the plug-in, keeping lv2:Plugin. A description that already has the class is unchanged.
std::string addPluginClass (const std::string& turtle, const std::string& pluginClass);

// Removes every pset:Preset block whose rdfs:label is empty (blocks are separated by blank lines).
std::string dropNamelessPresets (const std::string& turtle);

// Removes a `foaf:mbox <>` line.
std::string dropEmptyMailbox (const std::string& turtle);
}
