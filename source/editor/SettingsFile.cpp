/*
 * Loads an XML settings file into the property set once, at construction, and writes it back on
 * request. The result of load decides whether saving is possible at all, and the changed flag,
 * raised by propertyChanged, decides whether it is needed.
 */
#include "SettingsFile.h"

#include "processor/CheckedFileWrite.h"
#include "processor/PresetStorage.h"
#include "processor/StateXmlLimits.h"

// Passing false makes key names case-sensitive.
SettingsFile::SettingsFile (const juce::File& f) : juce::PropertySet (false), file (f)
{
    valid = load();
    // Loading is not an edit, so a new object has nothing to save.
    changed = false;
}

bool SettingsFile::load()
{
    juce::MemoryBlock data;
    const auto read = tessaran::presets::readWholeFile (file, data, maxBytes);
    if (read == tessaran::presets::FileRead::missing)
        return ! tessaran::hasEntry (file); // a dangling link is not a missing file
    if (read != tessaran::presets::FileRead::ok
        || ! tessaran::state::isPlainStateXml (static_cast<const char*> (data.getData()), data.getSize()))
        return false;

    const auto xml = juce::parseXML (data.toString());
    if (xml == nullptr || ! xml->hasTagName ("PROPERTIES"))
        return false;
    for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
    {
        const auto name = e->getStringAttribute ("name");
        // Fills the array directly, not through setValue, so propertyChanged is not called. A
        // repeated name keeps its last value.
        if (name.isNotEmpty())
            getAllProperties().set (name, e->getFirstChildElement() != nullptr
                                              ? e->getFirstChildElement()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                              : e->getStringAttribute ("val"));
    }
    return true;
}

bool SettingsFile::saveIfNeeded()
{
    const juce::ScopedLock held (getLock());
    // Having nothing to write, or not being allowed to write, counts as success.
    if (! valid || ! changed)
        return true;

    juce::XmlElement doc ("PROPERTIES");
    const auto& props = getAllProperties();
    for (int i = 0; i < props.size(); ++i)
    {
        auto* e = doc.createNewChildElement ("VALUE");
        e->setAttribute ("name", props.getAllKeys()[i]);
        // A value that is itself XML is kept as an element, as the framework's properties files do.
        if (auto child = juce::parseXML (props.getAllValues()[i]))
            e->addChildElement (child.release());
        else
            e->setAttribute ("val", props.getAllValues()[i]);
    }
    const auto text = doc.toString();
    // A failure leaves changed set, so the next call tries again.
    if (! file.getParentDirectory().createDirectory()
        || ! tessaran::writeFileChecked (file, text.toRawUTF8(), text.getNumBytesAsUTF8(), tessaran::ExistingFile::replace))
        return false;
    changed = false;
    return true;
}
