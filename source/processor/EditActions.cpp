#include "PluginProcessor.h"

namespace
{
const juce::String qualityTransactionName ("Quality");
}

void TessaranAudioProcessor::requestOrderSwap()
{
    if (! batchEditActive)
        beginNamedTransaction ("Swap effect order");

    if (auto* p = parameters.getParameter ("effectOrder"))
    {
        p->beginChangeGesture();
        p->setValueNotifyingHost (p->getValue() < 0.5f ? 1.0f : 0.0f);
        p->endChangeGesture();
        flushParameterTree();
    }
}

void TessaranAudioProcessor::flushParameterTree()
{
    // The tree picks parameter changes up on a timer; copying the state writes them now, so an
    // edit lands in the transaction that is open at the moment it is made.
    parameters.copyState();
}

void TessaranAudioProcessor::beginNamedTransaction (const juce::String& name)
{
    flushParameterTree(); // earlier pending edits stay in their own transaction
    undoManager.beginNewTransaction (name);
    ++namedTransactionCount;
}

float TessaranAudioProcessor::stableNormalised (const juce::RangedAudioParameter& p, float normalised)
{
    // A state stores plain values and reloads them through the normalised range. On steep skews
    // one float step of the normalised value spans more than the parameter's interval, so some
    // values come back one step away. Programmatic edits pick the neighbouring value that
    // survives the trip, so a saved sound reloads exactly.
    float n = normalised;
    for (int i = 0; i < 4; ++i)
    {
        const float value = p.convertFrom0to1 (n);
        const float next = juce::jlimit (0.0f, 1.0f, p.convertTo0to1 (value));
        if (p.convertFrom0to1 (next) == value)
            return n;
        n = next;
    }
    return n;
}

void TessaranAudioProcessor::setParameterPlain (const juce::String& parameterID, float plainValue)
{
    auto* p = parameters.getParameter (parameterID);
    if (p == nullptr)
        return;
    const float normalised = stableNormalised (*p, juce::jlimit (0.0f, 1.0f, p->convertTo0to1 (plainValue)));
    if (std::abs (normalised - p->getValue()) > 1.0e-7f)
    {
        p->beginChangeGesture();
        p->setValueNotifyingHost (normalised);
        p->endChangeGesture();
        flushParameterTree();
    }
}


void TessaranAudioProcessor::resetToInit()
{
    beginNamedTransaction ("Init");
    for (auto* param : getParameters())
    {
        const float target = param->getDefaultValue();
        if (std::abs (param->getValue() - target) > 1.0e-7f)
        {
            param->beginChangeGesture();
            param->setValueNotifyingHost (target);
            param->endChangeGesture();
        }
    }
    flushParameterTree();
    dspResetPending = true;
}

namespace
{
const std::pair<const char*, float> ringDefaults[] = {
    { "ringFrequency", 440.0f }, { "ringFine", 0.0f }, { "ringPhase", 0.0f }, { "ringStereoPhase", 0.0f },
    { "ringFeedback", 0.0f }, { "ringShape", 0.0f }, { "ringDrive", 0.0f }, { "ringSpread", 0.0f },
    { "ringWidth", 100.0f }, { "ringMix", 100.0f }, { "ringWave", 0.0f }
};
const std::pair<const char*, float> amDefaults[] = {
    { "amFrequency", 5.0f }, { "amDepth", 100.0f }, { "amPhase", 0.0f }, { "amStereoPhase", 0.0f },
    { "amBias", 0.0f }, { "amShape", 0.0f }, { "amDrive", 0.0f }, { "amSpread", 0.0f },
    { "amWidth", 100.0f }, { "amMix", 100.0f }, { "amWave", 0.0f }
};
}

void TessaranAudioProcessor::initRingStage()
{
    if (! batchEditActive)
        beginNamedTransaction ("Init Ring Mod");
    for (const auto& [id, value] : ringDefaults)
        setParameterPlain (id, value);
    dspResetPending = true;
}

void TessaranAudioProcessor::initAmplitudeStage()
{
    if (! batchEditActive)
        beginNamedTransaction ("Init Amplitude Mod");
    for (const auto& [id, value] : amDefaults)
        setParameterPlain (id, value);
    dspResetPending = true;
}

void TessaranAudioProcessor::enableMatrixRow (int row)
{
    if (row >= 0 && row < numMatrixSlots)
        setParameterPlain (modID (row, "Enabled"), 1.0f);
}

bool TessaranAudioProcessor::performUndo()
{
    flushParameterTree(); // a drag not yet written to the tree belongs to the step being undone
    // A step that only changed the quality needs no reset: the path taken up starts afresh behind
    // its fade, while a reset now would jump the carriers of the path still playing.
    const bool qualityOnly = undoManager.getUndoDescription() == qualityTransactionName;
    if (! undoManager.canUndo() || ! undoManager.undo())
        return false;
    settleDiscreteParameters();
    dspResetPending = dspResetPending.load() || ! qualityOnly;
    syncMidiCcMappingsFromState();
    return true;
}

bool TessaranAudioProcessor::performRedo()
{
    flushParameterTree();
    const bool qualityOnly = undoManager.getRedoDescription() == qualityTransactionName;
    if (! undoManager.canRedo() || ! undoManager.redo())
        return false;
    settleDiscreteParameters();
    dspResetPending = dspResetPending.load() || ! qualityOnly;
    syncMidiCcMappingsFromState();
    return true;
}

void TessaranAudioProcessor::switchQuality (Quality newQuality)
{
    if (newQuality == getQuality())
        return;
    // A key of the tree rather than a parameter: the undo manager records it, and the tree's
    // listener moves the processor along on undo and redo as well.
    beginNamedTransaction (qualityTransactionName);
    if (newQuality == Quality::clean)
        parameters.state.setProperty (qualityKey, "clean", &undoManager);
    else
        parameters.state.removeProperty (qualityKey, &undoManager);
}
