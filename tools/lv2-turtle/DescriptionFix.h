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

// Removes every pset:Preset statement whose rdfs:label is empty, with the white space after it.
// Statements are found by their closing '.', whatever the blank lines between them.
std::string dropNamelessPresets (const std::string& turtle);

// Where the Turtle statement starting at `from` ends: just past its closing '.', found outside
// strings, IRIs, comments and brackets; a '.' inside a number or a prefixed name is followed by
// more of it, the closing one by white space, a comment or the end. Returns npos if none closes.
size_t statementEnd (const std::string& turtle, size_t from);

// Removes a `foaf:mbox <>` line.
std::string dropEmptyMailbox (const std::string& turtle);
}
