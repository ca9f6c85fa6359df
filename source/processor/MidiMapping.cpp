/*
 * Keeps each controller assignment twice: as a child of the parameter state tree, edited through
 * the undo manager, and as one packed atomic word per slot, which applyMidiMapping reads.
 * setMidiCcSlot writes both, and syncMidiCcMappingsFromState rebuilds the words from the tree;
 * both then move a generation counter, which makes applyMidiMapping forget its pickup progress.
 * Learning starts in requestMidiLearn, which arms a target and a slot, and ends in
 * completeMidiLearn, which decodes a result code into a mapping.
 */
#include "PluginProcessor.h"

namespace
{
const juce::Identifier mappingsType { "MidiCcMappings" }, slotType { "MidiCcSlot" };
const juce::Identifier indexKey { "index" }, ccKey { "cc" }, channelKey { "channel" }, invertKey { "invert" },
    pickupKey { "pickup" }, targetKey { "targetId" };
}

juce::ValueTree TessaranAudioProcessor::midiCcMappingsIn (const juce::ValueTree& state)
{
    return state.getChildWithName (mappingsType);
}

// Matches on the stored index rather than the child's position, because an emptied slot has no
// child. Among duplicates the first wins, and a child without an index reads as -1, which fits no
// real slot.
juce::ValueTree TessaranAudioProcessor::midiCcSlotIn (const juce::ValueTree& mappings, int slotIndex)
{
    for (const auto& child : mappings)
        if (child.hasType (slotType) && (int) child.getProperty (indexKey, -1) == slotIndex)
            return child;
    return {};
}

const std::array<juce::Identifier, 6>& TessaranAudioProcessor::midiCcSlotKeys()
{
    static const std::array<juce::Identifier, 6> keys { indexKey, ccKey, channelKey, invertKey, pickupKey, targetKey };
    return keys;
}

int TessaranAudioProcessor::learnableIndexOf (const juce::String& parameterID) const
{
    for (int i = 0; i < numLearnableParameters; ++i)
        if (learnableParameters[(size_t) i]->getParameterID() == parameterID)
            return i;
    return -1;
}

ZorvMidiCc::Slot TessaranAudioProcessor::getMidiCcSlot (int slotIndex) const
{
    if (slotIndex < 0 || slotIndex >= ZorvMidiCc::numSlots)
        return {};
    return ZorvMidiCc::unpack (midiCcSlotWords[(size_t) slotIndex].load (std::memory_order_acquire));
}

void TessaranAudioProcessor::setMidiCcSlot (int slotIndex, ZorvMidiCc::Slot slot)
{
    if (slotIndex < 0 || slotIndex >= ZorvMidiCc::numSlots)
        return;

    // Channel 0 stands for any channel; a cc or target of -1 empties the slot below.
    slot.channel = juce::jlimit (0, 16, slot.channel);
    slot.cc = juce::jlimit (-1, 128, slot.cc);
    if (slot.targetIndex < 0 || slot.targetIndex >= numLearnableParameters)
        slot.targetIndex = -1;

    auto root = parameters.state;
    auto mappings = midiCcMappingsIn (root);
    if (! mappings.isValid())
    {
        mappings = juce::ValueTree (mappingsType);
        root.appendChild (mappings, &undoManager);
    }

    auto child = midiCcSlotIn (mappings, slotIndex);
    uint64_t word = ZorvMidiCc::emptyWord;
    if (slot.targetIndex < 0 || slot.cc < 0)
    {
        if (child.isValid())
            mappings.removeChild (child, &undoManager);
    }
    else
    {
        if (! child.isValid())
        {
            child = juce::ValueTree (slotType);
            // Needs no undo entry: the child is not in the tree yet, and undoing the append below
            // removes it whole.
            child.setProperty (indexKey, slotIndex, nullptr);
            mappings.appendChild (child, &undoManager);
        }
        child.setProperty (ccKey, slot.cc, &undoManager);
        child.setProperty (channelKey, slot.channel, &undoManager);
        child.setProperty (invertKey, slot.invert, &undoManager);
        child.setProperty (pickupKey, slot.pickup, &undoManager);
        // The tree holds the parameter's ID while the word holds its index, so a stored mapping
        // survives a reordering of learnableParameters.
        child.setProperty (targetKey, learnableParameters[(size_t) slot.targetIndex]->getParameterID(), &undoManager);
        word = ZorvMidiCc::pack (slot);
    }

    midiCcSlotWords[(size_t) slotIndex].store (word, std::memory_order_release);
    // Moved after the word is stored, so a reader that acquires the new count also sees the new
    // word.
    ++midiMappingGeneration;
}

