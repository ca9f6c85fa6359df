#pragma once

#include <juce_core/juce_core.h>

namespace tessaran
{
// What to do when the target's name is already taken in its folder.
enum class ExistingFile
{
    replace, // the new file takes the name (a save over a preset)
    keep     // the write is abandoned and whatever has the name stays (a file, a link, a dangling link)
};

// Writes the bytes to a hidden temporary file beside the target, checks them up to the last byte
// (the stream's status, then the length on disk), and only then moves the file to its name, so a
// full disk or a write limit never leaves a short file where a good one was. On any failure the
// temporary file is removed, the target is untouched and the result is false.
bool writeFileChecked (const juce::File& target, const void* data, size_t size, ExistingFile existing);

// True when the folder holds an entry of that name of any kind: a file, a folder, or a symbolic
// link, even one that points nowhere (juce::File::exists follows links, so it misses those).
bool hasEntry (const juce::File& file);
}
