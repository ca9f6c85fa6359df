#include "ParameterHolders.h"
#include "PluginProcessor.h"
#include "PresetStorage.h"
#include "StateXmlLimits.h"

#include <algorithm>

namespace
{
const juce::Identifier versionKey { "zorvStateVersion" };
// Set on the root of a factory preset as the LV2 bundle describes it: the host hands the preset to
// the plug-in as a state, which is then taken as the preset browser takes a preset.
const juce::Identifier presetMarkKey { "loadAsPreset" };
constexpr int stateVersion = 2;

// Strict decimal number: optional sign, digits with an optional fraction, optional exponent.
bool isNumber (const juce::String& text, double& value)
{
    const auto t = text.trim();
    auto p = t.getCharPointer();
    if (*p == '+' || *p == '-')
        ++p;
    int digits = 0;
    while (p.isDigit()) { ++p; ++digits; }
    if (*p == '.')
    {
        ++p;
        while (p.isDigit()) { ++p; ++digits; }
    }
    if (digits == 0)
        return false;
    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        if (! p.isDigit())
            return false;
        while (p.isDigit())
            ++p;
    }
    if (! p.isEmpty())
        return false;
    value = t.getDoubleValue();
    return std::isfinite (value);
}

bool isNumberAttribute (const juce::XmlElement& e, const char* name, double limit)
{
    if (! e.hasAttribute (name))
        return true; // a missing attribute takes its documented default
    double v = 0.0;
    return isNumber (e.getStringAttribute (name), v) && std::abs (v) <= limit;
}

// Node types and property names in t and below: what its XML holds as element and attribute names.
int namesIn (const juce::ValueTree& t)
{
    int n = 1 + t.getNumProperties();
    for (const auto& child : t)
        n += namesIn (child);
    return n;
}

int keysPresent (const juce::ValueTree& t, std::initializer_list<juce::Identifier> keys)
{
    int n = 0;
    for (const auto& key : keys)
        n += t.hasProperty (key) ? 1 : 0;
    return n;
}
}

const juce::Identifier TessaranAudioProcessor::qualityKey { "quality" };

TessaranAudioProcessor::Quality TessaranAudioProcessor::qualityInState (const juce::ValueTree& state)
{
    // Only the one word is Clean: a state without the key (every state saved before there was a
    // choice) and anything else a file may hold there are Standard.
    const auto* value = state.getPropertyPointer (qualityKey);
    return value != nullptr && value->isString() && value->toString() == "clean" ? Quality::clean : Quality::standard;
}

void TessaranAudioProcessor::setQuality (Quality newQuality)
{
    // The listener on the tree applies it; applied here too, for a tree that already held it.
    if (newQuality == Quality::clean)
        parameters.state.setProperty (qualityKey, "clean", nullptr);
    else
        parameters.state.removeProperty (qualityKey, nullptr);
    applyQuality (newQuality == Quality::clean ? 1 : 0);
}

// The names of a state besides those the processor keeps there itself, found the way the processor
// finds its own: the root and its keys; for each parameter the child the parameter tree attaches to
// (the last one whose first "id" names it, of any type) with its id and value; the mappings child
// and the slot children it reads, with their keys (the first of each name). The processor only ever
// writes names of these, so the count never grows after a load, however often the state is saved
// and loaded again.
int TessaranAudioProcessor::carriedNames (const juce::ValueTree& state) const
{
    const juce::Identifier id { "id" }, value { "value" };
    int own = 1 + keysPresent (state, { versionKey, qualityKey, "uiWidth", "uiHeight", "uiZoom", "uiSizeVersion" });

    const auto attached = tessaran::state::parameterHolders (*this, state);
    for (const auto& [name, child] : attached)
        own += child.isValid() ? 1 + keysPresent (child, { id, value }) : 0;

    if (const auto mappings = midiCcMappingsIn (state); mappings.isValid())
    {
        // A mappings child that a parameter attached to as well is counted once.
        if (std::none_of (attached.begin(), attached.end(), [&] (const auto& a) { return a.second == mappings; }))
            ++own;
        for (int i = 0; i < ZorvMidiCc::numSlots; ++i)
            if (const auto slot = midiCcSlotIn (mappings, i); slot.isValid())
            {
                ++own;
                for (const auto& key : midiCcSlotKeys())
                    own += slot.hasProperty (key) ? 1 : 0;
            }
    }
    return namesIn (state) - own;
}

