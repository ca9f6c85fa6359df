/*
 * Drives the binding of MIDI controllers to parameters on a bare processor, with no editor.
 * Messages go in through run, one block per call, and the outcome is read back as a normalised
 * value, a slot state or an undo description. Learning has two stages: a processed block captures
 * the controller into midiLearnResult, then completeMidiLearn turns that into a mapping with its
 * own undo step. A slot is written as controller, channel, target, invert, pickup, where
 * controller 128 means the pitch wheel and channel 0 accepts any channel.
 */
#include "TestHelpers.h"

using P = TessaranAudioProcessor;
using namespace testing_support;

namespace
{
// Plays one 32-sample block. The messages sit one sample apart, so they keep their order, and a
// single call has room for 32 of them before positions pass the end of the buffer.
void run (P& p, std::initializer_list<juce::MidiMessage> messages, bool bypassed = false)
{
    juce::MidiBuffer midi;
    int position = 0;
    for (const auto& m : messages)
        midi.addEvent (m, position++);
    juce::AudioBuffer<float> buffer (2, 32);
    buffer.clear();
    if (bypassed)
        p.processBlockBypassed (buffer, midi);
    else
        p.processBlock (buffer, midi);
}

// The result is in the range 0 to 1. The pointer is not checked, so id has to name an existing
// parameter.
float normalised (P& p, const char* id) { return p.parameters.getParameter (id)->getValue(); }

juce::MidiMessage cc (int channel, int number, int value) { return juce::MidiMessage::controllerEvent (channel, number, value); }

// The block size prepared here matches the 32-sample buffer that run sends.
struct Learn
{
    P p;
    Learn() { p.prepareToPlay (48000.0, 32); }
};
}

TEST (MidiMapping, PackedWordLayout)
{
    // Bit 24 is the one bit set in an empty word. The controller and target fields are stored plus
    // one, so zero in them means none: 74 becomes 75 and target 5 becomes 6, with the channel from
    // bit 8, the target from bit 13 and invert at bit 23.
    EXPECT_EQ (ZorvMidiCc::emptyWord, uint64_t { 1 } << 24);
    const auto word = ZorvMidiCc::pack ({ 74, 3, 5, true, false });
    EXPECT_EQ (word, uint64_t (75 | (3 << 8) | (6 << 13) | (1 << 23)));
    // Out-of-range fields are clamped before packing, so they cannot spill into their neighbours:
    // 500 becomes 128, channel 40 becomes 16 and target -7 becomes -1.
    const auto clamped = ZorvMidiCc::pack ({ 500, 40, -7, false, true });
    EXPECT_EQ (ZorvMidiCc::ccOf (clamped), 128);
    EXPECT_EQ (ZorvMidiCc::channelOf (clamped), 16);
    EXPECT_EQ (ZorvMidiCc::targetOf (clamped), -1);
}

