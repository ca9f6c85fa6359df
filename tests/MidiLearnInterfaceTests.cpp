#include "TestHelpers.h"

#include "editor/PluginEditor.h"

using Editor = TessaranAudioProcessorEditor;
using namespace testing_support;

namespace
{
juce::MouseEvent rightClickOn (juce::Component& c)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Point<float> at { 10.0f, 10.0f };
    return juce::MouseEvent (source, at, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), 1.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1, false);
}

void rightClick (tessaran::editor::RoundSlider& knob)
{
    knob.mouseDown (rightClickOn (knob));
    knob.mouseUp (rightClickOn (knob));
}

// An editor on a prepared processor, and a way to play MIDI into it.
struct LearnRig
{
    TessaranAudioProcessor p;
    std::unique_ptr<Editor> editor;

    LearnRig()
    {
        p.prepareToPlay (48000.0, 64);
        editor = std::make_unique<Editor> (p);
        editor->setSize (1200, 620);
    }

    void play (const juce::MidiMessage& message)
    {
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        midi.addEvent (message, 3);
        p.processBlock (buffer, midi);
    }

    juce::String notice() { return editor->getMidiLearnNotice().getText(); }
    bool noticeShowing() { return editor->getMidiLearnNotice().isVisible(); }
    juce::String badge (const char* id) { return Editor::midiLearnBadgeText (p, id); }
};
}

