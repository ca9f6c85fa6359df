#include "HostFixture.h"

#include <map>

using namespace hostcheck;

namespace
{
// What the plug-in tells its host: the framework's LV2 host turns each patch:Set the plug-in
// writes into a change of its own copy of that parameter, which its listeners hear.
struct Reports : juce::AudioProcessorParameter::Listener
{
    explicit Reports (juce::AudioPluginInstance& p) : plugin (p)
    {
        for (auto* param : plugin.getParameters())
            param->addListener (this);
    }
    ~Reports() override
    {
        for (auto* param : plugin.getParameters())
            param->removeListener (this);
    }
    void parameterValueChanged (int index, float value) override { values[index] = value; }
    void parameterGestureChanged (int, bool) override {}

    juce::AudioPluginInstance& plugin;
    std::map<int, float> values;
};

void runBlock (juce::AudioPluginInstance& p)
{
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

// The plug-in's parameter ID: the last part of the property's URI.
juce::String idOf (const juce::AudioProcessorParameter& param)
{
    if (auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&param))
        return hosted->getParameterID().fromLastOccurrenceOf (":", false, false);
    return {};
}

// A plain value as the host's normalised value of that parameter (a linear range; choices and
// switches are indices 0 ... steps - 1).
float hostNormalised (const juce::AudioProcessorParameter& param, double plain)
{
    if (param.isDiscrete() && param.getNumSteps() > 1 && ! param.getAllValueStrings().isEmpty())
        return (float) plain / (float) (param.getNumSteps() - 1);
    return param.getValueForText (juce::String (plain, 6));
}

// Counts the plug-in's own parameters the plug-in reported, and checks each reported value.
template <typename Expected>
int checkReports (juce::AudioPluginInstance& p, const Reports& reports, Expected&& expected, const char* when)
{
    int reported = 0;
    for (auto* param : p.getParameters())
    {
        const auto id = idOf (*param);
        if (id.isEmpty() || param == p.getBypassParameter())
            continue;
        const auto it = reports.values.find (param->getParameterIndex());
        if (it == reports.values.end())
        {
            ADD_FAILURE() << when << ": no value reported for " << id;
            continue;
        }
        ++reported;
        EXPECT_NEAR (it->second, expected (*param, id), 1.0e-4f) << when << ": " << id;
        EXPECT_EQ (param->getValue(), it->second) << when << ": the host's copy of " << id;
    }
    return reported;
}
}

TEST (Lv2Values, FirstBlockReportsEveryDefault)
{
    auto p = load ("LV2");
    ASSERT_NE (p, nullptr);
    p->prepareToPlay (48000.0, 256);
    Reports reports (*p);
    runBlock (*p);

    const auto reported = checkReports (*p, reports, [] (auto& param, auto&) { return param.getDefaultValue(); }, "first block");
    EXPECT_EQ (reported, 195);
    auto* frequency = findParameter (*p, "Ring Carrier Frequency");
    ASSERT_NE (frequency, nullptr);
    EXPECT_EQ (frequency->getCurrentValueAsText(), "440");
    EXPECT_NEAR (reports.values[frequency->getParameterIndex()], hostNormalised (*frequency, 440.0), 1.0e-6f);
}

TEST (Lv2Values, StateLoadReportsEveryLoadedValue)
{
    // A state whose every value differs from the defaults, saved by one instance...
    auto a = load ("LV2");
    ASSERT_NE (a, nullptr);
    a->prepareToPlay (48000.0, 256);
    juce::Random rng (23);
    for (auto* param : a->getParameters())
        if (param != a->getBypassParameter())
            param->setValueNotifyingHost (rng.nextFloat());
    runBlock (*a);
    juce::MemoryBlock state;
    a->getStateInformation (state);

    // ...loaded into another that has run a while: the host hears every value, the ones that
    // did not move included, with the next block.
    auto b = load ("LV2");
    ASSERT_NE (b, nullptr);
    b->prepareToPlay (48000.0, 256);
    runBlock (*b);
    Reports reports (*b);
    b->setStateInformation (state.getData(), (int) state.getSize());
    runBlock (*b);

    const auto reported = checkReports (*b, reports, [&] (auto& param, const juce::String& id)
                                        { return hostNormalised (param, savedValue (*a, id)); }, "after a state load");
    EXPECT_EQ (reported, 195);
    EXPECT_NE (findParameter (*b, "Ring Carrier Frequency")->getCurrentValueAsText(), "440");

    // And a second load of the same state, which changes nothing, still reports all of them.
    reports.values.clear();
    b->setStateInformation (state.getData(), (int) state.getSize());
    runBlock (*b);
    EXPECT_EQ (checkReports (*b, reports, [&] (auto& param, const juce::String& id)
                             { return hostNormalised (param, savedValue (*a, id)); }, "after the same load again"), 195);
}