TEST (MidiMapping, LearnCapturesTheFirstControllerAndAppliesTheSecond)
{
    Learn t;
    auto& p = t.p;
    // Asking again for the armed parameter cancels the learn, so a third request is needed to arm
    // it for the blocks below.
    ASSERT_EQ (p.requestMidiLearn ("ringMix"), P::LearnRequest::armed);
    EXPECT_EQ (p.midiLearnSlot.load(), 0);
    EXPECT_EQ (p.requestMidiLearn ("ringMix"), P::LearnRequest::cancelled);
    ASSERT_EQ (p.requestMidiLearn ("ringMix"), P::LearnRequest::armed);

    // Bypassed blocks neither capture nor apply: the learn stays armed.
    run (p, { cc (3, 7, 10) }, true);
    EXPECT_EQ (p.midiLearnSlot.load(), 0);

    // Two controllers in one learn block: the first is captured, the second applied as usual
    // (controller 1 also moves the mod wheel source).
    p.setMidiCcSlot (3, { 1, 0, p.learnableIndexOf ("amMix"), false, false });
    // Slot 3 has pickup off, so controller 1 at value 0 takes amMix straight to 0.0.
    run (p, { cc (3, 7, 10), cc (5, 1, 0) });
    EXPECT_EQ (p.midiLearnSlot.load(), -1);
    // Slot, channel and controller share one integer: 0 * 8192 + 3 * 256 + 7 + 1 = 776.
    EXPECT_EQ (p.midiLearnResult.load(), 0 * 8192 + 3 * 256 + 7 + 1);
    EXPECT_EQ (normalised (p, "amMix"), 0.0f);

    const auto done = p.completeMidiLearn();
    ASSERT_TRUE (done.completed);
    EXPECT_EQ (done.cc, 7);
    EXPECT_EQ (done.channel, 3);
    EXPECT_EQ (p.undoManager.getUndoDescription(), "MIDI Learn: ringMix");
    EXPECT_EQ (p.getMidiCcForParameter ("ringMix"), 7);
    EXPECT_FALSE (p.completeMidiLearn().completed); // completed once

    // Channel filter: learned on 3, ignores 4. Pickup: parameter at 1.0, controller must meet it.
    run (p, { cc (4, 7, 127) });
    run (p, { cc (3, 7, 127) });
    EXPECT_EQ (normalised (p, "ringMix"), 1.0f);
    // The 127 before this met the parameter at 1.0 and ended the pickup wait. Without it, 64 would
    // be too far away to take effect.
    run (p, { cc (3, 7, 64) });
    EXPECT_NEAR (normalised (p, "ringMix"), 64.0f / 127.0f, 1.0e-3f); // snapped to the 0.1 % step

    // Undoing the learn removes the mapping and stops the controller.
    ASSERT_TRUE (p.performUndo());
    EXPECT_EQ (p.getMidiCcForParameter ("ringMix"), -1);
    const float before = normalised (p, "ringMix");
    run (p, { cc (3, 7, 3) });
    EXPECT_EQ (normalised (p, "ringMix"), before);
}

TEST (MidiMapping, ApplyingControllersAndPitchWheel)
{
    struct Step { juce::MidiMessage message; float expected; };
    struct Case { const char* name; ZorvMidiCc::Slot slot; float start; std::vector<Step> steps; };
    // Target 9 is ringMix. Pickup lets go when the controller comes within one controller step
    // (1/127, about 0.008) of the value or crosses it. From 0.8, 100 gives 0.787 and is still too
    // far, while 101 gives 0.795 and takes over. From 0.5, going from 10 (0.079) to 120 (0.945)
    // jumps across, so 120 applies at once.
    const Case cases[] = {
        { "pitch wheel uses 14 bits", { 128, 0, 9, false, false }, 0.3f,
          { { juce::MidiMessage::pitchWheel (2, 8192), 8192.0f / 16383.0f },
            { juce::MidiMessage::pitchWheel (2, 9000), 9000.0f / 16383.0f }, // low byte 40
            { juce::MidiMessage::pitchWheel (2, 127), 127.0f / 16383.0f },
            { juce::MidiMessage::pitchWheel (2, 16383), 1.0f } } },
        { "inverted pitch wheel", { 128, 0, 9, true, false }, 0.3f,
          { { juce::MidiMessage::pitchWheel (5, 1000), 1.0f - 1000.0f / 16383.0f } } },
        { "pickup off sets at once", { 10, 0, 9, false, false }, 0.8f, { { cc (1, 10, 0), 0.0f } } },
        { "invert", { 10, 0, 9, true, false }, 0.5f, { { cc (1, 10, 127), 0.0f }, { cc (1, 10, 0), 1.0f } } },
        { "pickup waits to meet the value", { 10, 0, 9, false, true }, 0.8f,
          { { cc (1, 10, 0), 0.8f }, { cc (1, 10, 60), 0.8f }, { cc (1, 10, 100), 0.8f },
            { cc (1, 10, 101), 101.0f / 127.0f }, { cc (1, 10, 20), 20.0f / 127.0f } } },
        { "pickup crossing within one message", { 10, 0, 9, false, true }, 0.5f,
          { { cc (1, 10, 10), 0.5f }, { cc (1, 10, 120), 120.0f / 127.0f } } },
        { "channel filter", { 10, 4, 9, false, false }, 0.5f, { { cc (5, 10, 0), 0.5f }, { cc (4, 10, 0), 0.0f } } },
        { "other controller", { 10, 0, 9, false, false }, 0.5f, { { cc (1, 11, 0), 0.5f } } },
    };
    for (const auto& c : cases)
    {
        // A new processor per case keeps mappings and pickup progress from leaking into the next
        // one.
        Learn t;
        auto& p = t.p;
        p.parameters.getParameter ("ringMix")->setValueNotifyingHost (c.start);
        p.setMidiCcSlot (6, c.slot);
        int n = 0;
        for (const auto& step : c.steps)
        {
            // Each step is a block of its own, so pickup has to remember the last controller
            // position between blocks.
            run (p, { step.message });
            // ringMix snaps to 0.1 % steps: within half of one.
            EXPECT_NEAR (normalised (p, "ringMix"), step.expected, 0.5e-3f) << c.name << " step " << n;
            ++n;
        }
    }
}

