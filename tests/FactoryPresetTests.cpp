#include "TestHelpers.h"

#include "processor/PresetStorage.h"
#include "../tools/factory-presets/AuditionMaterial.h"
#include "../tools/factory-presets/FactoryPresetDesigns.h"
#include "PresetDescription.h"

#include <set>

using P = TessaranAudioProcessor;
namespace presets = tessaran::presets;
namespace factory = tessaran::factory;

namespace
{
constexpr float ceiling = 0.96605f;

// The preset's parameters as a fresh processor holds them after loading it.
std::map<juce::String, float> loaded (const presets::FactoryPreset& preset)
{
    P p;
    p.setStateInformation (preset.data, preset.size);
    std::map<juce::String, float> values;
    for (auto* param : p.getParameters())
    {
        auto* ranged = static_cast<juce::RangedAudioParameter*> (param);
        values[ranged->getParameterID()] = ranged->convertFrom0to1 (ranged->getValue());
    }
    return values;
}
}

// Each factory preset is a state the processor takes in full, and sounds: finite, under the
// limiter's ceiling, far from silence and different from every other preset.
TEST (FactoryPresets, LoadAndRenderDistinctAudioUnderTheCeiling)
{
    const auto set = presets::factoryPresets();
    ASSERT_GE (set.size(), 30);
    const auto input = factory::testSignal (2.0);

    std::vector<std::pair<juce::String, juce::AudioBuffer<float>>> outputs;
    for (const auto& preset : set)
    {
        SCOPED_TRACE (preset.fileName);
        // Every parameter comes from the file: none keeps the value it had before the load.
        const auto xml = P::decodeStateBlock (preset.data, preset.size);
        ASSERT_NE (xml, nullptr);
        P p;
        for (auto* param : p.getParameters())
            param->setValueNotifyingHost (param->getValue() > 0.5f ? 0.0f : 1.0f);
        p.flushParameterTree();
        p.setStateInformation (preset.data, preset.size);
        for (auto* param : p.getParameters())
        {
            auto* ranged = static_cast<juce::RangedAudioParameter*> (param);
            auto* saved = xml->getChildByAttribute ("id", ranged->getParameterID());
            ASSERT_NE (saved, nullptr) << ranged->getParameterID();
            EXPECT_NEAR (ranged->convertFrom0to1 (ranged->getValue()), saved->getDoubleAttribute ("value"), 1.0e-3)
                << ranged->getParameterID();
        }
        EXPECT_EQ (xml->getChildByName ("MidiCcMappings"), nullptr);

        auto out = factory::render (preset.data, preset.size, input);
        double sum = 0.0;
        bool finite = true;
        float peak = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
            {
                const float x = out.getSample (ch, i);
                finite = finite && std::isfinite (x);
                peak = std::max (peak, std::abs (x));
                sum += (double) x * x;
            }
        EXPECT_TRUE (finite);
        EXPECT_LE (peak, ceiling);
        EXPECT_GT (10.0 * std::log10 (sum / (2.0 * out.getNumSamples())), -30.0); // the input sits near -15 dBFS RMS
        outputs.emplace_back (preset.fileName, std::move (out));
    }

    for (size_t a = 0; a < outputs.size(); ++a)
        for (size_t b = a + 1; b < outputs.size(); ++b)
        {
            double difference = 0.0;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < input.getNumSamples(); ++i)
                    difference += std::pow ((double) outputs[a].second.getSample (ch, i) - outputs[b].second.getSample (ch, i), 2.0);
            EXPECT_GT (10.0 * std::log10 (difference / (2.0 * input.getNumSamples()) + 1.0e-30), -40.0)
                << outputs[a].first << " sounds like " << outputs[b].first;
        }
}

namespace
{
// How far b is from a, in dB of a's energy (0 dB: as different as a is loud).
double differenceDb (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    double difference = 0.0, reference = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            difference += std::pow ((double) a.getSample (ch, i) - b.getSample (ch, i), 2.0);
            reference += std::pow ((double) a.getSample (ch, i), 2.0);
        }
    return 10.0 * std::log10 (difference / reference + 1.0e-30);
}

