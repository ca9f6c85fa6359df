/*
 * Reads a state file whole into memory under a size cap, then hands the bytes to the processor; a
 * read that fails returns a message instead and leaves the processor untouched.
 */
#include "SavedStateFile.h"

#include "processor/PresetStorage.h"

namespace tessaran::editor
{
juce::String loadSavedState (juce::AudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock data;
    switch (tessaran::presets::readWholeFile (file, data, tessaran::presets::maxFileBytes))
    {
        case tessaran::presets::FileRead::ok: break;
        case tessaran::presets::FileRead::missing: return "The file " + file.getFullPathName() + " does not exist.";
        case tessaran::presets::FileRead::notRegular: return "The file " + file.getFullPathName() + " is not a regular file.";
        case tessaran::presets::FileRead::tooLarge: return "The file " + file.getFullPathName() + " is too large to be a saved state.";
        case tessaran::presets::FileRead::unreadable: return "The file " + file.getFullPathName() + " could not be read.";
    }
    // The processor checks the block itself (its framing, the XML's shape and limits).
    processor.setStateInformation (data.getData(), (int) data.getSize());
    // Empty means the bytes were handed over, not that they were accepted: setStateInformation
    // reports no result.
    return {};
}
}
