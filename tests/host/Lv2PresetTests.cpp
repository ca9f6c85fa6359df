#include "HostFixture.h"

using namespace hostcheck;

namespace
{
juce::Array<juce::File> factoryFiles()
{
    auto files = juce::File (TESSARAN_PRESET_DIR).findChildFiles (juce::File::findFiles, false, "*.tspreset");
    files.sort();
    return files;
}

std::unique_ptr<juce::XmlElement> presetXml (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());
}

// A VST3 host's state holding the given block as the plug-in's own (the wrapper's container
// around it taken from a state the instance saved).
juce::MemoryBlock vst3StateWith (juce::AudioPluginInstance& p, const juce::MemoryBlock& block)
{
    juce::MemoryBlock hostBlock;
    p.getStateInformation (hostBlock);
    auto host = juce::AudioProcessor::getXmlFromBinary (hostBlock.getData(), (int) hostBlock.getSize());
    if (host == nullptr || host->getChildByName ("IComponent") == nullptr)
        return {};
    auto* component = host->getChildByName ("IComponent");
    component->deleteAllTextElements();
    component->addTextElement (block.toBase64Encoding());
    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary (*host, out);
    return out;
}

juce::AudioBuffer<float> play (juce::AudioPluginInstance& p, int blocks)
{
    juce::AudioBuffer<float> all (2, blocks * 256), buffer (2, 256);
    juce::Random rng (77);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (ch, i, 0.5f * std::sin (0.031f * (float) (b * 256 + i)) + 0.1f * (rng.nextFloat() - 0.5f));
        p.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            all.copyFrom (ch, b * 256, buffer, ch, 0, 256);
    }
    return all;
}
}

// The factory presets in the host's own preset list: every file, by its name; applying one gives
// the preset's values and exactly the sound of the same file loaded as a state into the VST3 build.
TEST (Lv2Presets, TheHostListsAndAppliesEveryFactoryPreset)
{
    auto lv2 = load ("LV2");
    ASSERT_NE (lv2, nullptr);
    const auto files = factoryFiles();
    ASSERT_EQ (files.size(), 35);
    ASSERT_EQ (lv2->getNumPrograms(), files.size());
    juce::StringArray names, expected;
    for (int i = 0; i < lv2->getNumPrograms(); ++i)
        names.add (lv2->getProgramName (i));
    for (const auto& f : files)
        expected.add (f.getFileNameWithoutExtension());
    names.sort (false);
    expected.sort (false);
    EXPECT_EQ (names, expected);

    for (int program = 0; program < lv2->getNumPrograms(); ++program)
    {
        const auto name = lv2->getProgramName (program);
        SCOPED_TRACE (name);
        const auto file = juce::File (TESSARAN_PRESET_DIR).getChildFile (name + ".tspreset");
        const auto xml = presetXml (file);
        ASSERT_NE (xml, nullptr);

        auto host = load ("LV2"), reference = load ("VST3");
        ASSERT_NE (host, nullptr);
        ASSERT_NE (reference, nullptr);
        host->prepareToPlay (48000.0, 256);
        reference->prepareToPlay (48000.0, 256);
        // Each instance lists the presets in an order of its own: found by name.
        int index = -1;
        for (int i = 0; i < host->getNumPrograms(); ++i)
            if (host->getProgramName (i) == name)
                index = i;
        ASSERT_GE (index, 0);
        host->setCurrentProgram (index);
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        const auto state = vst3StateWith (*reference, block);
        reference->setStateInformation (state.getData(), (int) state.getSize());

        int compared = 0;
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        {
            const auto id = param->getStringAttribute ("id");
            EXPECT_NEAR (savedValue (*host, id), param->getDoubleAttribute ("value"), 1.0e-3) << id;
            ++compared;
        }
        EXPECT_EQ (compared, 195);

        const auto heard = play (*host, 40), wanted = play (*reference, 40);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < heard.getNumSamples(); ++i)
                ASSERT_EQ (heard.getSample (ch, i), wanted.getSample (ch, i)) << "channel " << ch << ", sample " << i;
    }
}

// Applied to an instance that has run silent at its defaults, a preset sounds from the next block
// on as an instance given it before its first block (as the renderer runs it): the stages start
// afresh, and the values glide from where a fresh start has them. (The real-host check compares
// jalv's output with the renderer's this way.)
TEST (Lv2Presets, AppliedWhileRunningSilentItSoundsAsFromTheStart)
{
    for (const juce::String name : { "Voice - Robot Grit", "Bell - Tuned Metal", "Lo-Fi - Crushed Sub" })
    {
        SCOPED_TRACE (name);
        auto running = load ("LV2"), fresh = load ("LV2");
        ASSERT_NE (running, nullptr);
        ASSERT_NE (fresh, nullptr);
        const auto indexOf = [&] (juce::AudioPluginInstance& p)
        {
            for (int i = 0; i < p.getNumPrograms(); ++i)
                if (p.getProgramName (i) == name)
                    return i;
            return -1;
        };
        ASSERT_GE (indexOf (*running), 0);
        juce::AudioBuffer<float> buffer (2, 256), other (2, 256);
        juce::MidiBuffer midi;
        running->prepareToPlay (48000.0, 256);
        for (int b = 0; b < 100; ++b)
        {
            buffer.clear();
            running->processBlock (buffer, midi);
        }
        running->setCurrentProgram (indexOf (*running));
        fresh->setCurrentProgram (indexOf (*fresh));
        fresh->prepareToPlay (48000.0, 256);
        // A few silent blocks, then a tone.
        for (int b = 0; b < 100; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (ch, i, b < 7 ? 0.0f : 0.25f * std::sin (2.0f * juce::MathConstants<float>::pi * (float) (b * 256 + i) / 200.0f));
            other.makeCopyOf (buffer);
            running->processBlock (buffer, midi);
            fresh->processBlock (other, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    ASSERT_EQ (buffer.getSample (ch, i), other.getSample (ch, i)) << "block " << b << ", channel " << ch << ", sample " << i;
        }
    }
}
