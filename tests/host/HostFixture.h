#pragma once

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

// Loads the built Tessaran plug-ins through the framework's own hosting classes, as a host would.
namespace hostcheck
{
// The plug-ins under test: the build's, unless TESSARAN_VST3 and TESSARAN_LV2_DIR name others
// (the bundles of an unpacked package, say).
inline juce::String vst3Path()
{
    const auto chosen = juce::SystemStats::getEnvironmentVariable ("TESSARAN_VST3", {});
    return chosen.isNotEmpty() ? chosen : juce::String (TESSARAN_VST3_PATH);
}

inline juce::String lv2Folder()
{
    const auto chosen = juce::SystemStats::getEnvironmentVariable ("TESSARAN_LV2_DIR", {});
    return chosen.isNotEmpty() ? chosen : juce::String (TESSARAN_LV2_DIR);
}

inline std::unique_ptr<juce::AudioPluginFormatManager>& managerHolder()
{
    static std::unique_ptr<juce::AudioPluginFormatManager> manager;
    return manager;
}

inline juce::AudioPluginFormatManager& formats()
{
    auto& manager = managerHolder();
    if (manager == nullptr)
    {
        manager = std::make_unique<juce::AudioPluginFormatManager>();
        manager->addFormat (new juce::VST3PluginFormat());
        auto* lv2 = new juce::LV2PluginFormat();
        // The framework's LV2 host ignores LV2_PATH: point it at the build's bundle folder.
        lv2->searchPathsForPlugins (juce::FileSearchPath (lv2Folder()), true, false);
        manager->addFormat (lv2);
    }
    return *manager;
}

inline std::unique_ptr<juce::PluginDescription> describe (const juce::String& formatName)
{
    for (auto* format : formats().getFormats())
        if (format->getName() == formatName)
        {
            juce::OwnedArray<juce::PluginDescription> found;
            format->findAllTypesForFile (found, formatName == "VST3" ? vst3Path()
                                                                      : juce::String ("https://glimmerfold.audio/plugins/tessaran"));
            if (! found.isEmpty())
                return std::make_unique<juce::PluginDescription> (*found[0]);
        }
    return {};
}

inline std::unique_ptr<juce::AudioPluginInstance> load (const juce::String& formatName, double rate = 48000.0, int block = 512)
{
    const auto description = describe (formatName);
    if (description == nullptr)
        return {};
    juce::String error;
    auto instance = formats().createPluginInstance (*description, rate, block, error);
    if (instance == nullptr)
        ADD_FAILURE() << "could not load " << formatName << ": " << error;
    return instance;
}

// The plug-in's own parameter names, in registration order, as the host should see them first.
juce::StringArray expectedParameterNames();

inline juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& p, const juce::String& name)
{
    for (auto* param : p.getParameters())
        if (param->getName (1024) == name)
            return param;
    return nullptr;
}

// The hosted plug-in's own view of its settings: the state block it hands its wrapper, dug out
// of the format's container (VST3: base64 inside the host's XML; LV2: a string in the state).
inline std::unique_ptr<juce::XmlElement> savedState (juce::AudioPluginInstance& p)
{
    juce::MemoryBlock hostBlock;
    p.getStateInformation (hostBlock);
    juce::MemoryBlock inner;
    if (auto host = juce::AudioProcessor::getXmlFromBinary (hostBlock.getData(), (int) hostBlock.getSize()))
    {
        if (auto* component = host->getChildByName ("IComponent"))
            inner.fromBase64Encoding (component->getAllSubText().trim());
    }
    else
    {
        const auto text = hostBlock.toString();
        const auto after = text.fromFirstOccurrenceOf ("StateString>", false, false).fromFirstOccurrenceOf ("\"", false, false);
        inner.fromBase64Encoding (after.upToFirstOccurrenceOf ("\"", false, false).trim());
    }
    return juce::AudioProcessor::getXmlFromBinary (inner.getData(), (int) inner.getSize());
}

// The host's block for the plug-in with the plug-in's own state inside replaced by `inner`: how a
// host restores a project the plug-in saved with settings that are not parameters.
inline juce::MemoryBlock hostBlockWith (juce::AudioPluginInstance& p, const juce::XmlElement& inner)
{
    juce::MemoryBlock hostBlock;
    p.getStateInformation (hostBlock);
    juce::MemoryBlock innerBlock;
    juce::AudioProcessor::copyXmlToBinary (inner, innerBlock);
    const auto encoded = innerBlock.toBase64Encoding();
    if (auto host = juce::AudioProcessor::getXmlFromBinary (hostBlock.getData(), (int) hostBlock.getSize()))
    {
        if (auto* component = host->getChildByName ("IComponent"))
        {
            component->deleteAllTextElements();
            component->addTextElement (encoded);
        }
        juce::MemoryBlock out;
        juce::AudioProcessor::copyXmlToBinary (*host, out);
        return out;
    }
    const auto text = hostBlock.toString();
    const auto head = text.upToFirstOccurrenceOf ("StateString>", true, false);
    const auto rest = text.fromFirstOccurrenceOf ("StateString>", false, false);
    const auto opening = rest.upToFirstOccurrenceOf ("\"", true, false);
    const auto tail = rest.fromFirstOccurrenceOf ("\"", false, false).fromFirstOccurrenceOf ("\"", true, false);
    const auto replaced = head + opening + encoded + tail;
    juce::MemoryBlock out (replaced.toRawUTF8(), replaced.getNumBytesAsUTF8());
    if (hostBlock.getSize() > 0 && static_cast<const char*> (hostBlock.getData())[hostBlock.getSize() - 1] == 0)
        out.append ("", 1); // the terminating zero the host's own block carries
    return out;
}

inline double savedValue (juce::AudioPluginInstance& p, const juce::String& id)
{
    if (auto xml = savedState (p))
        for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
            if (child->getStringAttribute ("id") == id)
                return child->getDoubleAttribute ("value");
    return std::numeric_limits<double>::quiet_NaN();
}
}