juce::MemoryBlock withOrder (const presets::FactoryPreset& preset, int order)
{
    P p;
    p.setStateInformation (preset.data, preset.size);
    p.setParameterPlain ("effectOrder", (float) order);
    juce::MemoryBlock state;
    p.getStateInformation (state);
    return state;
}
}

// Played plainly (no keyboard, no transport), every preset is still an effect: none passes the
// input through or only changes its level a little.
TEST (FactoryPresets, EachChangesAPlainInput)
{
    const auto input = factory::testSignal (2.0);
    for (const auto& preset : presets::factoryPresets())
    {
        const auto out = factory::render (preset.data, preset.size, input, factory::Playing::plainly);
        std::printf ("MEASURE plain %s %.1f\n", preset.fileName.toRawUTF8(), differenceDb (input, out));
        EXPECT_GT (differenceDb (input, out), -12.0) << preset.fileName;
    }
}

// A preset that runs the tremolo first is there to show the order: the other order must sound
// clearly different (with plain per-channel gains in both stages the order would not matter).
TEST (FactoryPresets, AmFirstPresetsSoundDifferentInTheOtherOrder)
{
    const auto input = factory::testSignal (2.0);
    int amFirst = 0;
    for (const auto& preset : presets::factoryPresets())
    {
        if (loaded (preset)["effectOrder"] != 1.0f)
            continue;
        ++amFirst;
        const auto asShipped = factory::render (preset.data, preset.size, input);
        const auto swapped = withOrder (preset, 0);
        const auto other = factory::render (swapped.getData(), (int) swapped.getSize(), input);
        std::printf ("MEASURE order %s %.1f\n", preset.fileName.toRawUTF8(), differenceDb (asShipped, other));
        EXPECT_GT (differenceDb (asShipped, other), -12.0) << preset.fileName;
    }
    EXPECT_GE (amFirst, 1);
}

// What the set promises to show: both orders, every carrier shape in a stage that is heard, synced
// and free LFOs, Wanders, routes from every kind of source, every limiter mode.
TEST (FactoryPresets, CoverWhatTheEffectCanDo)
{
    std::set<int> orders, ringShapes, amShapes, limiterModes, sources;
    bool syncedLfo = false, freeLfo = false;
    for (const auto& preset : presets::factoryPresets())
    {
        auto v = loaded (preset);
        orders.insert ((int) v["effectOrder"]);
        limiterModes.insert ((int) v["limiterMode"]);
        if (v["ringMix"] > 0.0f)
            ringShapes.insert ((int) v["ringWave"]);
        if (v["amMix"] > 0.0f)
            amShapes.insert ((int) v["amWave"]);
        for (int slot = 0; slot < P::numMatrixSlots; ++slot)
        {
            const int source = (int) v[P::modID (slot, "Source")];
            if (v[P::modID (slot, "Enabled")] < 0.5f || source == 0 || (int) v[P::modID (slot, "Destination")] == 0)
                continue;
            sources.insert (source <= 4 ? 1 : source <= 8 ? 5 : source); // LFO, Wander, then each MIDI source and the envelope
            if (source <= 4)
                (v[P::lfoID (source - 1, "Sync")] > 0.5f ? syncedLfo : freeLfo) = true;
        }
    }
    std::set<int> shapes (ringShapes);
    shapes.insert (amShapes.begin(), amShapes.end());
    EXPECT_EQ (orders, (std::set<int> { 0, 1 }));
    EXPECT_EQ (shapes.size(), (size_t) P::carrierWaveNames().size());
    EXPECT_EQ (limiterModes.size(), (size_t) P::limiterModeNames().size());
    EXPECT_EQ (sources, (std::set<int> { 1, 5, 9, 10, 11, 12 }));
    EXPECT_TRUE (syncedLfo);
    EXPECT_TRUE (freeLfo);
}

