#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class TessaranAudioProcessor;

// Preset files: naming, saving, listing, and the audition / commit / cancel sequence the preset
// browser runs. A preset carries the sound but never the MIDI controller mappings.
namespace tessaran::presets
{
inline constexpr const char* extension = "tspreset";
inline constexpr const char* defaultName = "Tessaran Preset";
// A preset is some ten kilobytes; a file far larger is not one and is never read whole.
inline constexpr juce::int64 maxFileBytes = 4 << 20;

// How reading a preset or state file went.
enum class FileRead { ok, missing, notRegular, tooLarge, unreadable };
// Reads a whole file of at most maxBytes into data (left empty on failure). Only a regular file, links
// followed, and never more than maxBytes + 1 bytes whatever its size said: a pipe, a device or a file
// that keeps growing must not stall the reader.
FileRead readWholeFile (const juce::File& file, juce::MemoryBlock& data, juce::int64 maxBytes = maxFileBytes);
// A regular file, links followed: one that can be read through to an end.
bool isRegularFile (const juce::File& file);

// The preset folder; created on first use, when presets of earlier versions are copied in.
// The factory presets are written into it as well (see installFactoryPresets).
juce::File userPresetFolder();

// The presets that ship inside the plug-in, as ordinary preset files ("Group - Name.tspreset").
struct FactoryPreset
{
    juce::String fileName;
    const void* data;
    int size;
};
juce::Array<FactoryPreset> factoryPresets();

// Hidden file in the preset folder naming every factory preset the folder has been given.
inline constexpr const char* factoryMarkerName = ".factory-presets";

// Gives the folder each factory preset it has never been given: written unless something of that
// name is there (a user's file or link is never replaced), then remembered in the marker, so one
// the user deletes does not come back and a later version adds only presets that are new to it.
// A marker that exists means the set was given once: one that names no preset of the set (empty,
// garbled) brings nothing back, and one that cannot be read or is a link is left alone. A preset
// that cannot be written completely is neither left behind nor remembered.
void installFactoryPresets (const juce::File& folder);

// The cleaned-up preset name for what the user typed (never empty, never a path).
juce::String sanitisedName (const juce::String& typed);
// The file a typed name saves to: always a direct child of the folder.
juce::File fileForName (const juce::File& folder, const juce::String& typed);

// The processor's state block without its "MidiCcMappings" child and the editor's zoom.
juce::MemoryBlock presetData (TessaranAudioProcessor& processor);
// Writes the preset (replacing a file of the same name) only once all of it is on the disk; the
// written file, or {} on failure, when any file of that name is left as it was. A symbolic link
// of that name is a failure too. The editor's zoom is left out of the file.
juce::File save (TessaranAudioProcessor& processor, const juce::File& folder, const juce::String& typedName);

// Preset files of the folder (regular files only) in natural, case-insensitive order of their names.
juce::Array<juce::File> list (const juce::File& folder);

// Loads a preset for listening, keeping the current MIDI mappings. False (and nothing changed)
// for a file that cannot be read, is larger than maxFileBytes or is not a Tessaran state.
bool audition (TessaranAudioProcessor& processor, const juce::File& file);
// The same for a preset's bytes already read.
bool audition (TessaranAudioProcessor& processor, const juce::MemoryBlock& data);

// One visit to the preset list: remembers the sound from before browsing so cancel can return to it.
class BrowsingSession
{
public:
    explicit BrowsingSession (TessaranAudioProcessor& p) : processor (p) {}

    void begin();
    bool audition (const juce::File& file);
    void commit();
    // True when an audition had to be undone and the sound from before browsing is back.
    bool cancel();

    bool isOpen() const noexcept { return open; }
    bool hasAuditioned() const noexcept { return auditioned; }

private:
    TessaranAudioProcessor& processor;
    juce::MemoryBlock snapshot;
    bool open = false, auditioned = false;
};
}