void TessaranAudioProcessor::syncMidiCcMappingsFromState()
{
    const auto mappings = midiCcMappingsIn (parameters.state);
    for (int i = 0; i < ZorvMidiCc::numSlots; ++i)
    {
        uint64_t word = ZorvMidiCc::emptyWord;
        if (const auto child = mappings.isValid() ? midiCcSlotIn (mappings, i) : juce::ValueTree(); child.isValid())
        {
            ZorvMidiCc::Slot slot;
            slot.cc = juce::jlimit (-1, 128, (int) child.getProperty (ccKey, -1));
            slot.channel = juce::jlimit (0, 16, (int) child.getProperty (channelKey, 0));
            slot.invert = (bool) child.getProperty (invertKey, false);
            slot.pickup = (bool) child.getProperty (pickupKey, true);
            slot.targetIndex = learnableIndexOf (child.getProperty (targetKey).toString());
            // An ID that no learnable parameter carries leaves the slot without a controller,
            // though its child stays in the tree.
            if (slot.targetIndex < 0)
                slot.cc = -1;
            word = ZorvMidiCc::pack (slot);
        }
        midiCcSlotWords[(size_t) i].store (word, std::memory_order_release);
    }
    ++midiMappingGeneration;
    // An armed learn chose its slot from the words just replaced, so it ends here.
    midiLearnTarget = -1;
    midiLearnSlot.store (-1);
    midiLearnResult.store (-1);
}

int TessaranAudioProcessor::getMidiCcForParameter (const juce::String& parameterID) const
{
    const int target = learnableIndexOf (parameterID);
    if (target < 0)
        return -1;
    for (const auto& w : midiCcSlotWords)
    {
        const auto word = w.load (std::memory_order_acquire);
        if (ZorvMidiCc::ccOf (word) >= 0 && ZorvMidiCc::targetOf (word) == target)
            return ZorvMidiCc::ccOf (word);
    }
    return -1;
}

// Works as a toggle: a mapped parameter is unlearned, one already waiting is cancelled, and
// otherwise the request takes over from any learn armed earlier.
TessaranAudioProcessor::LearnRequest TessaranAudioProcessor::requestMidiLearn (const juce::String& parameterID)
{
    const int target = learnableIndexOf (parameterID);
    if (target < 0)
    {
        cancelMidiLearn();
        return LearnRequest::notLearnable;
    }

    if (getMidiCcForParameter (parameterID) >= 0)
    {
        cancelMidiLearn();
        beginNamedTransaction ("Unlearn MIDI: " + parameterID);
        // No early exit: several slots may drive the same parameter, and all must go for it to
        // count as unmapped.
        for (int i = 0; i < ZorvMidiCc::numSlots; ++i)
        {
            const auto slot = getMidiCcSlot (i);
            if (slot.cc >= 0 && slot.targetIndex == target)
                setMidiCcSlot (i, ZorvMidiCc::Slot {});
        }
        return LearnRequest::unlearned;
    }

    int chosen = -1;
    for (int i = 0; i < ZorvMidiCc::numSlots && chosen < 0; ++i)
        if (getMidiCcSlot (i).targetIndex == target)
            chosen = i;
    for (int i = 0; i < ZorvMidiCc::numSlots && chosen < 0; ++i)
        if (getMidiCcSlot (i).targetIndex < 0)
            chosen = i;
    if (chosen < 0)
    {
        cancelMidiLearn(); // a learn armed for another knob ends here too
        return LearnRequest::noFreeSlot;
    }

    if (midiLearnSlot.load() == chosen && midiLearnTarget == target)
    {
        cancelMidiLearn();
        return LearnRequest::cancelled;
    }

    // The slot is published last; clearing the result after it could erase one that had just
    // arrived.
    midiLearnResult.store (-1);
    midiLearnTarget = target;
    midiLearnSlot.store (chosen);
    return LearnRequest::armed;
}