// The shipped files are what the designs make (`tessaran-factory-presets write assets/presets`
// after changing a design or the parameter set).
TEST (FactoryPresets, ShippedFilesMatchTheirDesigns)
{
    std::map<juce::String, presets::FactoryPreset> shipped;
    for (const auto& preset : presets::factoryPresets())
        shipped.emplace (preset.fileName, preset);
    ASSERT_EQ (shipped.size(), factory::designs().size());

    for (const auto& design : factory::designs())
    {
        const auto name = factory::fileName (design) + ".tspreset";
        SCOPED_TRACE (name);
        ASSERT_EQ (shipped.count (name), 1u);
        P p;
        ASSERT_EQ (factory::apply (p, design), "");
        const auto actual = loaded (shipped.at (name));
        for (auto* param : p.getParameters())
        {
            auto* ranged = static_cast<juce::RangedAudioParameter*> (param);
            EXPECT_NEAR (actual.at (ranged->getParameterID()), ranged->convertFrom0to1 (ranged->getValue()), 1.0e-3)
                << ranged->getParameterID();
        }
    }
}

// A factory preset as the LV2 bundle describes it, applied from a host's own preset menu (the
// wrapper hands the marked block to setStateInformation): the preset browser's result exactly. The
// sound is the preset's, every parameter is the file's, the MIDI mappings in place stay, the mark
// is not kept in the state, and the undo history is gone. A whole state a host restores still
// replaces the mappings.
TEST (FactoryPresets, AppliedFromAnLv2HostsMenuAsTheBrowserAppliesThem)
{
    const auto input = factory::testSignal (1.0);
    for (const auto& preset : presets::factoryPresets())
    {
        SCOPED_TRACE (preset.fileName);
        const auto marked = tessaran::lv2::markedAsPreset (std::string (static_cast<const char*> (preset.data), (size_t) preset.size));
        ASSERT_FALSE (marked.empty());

        // The mark counts only in the LV2 build, whose host this is.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
        P host;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        P browser;
        for (auto* p : { &host, &browser })
        {
            p->setMidiCcSlot (2, { 74, 3, 5, true, false });
            testing_support::setPlain (*p, "ringMix", 12.0f);
        }
        host.setStateInformation (marked.data(), (int) marked.size());
        ASSERT_TRUE (presets::audition (browser, juce::MemoryBlock (preset.data, (size_t) preset.size)));

        const auto expected = loaded (preset);
        for (auto* param : host.getParameters())
        {
            auto* ranged = static_cast<juce::RangedAudioParameter*> (param);
            EXPECT_NEAR (ranged->convertFrom0to1 (ranged->getValue()), expected.at (ranged->getParameterID()), 1.0e-3)
                << ranged->getParameterID();
        }
        EXPECT_EQ (host.getMidiCcSlot (2).cc, 74);
        EXPECT_EQ (host.getMidiCcSlot (2).channel, 3);
        EXPECT_FALSE (host.undoManager.canUndo());
        EXPECT_TRUE (host.dspResetPending.load());
        juce::MemoryBlock hostState, browserState;
        host.getStateInformation (hostState);
        browser.getStateInformation (browserState);
        EXPECT_EQ (hostState, browserState);
        EXPECT_FALSE (P::decodeStateBlock (hostState.getData(), (int) hostState.getSize())->hasAttribute ("loadAsPreset"));

        // Heard: as the renderer's --preset (the browser's load on a fresh processor) plays it.
        const auto fromHost = factory::render (marked.data(), (int) marked.size(), input);
        const auto fromBrowser = factory::render (browserState.getData(), (int) browserState.getSize(), input);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (fromHost.getSample (ch, i), fromBrowser.getSample (ch, i)) << "channel " << ch << ", sample " << i;

        // A whole state, saved with no mappings, restores none.
        P fresh;
        juce::MemoryBlock unmapped;
        fresh.getStateInformation (unmapped);
        host.setStateInformation (unmapped.getData(), (int) unmapped.getSize());
        EXPECT_EQ (host.getMidiCcSlot (2).cc, -1);
    }
}
