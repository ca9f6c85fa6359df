#include "TestHelpers.h"

#include <thread>

using P = TessaranAudioProcessor;

// One thread plays audio with MIDI the whole time while this one (standing in for the message
// thread and a host's state calls) saves, loads, edits, remaps, undoes and redoes.
TEST (Concurrency, AudioKeepsRunningWhileStateAndMappingsChange)
{
    P p;
    p.prepareToPlay (48000.0, 256);
    p.setMidiCcSlot (0, { 7, 0, p.learnableIndexOf ("ringMix"), false, false });
    p.setMidiCcSlot (1, { 128, 0, p.learnableIndexOf ("amFrequency"), true, true });

    std::atomic<bool> stop { false }, nonFinite { false };
    std::atomic<long> blocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        midi.ensureSize (64);
        juce::Random rng (9);
        while (! stop.load())
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (ch, i, rng.nextFloat() - 0.5f);
            midi.clear();
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, rng.nextInt (128)), 0);
            midi.addEvent (juce::MidiMessage::pitchWheel (2, rng.nextInt (16384)), 100);
            midi.addEvent (juce::MidiMessage::controllerEvent (3, 1, rng.nextInt (128)), 200);
            p.processBlock (buffer, midi);
            for (int i = 0; i < 256; ++i)
                if (! std::isfinite (buffer.getSample (0, i)) || ! std::isfinite (buffer.getSample (1, i)))
                    nonFinite = true;
            ++blocks;
        }
    });

    // A fixed number of rounds, each waiting (up to ten seconds) until the audio thread has run
    // another block, so the two threads overlap however fast or slow the machine is.
    juce::Random rng (4);
    constexpr int rounds = 100;
    int overlapped = 0;
    for (int round = 0; round < rounds; ++round)
    {
        const long seen = blocks.load();
        juce::MemoryBlock state;
        p.getStateInformation (state);
        p.beginNamedTransaction ("Edit");
        p.setParameterPlain ("ringFrequency", 50.0f + (float) rng.nextInt (5000));
        p.setParameterPlain (P::modID (rng.nextInt (24), "Enabled"), 1.0f);
        p.setParameterPlain (P::modID (rng.nextInt (24), "Source"), (float) rng.nextInt (13));
        p.setParameterPlain (P::modID (rng.nextInt (24), "Destination"), (float) rng.nextInt (23));
        p.beginNamedTransaction ("MIDI Learn: amMix");
        p.setMidiCcSlot (rng.nextInt (24), { rng.nextInt (129), rng.nextInt (17), rng.nextInt (24), rng.nextBool(), rng.nextBool() });
        p.performUndo();
        p.performRedo();
        p.requestMidiLearn ("amMix");
        if (round % 5 == 0)
            p.resetToInit();
        p.setStateInformation (state.getData(), (int) state.getSize());
        for (int waited = 0; blocks.load() == seen && waited < 10000; ++waited)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        overlapped += blocks.load() != seen ? 1 : 0;
    }
    stop = true;
    audio.join();

    EXPECT_FALSE (nonFinite.load());
    EXPECT_EQ (overlapped, rounds);
    for (auto& word : p.midiCcSlotWords)
    {
        const auto slot = ZorvMidiCc::unpack (word.load());
        EXPECT_GE (slot.targetIndex, -1);
        EXPECT_LT (slot.targetIndex, 24);
    }
}
