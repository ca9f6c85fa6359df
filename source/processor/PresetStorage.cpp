#include "PresetStorage.h"

#include "CheckedFileWrite.h"
#include "PluginProcessor.h"

#include "FactoryPresetData.h"

namespace tessaran::presets
{
namespace
{
juce::File documents() { return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory); }

bool onlyDotsAndSpaces (const juce::String& s) { return s.containsOnly (". "); }

// A marker larger than this was not written by us; such a folder is left alone.
constexpr juce::int64 largestMarker = 256 * 1024;

void writeMarker (const juce::File& marker, const juce::StringArray& given)
{
    const auto text = given.joinIntoString ("\n") + "\n";
    writeFileChecked (marker, text.toRawUTF8(), text.getNumBytesAsUTF8(), ExistingFile::replace);
}
}

juce::File userPresetFolder()
{
    const auto folder = documents().getChildFile ("Glimmerfold Audio").getChildFile ("Tessaran").getChildFile ("Presets");
    const auto legacy = documents().getChildFile ("Tessaran").getChildFile ("Presets");

    if (! folder.isDirectory())
    {
        folder.createDirectory();
        if (legacy.isDirectory())
            for (const auto& old : legacy.findChildFiles (juce::File::findFiles, false, juce::String ("*.") + extension))
            {
                const auto target = folder.getChildFile (old.getFileName());
                if (! target.exists())
                    old.copyFileTo (target);
            }
    }
    if (folder.isDirectory())
        installFactoryPresets (folder);
    return folder;
}

juce::Array<FactoryPreset> factoryPresets()
{
    juce::Array<FactoryPreset> list;
    for (int i = 0; i < FactoryPresetData::namedResourceListSize; ++i)
    {
        int size = 0;
        const auto* data = FactoryPresetData::getNamedResource (FactoryPresetData::namedResourceList[i], size);
        const juce::String fileName = FactoryPresetData::getNamedResourceOriginalFilename (FactoryPresetData::namedResourceList[i]);
        if (data != nullptr && size > 0 && fileName.endsWith (juce::String (".") + extension))
            list.add ({ fileName, data, size });
    }
    return list;
}

void installFactoryPresets (const juce::File& folder)
{
    const auto marker = folder.getChildFile (factoryMarkerName);
    const auto set = factoryPresets();
    juce::StringArray given;
    if (hasEntry (marker))
    {
        // The folder was given the set before. A marker we cannot read, or one that is a link
        // (whose target we would not replace, so nothing new could be remembered), leaves the
        // folder alone: deleted presets must never come back through it.
        if (marker.isSymbolicLink() || ! marker.existsAsFile() || ! marker.hasReadAccess() || marker.getSize() > largestMarker)
            return;
        juce::StringArray lines;
        marker.readLines (lines);
        lines.trim();
        // Only lines naming presets of the set count; anything else is dropped when it is rewritten.
        for (const auto& preset : set)
            if (lines.contains (preset.fileName))
                given.add (preset.fileName);
        // Empty or garbled, it still says the set was given once: it is rewritten as the whole set,
        // so that only presets of a later version are added.
        if (given.isEmpty())
        {
            for (const auto& preset : set)
                given.add (preset.fileName);
            writeMarker (marker, given);
            return;
        }
    }

    bool changed = false;
    for (const auto& preset : set)
    {
        if (given.contains (preset.fileName))
            continue;
        const auto target = folder.getChildFile (preset.fileName);
        if (target.getParentDirectory() != folder)
            continue;
        // Anything of that name (a file, a folder, a link, even a dangling one) is the user's and is
        // kept. Remembered only once it is in the folder, ours or the user's: a failed write is retried.
        if (hasEntry (target) || writeFileChecked (target, preset.data, (size_t) preset.size, ExistingFile::keep)
            || hasEntry (target))
        {
            given.add (preset.fileName);
            changed = true;
        }
    }
    if (changed)
        writeMarker (marker, given);
}

