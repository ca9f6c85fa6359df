/*
 * Declares the plug-in's parameters (IDs, display names, ranges, defaults) and the name lists
 * behind the choice parameters. The processor's constructor builds its parameter tree from the
 * layout, then looks parameters up again by ID through the target list and the numbered-ID
 * helpers, so both sides must spell every ID alike. Three small helpers do the adding. The lists
 * carry meaning by position: the audio code receives a choice as an index, and a target's position
 * is its index in the array of control values.
 */
#include "PluginProcessor.h"

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

// Stored single-precision skews that put the given centre value at mid travel.
constexpr float ringFrequencySkew = 0.18159783f; // centre 440 Hz
// With NormalisableRange, a skew is log (0.5) / log ((centre - start) / (end - start)), so it
// belongs to one range and must be recomputed if either end moves. Here (5 - 0.05) / (20000 -
// 0.05) is about 0.0002475, which gives 0.08347.
constexpr float amFrequencySkew = 0.0834705f;    // centre 5 Hz
constexpr float lfoRateSkew = 0.18690357f;       // centre 0.5 Hz
constexpr float lfoFadeSkew = 0.30102998f;       // centre 1 s
constexpr float wanderRateSkew = 0.21126667f;    // centre 0.08 Hz

void addFloat (Layout& layout, const juce::String& id, const juce::String& name,
               float start, float end, float step, float skew, float defaultValue)
{
    // Keep this a plain start/end/step/skew range: PlainFromNormalised converts such ranges inline
    // and falls back to the parameter's virtual calls for others. The 1 is JUCE's parameter
    // version hint.
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                             juce::NormalisableRange<float> (start, end, step, skew),
                                                             defaultValue));
}

// The raw value is the index into `choices`, which processBlock casts to int. Hosts see index /
// (count - 1), so even appending a name shifts automation: 1.0 is entry 10 of 11 names but entry
// 11 of 12.
void addChoice (Layout& layout, const juce::String& id, const juce::String& name,
                const juce::StringArray& choices, int defaultIndex)
{
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choices, defaultIndex));
}

void addBool (Layout& layout, const juce::String& id, const juce::String& name, bool defaultValue)
{
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, defaultValue));
}
}

// The order is a contract: runStages reads the controls by position, for example v[4] for
// ringFeedback and v[20] for masterMix. A longer list than numTargets does not compile; a shorter
// one leaves null pointers that the constructor would use as IDs.
const std::array<const char*, TessaranAudioProcessor::numTargets> TessaranAudioProcessor::targetIDs {
    "ringFrequency", "ringFine", "ringPhase", "ringStereoPhase", "ringFeedback", "ringShape", "ringDrive",
    "ringSpread", "ringWidth", "ringMix", "amFrequency", "amDepth", "amPhase", "amStereoPhase", "amBias",
    "amShape", "amDrive", "amSpread", "amWidth", "amMix", "masterMix", "masterOutput"
};

// Indices are zero-based, IDs one-based: lfoID (0, "Rate") is "lfo1Rate". The suffixes must match
// the suffix tables the constructor loops over.
juce::String TessaranAudioProcessor::lfoID (int index, const juce::String& suffix) { return "lfo" + juce::String (index + 1) + suffix; }
juce::String TessaranAudioProcessor::wanderID (int index, const juce::String& suffix) { return "wander" + juce::String (index + 1) + suffix; }
juce::String TessaranAudioProcessor::modID (int index, const juce::String& suffix) { return "mod" + juce::String (index + 1) + suffix; }

// The constructor fills its table of learnable parameters in this order, targets first, so the
// order here decides each one's slot.
juce::StringArray TessaranAudioProcessor::midiLearnableParameterIDs()
{
    juce::StringArray ids;
    for (auto* id : targetIDs)
        ids.add (id);
    ids.add ("ringWave");
    ids.add ("amWave");
    return ids;
}

const juce::StringArray& TessaranAudioProcessor::carrierWaveNames()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // The ring and AM stages are handed the index into this one list.
    static const juce::StringArray names { "Sine", "Triangle", "Saw Up", "Square", "Saw Down", "Pulse 25%",
                                           "Half Sine", "Absolute Sine", "Exponential", "S&H", "Smooth Random" };
    return names;
}

const juce::StringArray& TessaranAudioProcessor::lfoWaveNames()
{
    static const juce::StringArray names { "Sine", "Triangle", "Saw Up", "Saw Down", "Square", "S&H", "Smooth Random" };
    return names;
}

const juce::StringArray& TessaranAudioProcessor::lfoDivisionNames()
{
    // Not sorted by length: the two multi-bar entries follow the shortest notes.
    static const juce::StringArray names { "1/1", "1/1T", "1/2", "1/2T", "1/4", "1/4T", "1/8", "1/8T",
                                           "1/16", "1/16T", "1/32", "1/32T", "1/64", "1/64T", "2 bars", "4 bars" };
    return names;
}