TEST (MidiMapping, PickupRearmsAfterAStateLoad)
{
    Learn t;
    auto& p = t.p;
    p.parameters.getParameter ("ringMix")->setValueNotifyingHost (0.8f);
    p.setMidiCcSlot (0, { 10, 0, 9, false, true });
    run (p, { cc (1, 10, 102) }); // within one step of 0.8: picked up
    run (p, { cc (1, 10, 20) });
    EXPECT_NEAR (normalised (p, "ringMix"), 20.0f / 127.0f, 1.0e-3f);

    juce::MemoryBlock state;
    // The saved state holds 0.8. After loading, 30 is 0.236, neither near 0.8 nor across it from
    // the earlier 20, so a pickup that had stayed released would show up as a jump.
    p.parameters.getParameter ("ringMix")->setValueNotifyingHost (0.8f);
    p.getStateInformation (state);
    p.setStateInformation (state.getData(), (int) state.getSize());
    run (p, { cc (1, 10, 30) }); // must pick up again
    EXPECT_NEAR (normalised (p, "ringMix"), 0.8f, 1.0e-6f);
}

TEST (MidiMapping, SlotBookkeeping)
{
    P p;
    p.setMidiCcSlot (2, { 128, 0, p.learnableIndexOf ("amWave"), false, true });
    EXPECT_EQ (p.getMidiCcForParameter ("amWave"), 128);
    // A parameter that cannot be learned gives -1, the same as a learnable one without a mapping.
    EXPECT_EQ (p.getMidiCcForParameter ("lfo1Rate"), -1);
    EXPECT_EQ (p.getMidiCcForParameter ("ringMix"), -1);
    // Slots run from 0 to 23. A write outside them must leave the generation counter alone, since
    // nothing has changed.
    const int generation = p.midiMappingGeneration.load();
    p.setMidiCcSlot (24, { 1, 0, 0, false, true }); // ignored
    p.setMidiCcSlot (-1, { 1, 0, 0, false, true });
    EXPECT_EQ (p.midiMappingGeneration.load(), generation);

    P fresh;
    // An empty slot is not stored as an entry, yet the MidiCcMappings node itself is present.
    fresh.setMidiCcSlot (7, {});
    const auto mappings = fresh.parameters.state.getChildWithName ("MidiCcMappings");
    ASSERT_TRUE (mappings.isValid());
    EXPECT_EQ (mappings.getNumChildren(), 0);

    // Unlearn clears every slot of the parameter in one undo step.
    P u;
    // Target 3 is ringStereoPhase, here driven by two controllers. A request on a mapped parameter
    // unlearns it and does not arm.
    u.setMidiCcSlot (1, { 5, 0, 3, false, true });
    u.setMidiCcSlot (4, { 6, 0, 3, false, true });
    EXPECT_EQ (u.requestMidiLearn ("ringStereoPhase"), P::LearnRequest::unlearned);
    EXPECT_EQ (u.getMidiCcForParameter ("ringStereoPhase"), -1);
    EXPECT_EQ (u.undoManager.getUndoDescription(), "Unlearn MIDI: ringStereoPhase");
    EXPECT_EQ (u.requestMidiLearn ("lfo2Rate"), P::LearnRequest::notLearnable);

    // All 24 slots taken: nothing is armed.
    P full;
    // The slots point at targets 0 and 1, leaving amWave unmapped. Had it owned one of them, the
    // request would unlearn it and never reach the full-map case.
    for (int i = 0; i < 24; ++i)
        full.setMidiCcSlot (i, { i, 0, i == 0 ? 1 : 0, false, true });
    EXPECT_EQ (full.requestMidiLearn ("amWave"), P::LearnRequest::noFreeSlot);
    EXPECT_EQ (full.midiLearnSlot.load(), -1);
}
