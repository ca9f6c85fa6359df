/*
 * Checks that a choice made by its label in the LV2 host reaches the plug-in as the right entry.
 * The first test turns each label into a value, sets it, processes a block and reads the entry
 * back from the plug-in's own saved state, not from the host's copy. The second follows one
 * limiter choice through to the sound. Both need the block between setting and checking, since the
 * host passes changes on while processing.
 */
#include "HostFixture.h"

using namespace hostcheck;

namespace
{
const char* const limiterLabels[] = { "Limiter Off", "Transparent", "Punch", "Soft Clip", "Hard Clip", "Saturate" };

// Every choice parameter of the plug-in, by display name, with the parameter ID it saves under.
std::vector<std::pair<juce::String, juce::String>> choiceParameters()
{
    std::vector<std::pair<juce::String, juce::String>> list { { "Ring Waveform", "ringWave" }, { "AM Waveform", "amWave" },
                                                              { "Effect Order", "effectOrder" }, { "Frequency Display", "frequencyDisplay" },
                                                              { "Output Limiter", "limiterMode" } };
    for (int i = 1; i <= 4; ++i)
    {
        list.push_back ({ "LFO " + juce::String (i) + " Wave", "lfo" + juce::String (i) + "Wave" });
        list.push_back ({ "LFO " + juce::String (i) + " Division", "lfo" + juce::String (i) + "Division" });
        // The displayed name says Period while the saved ID says Division, so the ID can't be
        // derived from the name.
        list.push_back ({ "Wander " + juce::String (i) + " Period", "wander" + juce::String (i) + "Division" });
    }
    for (int i = 1; i <= 24; ++i)
    {
        list.push_back ({ "Mod " + juce::String (i) + " Source", "mod" + juce::String (i) + "Source" });
        list.push_back ({ "Mod " + juce::String (i) + " Destination", "mod" + juce::String (i) + "Destination" });
    }
    return list;
}

void runBlock (juce::AudioPluginInstance& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}
}

// A host offers a choice by its labels and sends the value the description gives for the label.
TEST (Lv2Choices, EveryLabelSelectsItsOwnEntry)
{
    auto p = load ("LV2");
    ASSERT_NE (p, nullptr);
    p->prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);

    for (const auto& [name, id] : choiceParameters())
    {
        auto* param = findParameter (*p, name);
        ASSERT_NE (param, nullptr) << name;
        const auto labels = param->getAllValueStrings();
        // Without this, a parameter that offered no labels would skip the loop below and pass.
        ASSERT_GT (labels.size(), 1) << name;
        // Set every label as a host would, then read back which entry the plug-in itself stored.
        std::vector<std::pair<int, int>> mismatches;
        for (int index = 0; index < labels.size(); ++index)
        {
            param->setValueNotifyingHost (param->getValueForText (labels[index]));
            buffer.clear();
            runBlock (*p, buffer);
            const auto stored = savedValue (*p, id);
            // Entries are saved as numbers, so they are rounded before comparing: "Punch", label 2
            // of the limiter, must come back as 2.
            if ((int) std::lround (stored) != index)
                mismatches.push_back ({ index, (int) std::lround (stored) });
        }
        EXPECT_TRUE (mismatches.empty()) << name << ": label " << (mismatches.empty() ? 0 : mismatches[0].first)
                                         << " stored entry " << (mismatches.empty() ? 0 : mismatches[0].second);
    }
}

TEST (Lv2Choices, SoftClipChosenByLabelIsAudible)
{
    auto p = load ("LV2");
    ASSERT_NE (p, nullptr);
    p->prepareToPlay (48000.0, 256);
    findParameter (*p, "Ring Mix")->setValueNotifyingHost (0.0f);
    findParameter (*p, "AM Mix")->setValueNotifyingHost (0.0f);
    auto* limiter = findParameter (*p, "Output Limiter");
    ASSERT_NE (limiter, nullptr);
    EXPECT_EQ (limiter->getAllValueStrings().joinIntoString (","), juce::StringArray (limiterLabels, (int) std::size (limiterLabels)).joinIntoString (","));
    limiter->setValueNotifyingHost (limiter->getValueForText ("Soft Clip"));

    juce::AudioBuffer<float> buffer (2, 256);
    // The buffer is refilled for each block because processing overwrites it with the output;
    // otherwise the second block would limit the already limited signal.
    for (int block = 0; block < 4; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (ch, i, 1.0f);
        runBlock (*p, buffer);
    }
    // This is frame 3 x 256 + 200 = 968 since the start, about 20 ms after the change, so the
    // reading is not taken from the first block. An input of 1.0 passed through unchanged would
    // miss the expected level by about 0.113, far beyond the tolerance of 0.0001.
    EXPECT_NEAR (buffer.getSample (0, 200), 0.88726f, 1.0e-4f);
}