const juce::StringArray& TessaranAudioProcessor::wanderPeriodNames()
{
    static const juce::StringArray names { "1/64", "1/64T", "1/32", "1/32T", "1/16", "1/16T", "1/8", "1/8T",
                                           "1/4", "1/4T", "1/2", "1/2T", "1/1", "1/1T", "1 bar", "2 bars",
                                           "4 bars", "8 bars", "16 bars", "32 bars", "64 bars" };
    return names;
}

const juce::StringArray& TessaranAudioProcessor::matrixSourceNames()
{
    // After "Off" the order is that of the source slots, one lower: "Mod Wheel" is choice 9 here
    // and slot 8 in runControlBlock.
    static const juce::StringArray names { "Off", "LFO 1", "LFO 2", "LFO 3", "LFO 4", "Wander 1", "Wander 2",
                                           "Wander 3", "Wander 4", "Mod Wheel", "Velocity", "Aftertouch", "Input Env" };
    return names;
}

const juce::StringArray& TessaranAudioProcessor::matrixDestinationNames()
{
    // "Off", then the names of targetIDs in the same order, so choice d stands for target d - 1:
    // "Master Output" is 22 and target 21. Change both lists together.
    static const juce::StringArray names { "Off", "Ring Frequency", "Ring Fine", "Ring Phase", "Ring Stereo Phase",
                                           "Ring Feedback", "Ring Shape", "Ring Drive", "Ring Spread", "Ring Width",
                                           "Ring Mix", "AM Frequency", "AM Depth", "AM Phase", "AM Stereo Phase",
                                           "AM Bias", "AM Shape", "AM Drive", "AM Spread", "AM Width", "AM Mix",
                                           "Master Mix", "Master Output" };
    return names;
}

const juce::StringArray& TessaranAudioProcessor::limiterModeNames()
{
    // Same order as OutputLimiter::Mode, since the index is passed to the limiter as its mode.
    static const juce::StringArray names { "Limiter Off", "Transparent", "Punch", "Soft Clip", "Hard Clip", "Saturate" };
    return names;
}

