#pragma once

#include "SettingsFile.h"

#include <memory>

// The Standalone app's own settings file: audio and MIDI devices, the window's position and the
// last state, in the framework's properties format at the place the framework's wrapper keeps it
// ($XDG_CONFIG_HOME/Tessaran.settings on Linux, as the editor's own file). Read bounded and pre-scanned like every other file.
namespace tessaran::editor
{
struct AudioSettingsFile
{
    // The last state is kept in it, so it may hold as much as a state file (4 MB, a third more
    // once written as text) besides the devices.
    static constexpr juce::int64 maxBytes = 8 << 20;
    static constexpr int millisecondsBeforeSaving = 3000;

    static juce::File defaultFile();

    // Opens the file. One that exists but cannot be used (a pipe or folder, too large, too deeply
    // nested, not a settings file) is renamed aside, kept for whoever wants to look at it, and a
    // fresh file takes its place, so the app starts with default audio settings; notice then says
    // so, once. If it cannot be renamed it is left alone and nothing is written this time.
    // A file that exists but cannot be opened or read (permissions, an I/O fault) is no hostile
    // one: it is left where it is and not written; the defaults apply this time.
    static std::unique_ptr<SettingsFile> open (const juce::File& file, juce::String& notice);

    // Renames the entry (whatever it is) to the first free one of NAME.unreadable,
    // NAME.unreadable-2, ..., never replacing anything there; the new name, or none if it stays.
    static juce::File setAside (const juce::File& file);
};
}
