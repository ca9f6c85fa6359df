#include "PresetStorage.h"

#include "CheckedFileWrite.h"
#include "ParameterHolders.h"
#include "PluginProcessor.h"

#include "FactoryPresetData.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaran::presets
{
namespace
{
juce::File documents() { return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory); }

bool onlyDotsAndSpaces (const juce::String& s) { return s.containsOnly (". "); }

// A marker larger than this was not written by us; such a folder is left alone.
constexpr juce::int64 largestMarker = 256 * 1024;

// Factory presets of earlier versions that were renamed since: a folder given one keeps the user's
// file of the old name as it is, and the marker keeps remembering it, while the new name counts as
// a new preset and is given once.
const char* const retiredFactoryFiles[] = { "Voice - Dalek Grit.tspreset" };

void writeMarker (const juce::File& marker, const juce::StringArray& given)
{
    const auto text = given.joinIntoString ("\n") + "\n";
    writeFileChecked (marker, text.toRawUTF8(), text.getNumBytesAsUTF8(), ExistingFile::replace);
}

// Takes out every child of a state the processor could read mappings from (it reads the first spelt
// exactly so), keeping the sound: a parameter's value held on one of them (the parameter tree takes
// a parameter's value from the last child naming it, whatever its type) moves to the last child left
// that names the parameter, or to a new one.
void removeMappings (const TessaranAudioProcessor& processor, juce::ValueTree& state)
{
    const juce::Identifier id { "id" }, value { "value" };
    const auto holders = tessaran::state::parameterHolders (processor, state);

    const auto isMappings = [] (const juce::ValueTree& child) { return child.getType().toString().equalsIgnoreCase ("MidiCcMappings"); };
    for (int i = state.getNumChildren(); --i >= 0;)
        if (isMappings (state.getChild (i)))
            state.removeChild (i, nullptr);

    for (const auto& [name, holder] : holders)
    {
        if (! isMappings (holder) || ! holder.hasProperty (value))
            continue;
        juce::ValueTree last;
        for (const auto& child : state)
            if (child.getProperty (id).toString() == name)
                last = child;
        if (! last.isValid())
        {
            last = juce::ValueTree ("PARAM");
            last.setProperty (id, name, nullptr);
            state.appendChild (last, nullptr);
        }
        last.setProperty (value, holder.getProperty (value), nullptr);
    }
}

// The block of a state tree, as the processor saves one.
juce::MemoryBlock blockOf (const juce::ValueTree& state)
{
    juce::MemoryBlock data;
    if (const auto xml = state.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, data);
    return data;
}
}

bool isRegularFile (const juce::File& file)
{
    struct stat info {};
    return file.getFullPathName().isNotEmpty() && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

FileRead readWholeFile (const juce::File& file, juce::MemoryBlock& data, juce::int64 maxBytes)
{
    data.reset();
    const auto path = file.getFullPathName();
    struct stat info {};
    if (path.isEmpty() || ::stat (path.toRawUTF8(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? FileRead::missing : FileRead::unreadable;
    if (! S_ISREG (info.st_mode))
        return FileRead::notRegular;

    // Not waiting for a writer, should the name have become a pipe since.
    int fd = -1;
    do
        fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno == ENOENT ? FileRead::missing : FileRead::unreadable;

    auto result = FileRead::ok;
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
        result = FileRead::notRegular;
    size_t total = 0;
    const auto limit = (size_t) maxBytes + 1;
    while (result == FileRead::ok && total < limit)
    {
        const auto chunk = std::min<size_t> (limit - total, 1 << 16);
        data.setSize (total + chunk);
        const auto got = ::read (fd, static_cast<char*> (data.getData()) + total, chunk);
        if (got > 0)
            total += (size_t) got;
        else if (got == 0)
            break;
        else if (errno != EINTR)
            result = FileRead::unreadable;
    }
    ::close (fd);
    if (result == FileRead::ok && total > (size_t) maxBytes)
        result = FileRead::tooLarge;
    if (result == FileRead::ok)
        data.setSize (total);
    else
        data.reset();
    return result;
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
                juce::MemoryBlock data;
                if (! hasEntry (target) && readWholeFile (old, data) == FileRead::ok)
                    writeFileChecked (target, data.getData(), data.getSize(), ExistingFile::keep);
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
        juce::MemoryBlock data;
        if (marker.isSymbolicLink() || readWholeFile (marker, data, largestMarker) != FileRead::ok)
            return;
        juce::StringArray lines;
        lines.addLines (data.toString());
        lines.trim();
        // Only lines naming presets of the set count; anything else is dropped when it is rewritten.
        for (const auto& preset : set)
            if (lines.contains (preset.fileName))
                given.add (preset.fileName);
        juce::StringArray retired;
        for (const auto* name : retiredFactoryFiles)
            if (lines.contains (name))
                retired.add (name);
        // Empty or garbled, it still says the set was given once: it is rewritten as the whole set,
        // so that only presets of a later version are added.
        if (given.isEmpty())
        {
            for (const auto& preset : set)
                given.add (preset.fileName);
            given.addArray (retired);
            writeMarker (marker, given);
            return;
        }
        given.addArray (retired);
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
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    if (xml == nullptr)
        return {};
    auto tree = juce::ValueTree::fromXml (*xml);
    removeMappings (processor, tree);
    // The zoom is how this user reads the editor on this screen, not part of the sound.
    tree.removeProperty ("uiZoom", nullptr);
    return blockOf (tree);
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
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, juce::String ("*.") + extension))
            if (isRegularFile (file))
                files.add (file);
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        return a.getFileNameWithoutExtension().compareNatural (b.getFileNameWithoutExtension(), false) < 0;
    });
    return files;
}

bool audition (TessaranAudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock data;
    return readWholeFile (file, data) == FileRead::ok && audition (processor, data);
}

bool audition (TessaranAudioProcessor& processor, const juce::MemoryBlock& data)
{
    if (data.isEmpty())
        return false;
    const auto xml = TessaranAudioProcessor::decodeStateBlock (data.getData(), (int) data.getSize());
    const auto& state = processor.parameters.state;
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (state.getType().toString()))
        return false;

    // The preset's sound with the current mappings, loaded as one state: the load's own checks then
    // hold for what is live afterwards, so it can always be saved and loaded again.
    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return false;
    removeMappings (processor, tree);
    // Only the slots the processor reads, with their keys: whatever else a loaded state carried along
    // in its mappings stays behind rather than adding to what the preset carries.
    if (const auto mappings = TessaranAudioProcessor::midiCcMappingsIn (state); mappings.isValid())
    {
        juce::ValueTree kept (mappings.getType());
        for (int i = 0; i < ZorvMidiCc::numSlots; ++i)
            if (const auto slot = TessaranAudioProcessor::midiCcSlotIn (mappings, i); slot.isValid())
            {
                juce::ValueTree copy (slot.getType());
                for (const auto& key : TessaranAudioProcessor::midiCcSlotKeys())
                    if (slot.hasProperty (key))
                        copy.setProperty (key, slot.getProperty (key), nullptr);
                kept.appendChild (copy, nullptr);
            }
        tree.appendChild (kept, nullptr);
    }
    const auto combined = blockOf (tree);
    return processor.loadStateBlock (combined.getData(), (int) combined.getSize());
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
    // The snapshot is the processor's own saved state, which it always takes back.
    const bool restored = open && auditioned && processor.loadStateBlock (snapshot.getData(), (int) snapshot.getSize());
    commit();
    return restored;
}
}

juce::File TessaranAudioProcessor::getUserPresetFolder()
{
    return tessaran::presets::userPresetFolder();
}