juce::String sanitisedName (const juce::String& typed)
{
    auto name = typed.trim();
    for (auto c : juce::String ("\\/:*?\"<>|"))
        name = name.replaceCharacter (c, '_');
    while (name.contains ("__"))
        name = name.replace ("__", "_");
    if (name.isEmpty())
        name = defaultName;
    return name.substring (0, 96);
}

juce::File fileForName (const juce::File& folder, const juce::String& typed)
{
    const auto name = sanitisedName (typed);
    // The preset extension replaces whatever follows the last dot.
    auto base = name.containsChar ('.') ? name.upToLastOccurrenceOf (".", false, false) : name;
    // Dots alone would name the folder itself or its parent.
    if (base.isEmpty() || onlyDotsAndSpaces (base))
        base = defaultName;

    auto file = folder.getChildFile (base + "." + extension);
    if (file.getParentDirectory() != folder)
        file = folder.getChildFile (juce::String (defaultName) + "." + extension);
    return file;
}

juce::MemoryBlock presetData (TessaranAudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    if (xml == nullptr)
        return {};
    for (auto* child : xml->getChildIterator())
        if (child->getTagName().equalsIgnoreCase ("MidiCcMappings"))
        {
            xml->removeChildElement (child, true);
            break;
        }
    // The zoom is how this user reads the editor on this screen, not part of the sound.
    xml->removeAttribute ("uiZoom");
    juce::MemoryBlock data;
    juce::AudioProcessor::copyXmlToBinary (*xml, data);
    return data;
}

juce::File save (TessaranAudioProcessor& processor, const juce::File& folder, const juce::String& typedName)
{
    const auto file = fileForName (folder, typedName);
    // A link of that name (even one pointing nowhere) is not a preset of ours: never written
    // through, never replaced.
    if (file.isSymbolicLink())
        return {};
    const auto data = presetData (processor);
    if (data.isEmpty() || ! writeFileChecked (file, data.getData(), data.getSize(), ExistingFile::replace))
        return {};
    return file;
}

juce::Array<juce::File> list (const juce::File& folder)
{
    juce::Array<juce::File> files;
    if (folder.getFullPathName().isNotEmpty() && folder.isDirectory())
        files = folder.findChildFiles (juce::File::findFiles, false, juce::String ("*.") + extension);
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        return a.getFileNameWithoutExtension().compareNatural (b.getFileNameWithoutExtension(), false) < 0;
    });
    return files;
}

bool audition (TessaranAudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.existsAsFile() || file.getSize() > maxFileBytes || ! file.loadFileAsData (data) || data.isEmpty())
        return false;
    const auto xml = TessaranAudioProcessor::decodeStateBlock (data.getData(), (int) data.getSize());
    auto& state = processor.parameters.state;
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (state.getType().toString()))
        return false;

    const auto mappings = state.getChildWithName ("MidiCcMappings").createCopy();
    if (! processor.loadStateBlock (data.getData(), (int) data.getSize()))
        return false;

    auto live = processor.parameters.state;
    live.removeChild (live.getChildWithName ("MidiCcMappings"), nullptr);
    if (mappings.isValid())
        live.appendChild (mappings, nullptr);
    processor.syncMidiCcMappingsFromState();
    processor.dspResetPending = true;
    return true;
}

void BrowsingSession::begin()
{
    snapshot.reset();
    processor.getStateInformation (snapshot);
    open = true;
    auditioned = false;
}

bool BrowsingSession::audition (const juce::File& file)
{
    if (! open || ! presets::audition (processor, file))
        return false;
    auditioned = true;
    return true;
}

void BrowsingSession::commit()
{
    open = auditioned = false;
    snapshot.reset();
}

bool BrowsingSession::cancel()
{
    const bool restore = open && auditioned && ! snapshot.isEmpty();
    if (restore)
        processor.setStateInformation (snapshot.getData(), (int) snapshot.getSize());
    commit();
    return restore;
}
}

juce::File TessaranAudioProcessor::getUserPresetFolder()
{
    return tessaran::presets::userPresetFolder();
}