TEST (MidiLearnInterface, ControllerTexts)
{
    const struct { int cc, channel; const char* text; } cases[] = {
        { 74, 1, "CC 74 (ch 1)" }, { 0, 0, "CC 0" }, { 127, 16, "CC 127 (ch 16)" }, { 128, 0, "Pitch Bend" }, { 128, 3, "Pitch Bend (ch 3)" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Editor::describeMidiController (c.cc, c.channel), c.text);
}

TEST (MidiLearnInterface, EveryLearnableKnobIsRegisteredOnce)
{
    TessaranAudioProcessor p;
    Editor editor (p);
    juce::StringArray ids;
    for (auto* c : editor.getLearnableControls())
    {
        if (auto* k = dynamic_cast<tessaran::editor::KnobControl*> (c))
        {
            EXPECT_TRUE (k->midiLearnEnabled);
            ids.add (k->getParameterID());
        }
        else if (auto* w = dynamic_cast<tessaran::editor::ChoiceKnobControl*> (c))
        {
            EXPECT_TRUE (w->midiLearnEnabled);
            ids.add (w->getParameterID());
        }
    }
    auto expected = TessaranAudioProcessor::midiLearnableParameterIDs();
    ids.sort (false);
    expected.sort (false);
    EXPECT_EQ (ids, expected);
    EXPECT_FALSE (editor.getLfoUi (0).rate->midiLearnEnabled); // LFO knobs are not destinations
}

TEST (MidiLearnInterface, LearnFromRightClickToUndo)
{
    LearnRig t;
    auto& carrier = t.editor->getStageKnob (0);
    rightClick (carrier.getKnob());

    EXPECT_EQ (t.notice(), "MIDI LEARN: move a controller for Ring Carrier Frequency");
    EXPECT_TRUE (t.noticeShowing());
    const auto knobArea = t.editor->getLocalArea (&carrier, carrier.getLocalBounds());
    EXPECT_EQ (t.editor->getMidiLearnNotice().getY(), knobArea.getBottom() + 2); // just under the knob
    EXPECT_EQ (t.badge ("ringFrequency"), "MIDI?");

    t.play (juce::MidiMessage::controllerEvent (1, 74, 64));
    ASSERT_TRUE (pumpUntil ([&] { return t.notice().startsWith ("MIDI LEARNED"); }));
    EXPECT_EQ (t.notice(), "MIDI LEARNED: CC 74 (ch 1)  >  Ring Carrier Frequency");
    EXPECT_EQ (t.badge ("ringFrequency"), "CC74");
    EXPECT_EQ (t.p.getMidiCcForParameter ("ringFrequency"), 74);

    // The learned binding is one named undo step.
    EXPECT_EQ (t.p.undoManager.getUndoDescription(), "MIDI Learn: ringFrequency");
    ASSERT_TRUE (t.p.performUndo());
    EXPECT_EQ (t.p.getMidiCcForParameter ("ringFrequency"), -1);
    EXPECT_EQ (t.badge ("ringFrequency"), "");
}

TEST (MidiLearnInterface, SecondRightClickCancelsAndTheNoticeGoes)
{
    LearnRig t;
    auto& knob = t.editor->getStageKnob (9).getKnob(); // ring mix
    rightClick (knob);
    rightClick (knob);
    EXPECT_EQ (t.notice(), "MIDI LEARN CANCELLED");
    EXPECT_EQ (t.p.midiLearnSlot.load(), -1);
    EXPECT_EQ (t.badge ("ringMix"), "");

    // A controller now is applied as usual, not learned.
    t.play (juce::MidiMessage::controllerEvent (1, 20, 64));
    pumpMessages (60);
    EXPECT_EQ (t.p.getMidiCcForParameter ("ringMix"), -1);

    // Re-arming on another knob moves the learn there.
    rightClick (knob);
    rightClick (t.editor->getStageKnob (10).getKnob());
    EXPECT_EQ (t.badge ("ringMix"), "");
    EXPECT_EQ (t.badge ("amFrequency"), "MIDI?");
}

TEST (MidiLearnInterface, AWaitingNoticeGoesWhenTheLearnEndsElsewhere)
{
    LearnRig t;
    rightClick (t.editor->getStageKnob (9).getKnob());
    ASSERT_TRUE (t.notice().startsWith ("MIDI LEARN:"));
    t.p.cancelMidiLearn(); // e.g. a host reloading the state
    // Gone on the next ticks, long before the notice's own 3 s.
    EXPECT_TRUE (pumpUntil ([&] { return ! t.noticeShowing(); }));
    EXPECT_EQ (t.badge ("ringMix"), "");
}

TEST (MidiLearnInterface, RightClickOnAMappedKnobUnlearns)
{
    LearnRig t;
    t.p.setMidiCcSlot (5, { 74, 0, t.p.learnableIndexOf ("ringFrequency"), false, true });

    rightClick (t.editor->getStageKnob (0).getKnob());
    EXPECT_EQ (t.notice(), "MIDI UNLEARNED: Ring Carrier Frequency (was CC 74) - UNDO AVAILABLE");
    EXPECT_EQ (t.badge ("ringFrequency"), "");
    EXPECT_EQ (t.p.midiLearnSlot.load(), -1);
    EXPECT_EQ (t.p.undoManager.getUndoDescription(), "Unlearn MIDI: ringFrequency");
    ASSERT_TRUE (t.p.performUndo());
    EXPECT_EQ (t.badge ("ringFrequency"), "CC74");
}

TEST (MidiLearnInterface, PitchBendAndTheWaveformKnob)
{
    LearnRig t;
    rightClick (t.editor->getWaveKnob (true).getKnob());
    EXPECT_EQ (t.notice(), "MIDI LEARN: move a controller for AM Waveform");
    t.play (juce::MidiMessage::pitchWheel (2, 9000));
    ASSERT_TRUE (pumpUntil ([&] { return t.notice().startsWith ("MIDI LEARNED"); }));
    EXPECT_EQ (t.notice(), "MIDI LEARNED: Pitch Bend (ch 2)  >  AM Waveform");
    EXPECT_EQ (t.badge ("amWave"), "PB");
}

TEST (MidiLearnInterface, FullMapRefusesAndDisarms)
{
    LearnRig t;
    rightClick (t.editor->getStageKnob (9).getKnob()); // armed for ring mix
    for (int s = 0; s < ZorvMidiCc::numSlots; ++s)
        t.p.setMidiCcSlot (s, { 20 + s, 0, t.p.learnableIndexOf ("amMix"), false, true });

    rightClick (t.editor->getStageKnob (0).getKnob());
    EXPECT_EQ (t.notice(), "MIDI MAP FULL / CONTROL UNAVAILABLE");
    EXPECT_EQ (t.p.midiLearnSlot.load(), -1);
    EXPECT_EQ (t.badge ("ringMix"), "");
    EXPECT_EQ (t.badge ("ringFrequency"), "");
}

TEST (MidiLearnInterface, ANewerNoticeOutlivesTheOlderOnesTimer)
{
    // The timer's callbacks driven by hand on a clock of the test's own: a notice goes 3 s after the
    // newest one was shown, and a callback that comes before that (the older notice's deadline, or
    // a framework timer firing early) leaves it up and waits for the rest.
    double now = 5000.0; // declared first: the timer's clock refers to it until the rig is gone
    LearnRig t;
    auto& timer = t.editor->getMidiLearnNoticeTimer();
    timer.clock = [&now] { return now; };
    const auto fireAt = [&] (double at)
    {
        now = at;
        timer.timerCallback();
    };

    t.editor->showMidiLearnNotice ("first", nullptr);
    EXPECT_TRUE (timer.isTimerRunning()); // the real timer is armed, not only the hand-fired one
    EXPECT_EQ (timer.getTimerInterval(), 3000);
    now = 5600.0;
    t.editor->showMidiLearnNotice ("second", &t.editor->getStageKnob (3));
    EXPECT_TRUE (timer.isTimerRunning());
    fireAt (8000.0);
    EXPECT_TRUE (t.noticeShowing());
    EXPECT_EQ (t.notice(), "second");
    EXPECT_TRUE (timer.isTimerRunning());
    EXPECT_EQ (timer.getTimerInterval(), 600);
    fireAt (8599.5);
    EXPECT_TRUE (t.noticeShowing());
    fireAt (8600.0);
    EXPECT_FALSE (t.noticeShowing());
    EXPECT_FALSE (timer.isTimerRunning());

    // A lone notice goes after its own 3 s.
    t.editor->showMidiLearnNotice ("third", nullptr);
    EXPECT_TRUE (timer.isTimerRunning());
    fireAt (11599.0);
    EXPECT_TRUE (t.noticeShowing());
    fireAt (11600.0);
    EXPECT_FALSE (t.noticeShowing());

    // Without a component the notice sits in the middle, and is never wider than the window.
    t.editor->showMidiLearnNotice ("centred", nullptr);
    const auto& n = t.editor->getMidiLearnNotice();
    EXPECT_NEAR (n.getBounds().getCentreX(), 600, 1);
    EXPECT_EQ (n.getY(), 312);
    t.editor->showMidiLearnNotice (juce::String::repeatedString ("WIDE ", 400), nullptr);
    EXPECT_EQ (n.getBounds(), juce::Rectangle<int> (4, 312, 1192, 26));
}

TEST (MidiLearnInterface, ClosingTheEditorWhileArmedDisarms)
{
    LearnRig t;
    rightClick (t.editor->getStageKnob (9).getKnob());
    ASSERT_GE (t.p.midiLearnSlot.load(), 0);
    t.editor.reset();
    EXPECT_EQ (t.p.midiLearnSlot.load(), -1);
    EXPECT_EQ (t.p.midiLearnTarget, -1);
    t.play (juce::MidiMessage::controllerEvent (1, 74, 64));
    EXPECT_EQ (t.p.midiLearnResult.load(), -1);
    pumpMessages (50); // a pending hide timer finds no editor
}

TEST (MidiLearnInterface, ArmedKnobAndBadgesAreDrawn)
{
    LearnRig t;
    auto& knob = t.editor->getStageKnob (0);
    const auto badgeCorner = [&]
    {
        // The badge sits over the knob box's top-right corner.
        auto image = knob.createComponentSnapshot (knob.getLocalBounds());
        const auto b = knob.getKnob().getBounds();
        const int badgeWidth = juce::roundToInt (juce::Font (9.5f, juce::Font::bold).getStringWidthFloat ("CC74") + 8.0f);
        return image.getPixelAt (b.getRight() + 4 - badgeWidth + 2, b.getY() + 3);
    };
    const auto plain = badgeCorner();
    t.p.setMidiCcSlot (0, { 74, 0, t.p.learnableIndexOf ("ringFrequency"), false, true });
    const auto mapped = badgeCorner();
    EXPECT_NE (plain, mapped);
    EXPECT_NEAR (mapped.getRed(), 0x0B, 12); // the badge's dark fill
}