// Runs while the constructor is still initialising its members, so it must not depend on anything
// the constructor body sets. The order of the adds becomes the order of the processor's parameter
// list.
juce::AudioProcessorValueTreeState::ParameterLayout TessaranAudioProcessor::createParameterLayout()
{
    Layout layout;

    addFloat (layout, "ringFrequency", "Ring Carrier Frequency", 0.1f, 20000.0f, 0.001f, ringFrequencySkew, 440.0f);
    addFloat (layout, "ringFine", "Ring Fine Tune", -100.0f, 100.0f, 0.1f, 1.0f, 0.0f);
    addFloat (layout, "ringPhase", "Ring Phase", 0.0f, 360.0f, 0.1f, 1.0f, 0.0f);
    addFloat (layout, "ringStereoPhase", "Ring Stereo Phase", -180.0f, 180.0f, 0.1f, 1.0f, 0.0f);
    // runStages divides percentages by 100, so the feedback reaches the ring stage as -0.95 to
    // 0.95 and stays short of unity.
    addFloat (layout, "ringFeedback", "Ring Feedback", -95.0f, 95.0f, 0.1f, 1.0f, 0.0f);
    addFloat (layout, "ringShape", "Ring Shape", 0.0f, 100.0f, 0.1f, 1.0f, 0.0f);
    addFloat (layout, "ringDrive", "Ring Drive", 0.0f, 12.0f, 0.1f, 1.0f, 0.0f);
    addFloat (layout, "ringSpread", "Ring Spread", 0.0f, 100.0f, 0.1f, 1.0f, 0.0f);
    addFloat (layout, "ringWidth", "Ring Width", 0.0f, 200.0f, 0.1f, 1.0f, 100.0f);
    addFloat (layout, "ringMix", "Ring Mix", 0.0f, 100.0f, 0.1f, 1.0f, 100.0f);
    addFloat (layout, "amFrequency", "AM Modulator Frequency", 0.05f, 20000.0f, 0.001f, amFrequencySkew, 5.0f);
    addFloat (layout, "amDepth", "AM Depth", 0.0f, 100.0f, 0.1f, 1.0f, 100.0f);
    addFloat (layout, "amPhase", "AM Phase", 0.0f, 360.0f, 0.1f, 1.0f, 0.0f);
    addFloat (layout, "amStereoPhase", "AM Stereo Phase", -180.0f, 180.0f, 0.1f, 1.0f, 0.0f);
    addFloat (layout, "amBias", "AM Bias", -100.0f, 100.0f, 0.1f, 1.0f, 0.0f);
    addFloat (layout, "amShape", "AM Shape", 0.0f, 100.0f, 0.1f, 1.0f, 0.0f);
    addFloat (layout, "amDrive", "AM Drive", 0.0f, 12.0f, 0.1f, 1.0f, 0.0f);
    addFloat (layout, "amSpread", "AM Spread", 0.0f, 100.0f, 0.1f, 1.0f, 0.0f);
    addFloat (layout, "amWidth", "AM Width", 0.0f, 200.0f, 0.1f, 1.0f, 100.0f);
    addFloat (layout, "amMix", "AM Mix", 0.0f, 100.0f, 0.1f, 1.0f, 100.0f);
    addFloat (layout, "masterMix", "Master Mix", 0.0f, 100.0f, 0.1f, 1.0f, 100.0f);
    addFloat (layout, "masterOutput", "Master Output", -24.0f, 12.0f, 0.1f, 1.0f, 0.0f);

    addChoice (layout, "ringWave", "Ring Waveform", carrierWaveNames(), 0);
    addChoice (layout, "amWave", "AM Waveform", carrierWaveNames(), 0);
    // runStages runs AM first for index 1 and ring first otherwise.
    addChoice (layout, "effectOrder", "Effect Order", { "Ring > AM", "AM > Ring" }, 0);
    addChoice (layout, "frequencyDisplay", "Frequency Display", { "Hz", "Note" }, 0);

    for (int i = 0; i < numLfos; ++i)
    {
        const auto name = "LFO " + juce::String (i + 1);
        addChoice (layout, lfoID (i, "Wave"), name + " Wave", lfoWaveNames(), 0);
        addFloat (layout, lfoID (i, "Rate"), name + " Rate", 0.01f, 20.0f, 0.001f, lfoRateSkew, 0.5f);
        addBool (layout, lfoID (i, "Sync"), name + " Sync", true);
        // Default 4 is "1/4".
        addChoice (layout, lfoID (i, "Division"), name + " Division", lfoDivisionNames(), 4);
        addFloat (layout, lfoID (i, "Phase"), name + " Phase", 0.0f, 360.0f, 1.0f, 1.0f, 0.0f);
        addBool (layout, lfoID (i, "Unipolar"), name + " Unipolar", true);
        addBool (layout, lfoID (i, "Retrigger"), name + " Retrigger", true);
        addFloat (layout, lfoID (i, "Fade"), name + " Fade In", 0.0f, 10.0f, 0.01f, lfoFadeSkew, 0.0f);
        addFloat (layout, lfoID (i, "Offset"), name + " Offset", -100.0f, 100.0f, 0.1f, 1.0f, 0.0f);
    }

    for (int i = 0; i < numWanders; ++i)
    {
        const auto name = "Wander " + juce::String (i + 1);
        addFloat (layout, wanderID (i, "Rate"), name + " Rate", 0.005f, 2.0f, 0.001f, wanderRateSkew, 0.08f);
        addBool (layout, wanderID (i, "Sync"), name + " Sync", false);
        // The ID says Division while the name shown says Period; lookups go by the ID. Default 15
        // is "2 bars".
        addChoice (layout, wanderID (i, "Division"), name + " Period", wanderPeriodNames(), 15);
        addFloat (layout, wanderID (i, "Feel"), name + " Feel", 0.0f, 100.0f, 0.1f, 1.0f, 50.0f);
        addFloat (layout, wanderID (i, "Smooth"), name + " Smooth", 0.0f, 100.0f, 0.1f, 1.0f, 80.0f);
        addFloat (layout, wanderID (i, "Range"), name + " Range", 0.0f, 100.0f, 0.1f, 1.0f, 100.0f);
        addBool (layout, wanderID (i, "Unipolar"), name + " Unipolar", true);
        addBool (layout, wanderID (i, "Retrigger"), name + " Retrigger", true);
        addFloat (layout, wanderID (i, "Offset"), name + " Offset", -100.0f, 100.0f, 0.1f, 1.0f, 0.0f);
    }

    for (int i = 0; i < numMatrixSlots; ++i)
    {
        const auto name = "Mod " + juce::String (i + 1);
        // A fresh slot is neutral in each respect: disabled, source and destination at index 0
        // ("Off"), depth 0.
        addBool (layout, modID (i, "Enabled"), name + " Enabled", false);
        addChoice (layout, modID (i, "Source"), name + " Source", matrixSourceNames(), 0);
        addChoice (layout, modID (i, "Destination"), name + " Destination", matrixDestinationNames(), 0);
        addFloat (layout, modID (i, "Depth"), name + " Depth", -100.0f, 100.0f, 0.1f, 1.0f, 0.0f);
    }

    // Default 1 is Transparent, so a new instance starts with limiting on.
    addChoice (layout, "limiterMode", "Output Limiter", limiterModeNames(), 1);
    return layout;
}