void TessaranAudioProcessor::cancelMidiLearn()
{
    midiLearnTarget = -1;
    midiLearnSlot.store (-1);
    midiLearnResult.store (-1);
}

TessaranAudioProcessor::LearnCompletion TessaranAudioProcessor::completeMidiLearn()
{
    LearnCompletion done;
    const int result = midiLearnResult.exchange (-1);
    if (result < 0 || midiLearnTarget < 0)
        return done;

    const int target = midiLearnTarget;
    // The code is slot * 8192 + channel * 256 + cc + 1. For 17227, taking off the 1 leaves 17226:
    // slot 2 (16384), then 842, which is channel 3 (768) and cc 74.
    done.slot = (result - 1) / 8192;
    done.channel = ((result - 1) % 8192) / 256;
    done.cc = (result - 1) % 256;
    const auto current = getMidiCcSlot (done.slot);
    const bool inRange = done.slot >= 0 && done.slot < ZorvMidiCc::numSlots;
    midiLearnTarget = -1;

    done.parameterID = learnableParameters[(size_t) target]->getParameterID();
    beginNamedTransaction ("MIDI Learn: " + done.parameterID);
    setMidiCcSlot (done.slot, { done.cc, done.channel, target, inRange && current.invert, ! inRange || current.pickup });
    done.completed = true;
    return done;
}

void TessaranAudioProcessor::applyMidiMapping (int number, int value, int maximum, int channel) noexcept
{
    const int generation = midiMappingGeneration.load (std::memory_order_acquire);
    if (generation != seenMappingGeneration)
    {
        // An edit to one slot restarts pickup for all of them.
        for (auto& entry : midiCcRuntime)
            entry = ZorvMidiCc::Runtime {};
        seenMappingGeneration = generation;
    }

    const float v = (float) juce::jmin (value, maximum) / (float) maximum;
    // One controller step, used as the pickup tolerance: about 0.0079 for a maximum of 127. The
    // maximum must be above zero.
    const float step = 1.0f / (float) maximum;

    for (size_t i = 0; i < (size_t) ZorvMidiCc::numSlots; ++i)
    {
        const auto word = midiCcSlotWords[i].load (std::memory_order_acquire);
        const int target = ZorvMidiCc::targetOf (word);
        if (target < 0 || target >= numLearnableParameters)
            continue;

        auto& entry = midiCcRuntime[i];
        // Catches a word stored after the generation was read above, so a changed mapping does not
        // inherit the old one's pickup.
        if (word != entry.lastWord)
        {
            entry.side = 0;
            entry.pickedUp = false;
            entry.lastWord = word;
        }

        if (ZorvMidiCc::ccOf (word) != number)
            continue;
        const int filter = ZorvMidiCc::channelOf (word);
        if (filter != 0 && filter != channel)
            continue;

        const float t = (word & ZorvMidiCc::invertBit) != 0 ? 1.0f - v : v;
        auto* param = learnableParameters[(size_t) target];

        // With pickup on, the controller is ignored until it comes within one step of the
        // parameter or jumps across it. With the parameter at 0.5, a value of 20 out of 127
        // (0.157) only records side -1; a following 90 (0.709) lands on side 1, so it picks up and
        // is applied at once. Side 0 means no earlier position is known.
        if ((word & ZorvMidiCc::pickupBit) != 0 && ! entry.pickedUp)
        {
            const float c = juce::jlimit (0.0f, 1.0f, param->getValue());
            const float d = t - c;
            const int side = d > 0.0f ? 1 : (d < 0.0f ? -1 : 0);
            if (std::abs (d) <= step || (entry.side != 0 && side != 0 && side != entry.side))
            {
                entry.pickedUp = true;
                entry.side = side;
            }
            else
            {
                entry.side = side;
                continue; // not yet met the parameter's value
            }
        }

        // Skips a value the parameter already has, so a repeated message does not notify the host
        // again.
        if (std::abs (param->getValue() - t) >= 0.00001f)
            param->setValueNotifyingHost (t);
    }
}
