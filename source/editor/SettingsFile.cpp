#include "SettingsFile.h"

#include "processor/CheckedFileWrite.h"
#include "processor/PresetStorage.h"
#include "processor/StateXmlLimits.h"

#include <unistd.h>

SettingsFile::SettingsFile (const juce::File& f, juce::int64 maxBytesToRead, int millisecondsBeforeSaving)
    : juce::PropertySet (false), file (f), maxFileBytes (maxBytesToRead), saveDelay (millisecondsBeforeSaving)
{
    problem = load();
    valid = problem == Problem::none;
    changed = false;
}

SettingsFile::~SettingsFile() { saveTimer.stopTimer(); }

void SettingsFile::propertyChanged()
{
    changed = true;
    if (saveDelay > 0 && valid)
        saveTimer.startTimer (saveDelay);
}

juce::String SettingsFile::describe (Problem p)
{
    switch (p)
    {
        case Problem::none: return {};
        case Problem::notRegular: return "it is not a regular file";
        case Problem::tooLarge: return "it is too large";
        case Problem::unreadable: return "it cannot be read";
        case Problem::malformed: return "it is not a settings file";
    }
    return {};
}

SettingsFile::Problem SettingsFile::load()
{
    juce::MemoryBlock data;
    const auto read = tessaran::presets::readWholeFile (file, data, maxFileBytes);
    if (read == tessaran::presets::FileRead::missing)
        return tessaran::hasEntry (file) ? Problem::notRegular : Problem::none; // a dangling link is not a missing file
    if (read == tessaran::presets::FileRead::notRegular)
        return Problem::notRegular;
    if (read == tessaran::presets::FileRead::tooLarge)
        return Problem::tooLarge;
    if (read != tessaran::presets::FileRead::ok)
        return Problem::unreadable;
    return parse (data, &getAllProperties());
}

SettingsFile::Problem SettingsFile::parse (const juce::MemoryBlock& data, juce::StringPairArray* into)
{
    if (! tessaran::state::isPlainStateXml (static_cast<const char*> (data.getData()), data.getSize()))
        return Problem::malformed;
    const auto xml = juce::parseXML (data.toString());
    if (xml == nullptr || ! xml->hasTagName ("PROPERTIES"))
        return Problem::malformed;
    if (into != nullptr)
        for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
        {
            const auto name = e->getStringAttribute ("name");
            if (name.isNotEmpty())
                into->set (name, e->getFirstChildElement() != nullptr
                                     ? e->getFirstChildElement()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                     : e->getStringAttribute ("val"));
        }
    return Problem::none;
}

bool SettingsFile::saveIfNeeded()
{
    const juce::ScopedLock held (getLock());
    if (! valid || ! changed)
        return true;

    juce::XmlElement doc ("PROPERTIES");
    const auto& props = getAllProperties();
    for (int i = 0; i < props.size(); ++i)
    {
        auto* e = doc.createNewChildElement ("VALUE");
        e->setAttribute ("name", props.getAllKeys()[i]);
        // A value that is itself XML is kept as an element, as the framework's properties files do.
        const auto& value = props.getAllValues()[i];
        if (auto child = value.trimStart().startsWithChar ('<') ? juce::parseXML (value) : nullptr)
            e->addChildElement (child.release());
        else
            e->setAttribute ("val", value);
    }
    const auto text = doc.toString();
    if (! file.getParentDirectory().createDirectory()
        || ! tessaran::writeFileChecked (file, text.toRawUTF8(), text.getNumBytesAsUTF8(), tessaran::ExistingFile::replace))
    {
        if (! saveFailureReported)
        {
            saveFailureReported = true;
            if (onSaveFailed != nullptr)
                onSaveFailed();
        }
        return false;
    }
    changed = false;
    return true;
}

juce::File SettingsFile::takeOver (const juce::File& oldFile, const juce::File& newFile)
{
    if (oldFile == newFile || tessaran::hasEntry (newFile) || ! tessaran::hasEntry (oldFile))
        return newFile;
    juce::MemoryBlock data;
    if (tessaran::presets::readWholeFile (oldFile, data, maxBytes) != tessaran::presets::FileRead::ok
        || parse (data, nullptr) != Problem::none)
        return newFile;
    // Another instance may be doing the same: whichever copy lands first stays.
    if (! newFile.getParentDirectory().createDirectory()
        || ! tessaran::writeFileChecked (newFile, data.getData(), data.getSize(), tessaran::ExistingFile::keep))
        // No copy at the new place (its folder cannot be made or written): the old file is used
        // where it is, and taken over at a later start.
        return tessaran::hasEntry (newFile) ? newFile : oldFile;
    // An old file that cannot be removed stays (the copy is the one used from now on), and so does
    // its folder.
    if (! oldFile.deleteFile())
        return newFile;
    // A folder only, never a link to one; rmdir leaves a folder that holds anything.
    ::rmdir (oldFile.getParentDirectory().getFullPathName().toRawUTF8());
    return newFile;
}