std::unique_ptr<juce::XmlElement> TessaranAudioProcessor::decodeStateBlock (const void* data, int sizeInBytes)
{
    // The framework's framing, read strictly: a length that runs past the data, or XML that does
    // not parse cleanly, is a damaged block rather than something to guess at.
    if (data == nullptr || sizeInBytes < 9)
        return {};
    const auto* bytes = static_cast<const uint8_t*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != 0x21324356)
        return {};
    const auto length = (uint64_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length == 0 || 8 + length > (uint64_t) sizeInBytes)
        return {};

    // The framework's UTF-8 reader trusts its input: a broken multi-byte sequence makes it read
    // past the end of the text. Refuse such text before anything parses it.
    const auto* text = reinterpret_cast<const char*> (bytes + 8);
    if (! juce::CharPointer_UTF8::isValidString (text, (int) length))
        return {};
    // Nothing parses text of another shape, nested too deep or naming too much: the framework's
    // reader recurses once per level and would run out of stack, and a document type's entities,
    // or a processing instruction followed by text, keep it busy for ever.
    if (! tessaran::state::isPlainStateXml (text, (size_t) length))
        return {};
    juce::XmlDocument document (juce::String::fromUTF8 (text, (int) length));
    auto xml = document.getDocumentElement();
    if (xml == nullptr || document.getLastParseError().isNotEmpty())
        return {};
    return xml;
}

bool TessaranAudioProcessor::isUsableState (const juce::XmlElement& xml) const
{
    // Values no parameter range comes near are damage, not settings: taking them would silently
    // clamp the sound somewhere else, so the whole block is refused instead.
    constexpr double largestPlausible = 1.0e6;

    // The parameter tree takes each parameter's value from the last child naming it, whatever that
    // child's tag: each of those must hold a plain number too (a "nan" there would reach the sound).
    juce::HashMap<juce::String, const juce::XmlElement*> holders;
    for (auto* param : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            holders.set (ranged->getParameterID(), nullptr);
    for (auto* child : xml.getChildIterator())
        if (const auto id = child->getStringAttribute ("id"); holders.contains (id))
            holders.set (id, child);
    for (juce::HashMap<juce::String, const juce::XmlElement*>::Iterator holder (holders); holder.next();)
    {
        double v = 0.0;
        if (const auto* child = holder.getValue();
            child != nullptr && (! child->hasAttribute ("value") || ! isNumber (child->getStringAttribute ("value"), v)
                                 || std::abs (v) > largestPlausible))
            return false;
    }

    for (auto* child : xml.getChildIterator())
    {
        if (child->hasTagName ("PARAM"))
        {
            double v = 0.0;
            if (! child->hasAttribute ("value") || ! isNumber (child->getStringAttribute ("value"), v)
                || std::abs (v) > largestPlausible)
                return false;
        }
        else if (child->hasTagName ("MidiCcMappings"))
        {
            for (auto* slot : child->getChildIterator())
                if (slot->hasTagName ("MidiCcSlot"))
                    for (auto* key : { "index", "cc", "channel", "invert", "pickup" })
                        if (! isNumberAttribute (*slot, key, largestPlausible))
                            return false;
        }
    }
    return true;
}

void TessaranAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto copy = parameters.copyState();
    copy.setProperty (versionKey, stateVersion, nullptr);
    // Written only for Clean, so a Standard state is byte for byte what earlier releases wrote;
    // their loader carries root keys it does not know and plays the state as Standard.
    if (getQuality() == Quality::clean)
        copy.setProperty (qualityKey, "clean", nullptr);
    else
        copy.removeProperty (qualityKey, nullptr);
    // A host may have sent a value that is not a number; the state would then hold one that no load
    // accepts, and the whole project's sound would be lost on reopening. Such a value is saved as
    // the parameter's default.
    for (auto& [id, holder] : tessaran::state::parameterHolders (*this, copy))
        if (holder.isValid() && ! std::isfinite ((double) holder.getProperty ("value", 0.0)))
            if (auto* param = parameters.getParameter (id))
                holder.setProperty ("value", param->convertFrom0to1 (param->getDefaultValue()), nullptr);
    if (auto xml = copy.createXml())
        copyXmlToBinary (*xml, destData);
}

void TessaranAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A preset applied from an LV2 host's own menu keeps the MIDI mappings, as the browser does. Only
    // there: the mark is the LV2 bundle's, and a project's state in any other format (or one of
    // another value) is a whole state with its own mappings.
    if (auto xml = wrapperType == wrapperType_LV2 ? decodeStateBlock (data, sizeInBytes) : nullptr;
        xml != nullptr && xml->getStringAttribute (presetMarkKey.toString()) == "1")
    {
        xml->removeAttribute (presetMarkKey.toString());
        juce::MemoryBlock preset;
        copyXmlToBinary (*xml, preset);
        tessaran::presets::audition (*this, preset);
        return;
    }
    loadStateBlock (data, sizeInBytes);
}

bool TessaranAudioProcessor::loadStateBlock (const void* data, int sizeInBytes)
{
    const auto xml = decodeStateBlock (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
        return false;
    if (! isUsableState (*xml))
        return false;

    const bool legacy = xml->getStringAttribute (versionKey.toString()).getIntValue() < stateVersion;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid() || carriedNames (tree) > tessaran::state::maxCarriedXmlNames)
        return false;
    // Never kept: a saved state must not come back as a preset.
    tree.removeProperty (presetMarkKey, nullptr);
    // The tree keeps the live type, whatever case the block spelled it in.
    if (tree.getType() != parameters.state.getType())
    {
        juce::ValueTree renamed (parameters.state.getType());
        renamed.copyPropertiesAndChildrenFrom (tree, nullptr);
        tree = renamed;
    }

    // A parameter the block does not mention keeps its value: give it a child holding that value,
    // or the tree would fall back to the parameter's default.
    for (auto* param : getParameters())
    {
        auto* ranged = static_cast<juce::RangedAudioParameter*> (param);
        if (! tree.getChildWithProperty ("id", ranged->getParameterID()).isValid())
        {
            juce::ValueTree child ("PARAM");
            child.setProperty ("id", ranged->getParameterID(), nullptr);
            child.setProperty ("value", ranged->convertFrom0to1 (ranged->getValue()), nullptr);
            tree.appendChild (child, nullptr);
        }
    }

    parameters.replaceState (tree);
    settleDiscreteParameters();
    if (legacy)
        setParameterPlain ("limiterMode", 1.0f);
    parameters.state.setProperty (versionKey, stateVersion, nullptr);
    syncMidiCcMappingsFromState();
    undoManager.clearUndoHistory();
    dspResetPending = true;
    return true;
}

void TessaranAudioProcessor::settleDiscreteParameters()
{
    // A host keeps the value it last wrote or was told. The plug-in snaps a choice or a stepped
    // value to its step, so when the load leaves the step where it was, nothing tells the host, and
    // it goes on reading a fraction such as 0.0333 for what is the first choice; an on/off value
    // keeps the host's fraction itself. So each value a host may hold otherwise is told again, exact,
    // as a programmatic edit (inside a gesture) like every other the plug-in makes.
    const auto& all = getParameters();
    for (int i = 0; i < all.size(); ++i)
    {
        auto* ranged = static_cast<juce::RangedAudioParameter*> (all[i]);
        const auto value = ranged->getValue();
        const auto settled = ranged->isDiscrete() || ranged->isBoolean() ? ranged->convertTo0to1 (ranged->convertFrom0to1 (value))
                                                                         : value;
        if (settled == value && (hostHeldValues == nullptr || (*hostHeldValues)[i] == settled))
            continue;
        ranged->beginChangeGesture();
        if (settled != value)
            ranged->setValueNotifyingHost (settled);
        else
            ranged->sendValueChangedMessageToListeners (settled);
        ranged->endChangeGesture();
    }
}
