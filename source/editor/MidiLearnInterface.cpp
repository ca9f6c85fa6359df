/*
 * Lets a right-click on a knob bind a MIDI controller to its parameter, and shows the progress on
 * screen. setUpMidiLearn walks the component tree and gives each learnable control an overlay
 * painter and a right-click handler. The handler asks the processor to learn, cancel or unlearn
 * and posts a notice; updateMidiLearnVisuals, run repeatedly, picks up a finished binding and
 * repaints what changed. These steps share the armed parameter, the mapping generation and the
 * control of the latest notice.
 */
#include "PluginEditor.h"
#include "processor/PluginProcessor.h"

namespace
{
const juce::Colour learnAccent (0xFF45C9FF);
const juce::Colour badgeFill (0xEE0B0B10);
constexpr int noticeHideMs = 3000;

juce::Colour accentWithAlpha (double alpha)
{
    // Clamping first keeps the 8-bit value from wrapping; 0.2 gives 51 and anything above 1 gives
    // 255.
    return learnAccent.withAlpha ((juce::uint8) juce::roundToInt (juce::jlimit (0.0, 1.0, alpha) * 255.0));
}

bool isArmed (const TessaranAudioProcessor& p)
{
    // Both the slot and the target have to be set; a negative value in either one means nothing is
    // armed.
    return p.midiLearnSlot.load() >= 0 && p.midiLearnTarget >= 0;
}

juce::String armedParameterID (const TessaranAudioProcessor& p)
{
    // The upper bound is tested before indexing, so a target past the end reads as nothing armed.
    if (! isArmed (p) || p.midiLearnTarget >= p.numLearnableParameters)
        return {};
    return p.learnableParameters[(size_t) p.midiLearnTarget]->getParameterID();
}

const juce::String& learnControlID (juce::Component* c)
{
    // Static because the function returns a reference, which must outlive the call.
    static const juce::String none;
    if (auto* knob = dynamic_cast<tessaran::editor::KnobControl*> (c))
        return knob->getParameterID();
    if (auto* choice = dynamic_cast<tessaran::editor::ChoiceKnobControl*> (c))
        return choice->getParameterID();
    return none;
}
}

juce::String TessaranAudioProcessorEditor::describeMidiController (int controller, int channel)
{
    juce::String text = controller == ZorvMidiCc::pitchWheel ? juce::String ("Pitch Bend") : "CC " + juce::String (controller);
    // Channels count from 1, so 0 leaves the channel out: controller 74 on channel 2 reads "CC 74
    // (ch 2)", and with channel 0 just "CC 74".
    if (channel >= 1)
        text << " (ch " << channel << ")";
    return text;
}

void TessaranAudioProcessorEditor::setUpMidiLearn()
{
    const auto learnable = TessaranAudioProcessor::midiLearnableParameterIDs();

    // A std::function rather than a plain lambda, so that the body can call itself on nested
    // components. It captures by reference and is used only within this method.
    std::function<void (juce::Component&)> visit = [&] (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            auto* knob = dynamic_cast<KnobControl*> (child);
            auto* choice = dynamic_cast<ChoiceKnobControl*> (child);
            const auto& id = learnControlID (child);
            if ((knob != nullptr || choice != nullptr) && learnable.contains (id))
            {
                // The id is captured by value, so each painter and handler keeps its own string
                // after the walk is over.
                auto overlay = [this, id] (juce::Graphics& g, juce::Component&, juce::Rectangle<int> bounds)
                { drawMidiLearnOverlay (g, bounds, processor, id); };
                auto request = [this, id, child] { handleMidiLearnRequest (id, child); };
                if (knob != nullptr)
                {
                    knob->midiLearnEnabled = true;
                    knob->learnOverlay = overlay;
                    knob->getKnob().onRightClick = request;
                }
                else
                {
                    choice->midiLearnEnabled = true;
                    choice->learnOverlay = overlay;
                    choice->getKnob().onRightClick = request;
                }
                learnableControls.add (child);
                // A learnable control is not searched for further controls inside it.
                continue;
            }
            visit (*child);
        }
    };
    visit (content);

    // Starting from the current generation keeps the first visual update from taking existing
    // mappings for a change.
    seenMappingCounter = processor.midiMappingGeneration.load();
    noticeHideTimer.onTimeout = [this]
    {
        // An armed prompt outlasts the timeout; updateMidiLearnVisuals takes it down once nothing
        // is armed.
        if (! isArmed (processor))
            midiLearnNotice.setVisible (false);
    };
}

void TessaranAudioProcessorEditor::handleMidiLearnRequest (const juce::String& parameterID, juce::Component* source)
{
    auto* parameter = processor.parameters.getParameter (parameterID);
    const auto name = parameter != nullptr ? parameter->getName (64) : parameterID;
    // Read before the request, since unlearning removes the mapping that the notice has to name.
    const int previous = processor.getMidiCcForParameter (parameterID);

    switch (processor.requestMidiLearn (parameterID))
    {
        case TessaranAudioProcessor::LearnRequest::unlearned:
            showMidiLearnNotice ("MIDI UNLEARNED: " + name + " (was " + describeMidiController (previous, 0) + ") - UNDO AVAILABLE", source);
            break;
        case TessaranAudioProcessor::LearnRequest::cancelled:
            showMidiLearnNotice ("MIDI LEARN CANCELLED", source);
            break;
        case TessaranAudioProcessor::LearnRequest::armed:
            showMidiLearnNotice ("MIDI LEARN: move a controller for " + name, source);
            break;
        case TessaranAudioProcessor::LearnRequest::noFreeSlot:
        case TessaranAudioProcessor::LearnRequest::notLearnable:
            showMidiLearnNotice ("MIDI MAP FULL / CONTROL UNAVAILABLE", source);
            break;
    }
    // Shows the new armed ring or badge at once instead of at the next update.
    updateMidiLearnVisuals();
}

void TessaranAudioProcessorEditor::updateMidiLearnVisuals()
{
    const auto done = processor.completeMidiLearn();
    if (done.completed)
    {
        auto* parameter = processor.parameters.getParameter (done.parameterID);
        const auto name = parameter != nullptr ? parameter->getName (64) : done.parameterID;
        // Placed at the control of the latest notice, or in the middle of the content if that
        // control is gone.
        showMidiLearnNotice ("MIDI LEARNED: " + describeMidiController (done.cc, done.channel) + "  >  " + name,
                             learnRequestSource.getComponent());
    }

    const auto target = armedParameterID (processor);
    const int generation = processor.midiMappingGeneration.load();
    // A change can affect two controls, the one that was armed and the one that is now, and a new
    // mapping can alter other badges too. All learnable controls are therefore repainted.
    if (target != shownLearnParameterId || generation != seenMappingCounter)
    {
        shownLearnParameterId = target;
        seenMappingCounter = generation;
        for (auto* control : learnableControls)
            control->repaint();
        // The colon matters: it matches the armed prompt but not "MIDI LEARNED:" or "MIDI LEARN
        // CANCELLED", which stay up until the timer hides them.
        if (target.isEmpty() && midiLearnNotice.isVisible() && midiLearnNotice.getText().startsWith ("MIDI LEARN:"))
            midiLearnNotice.setVisible (false);
        return;
    }

    // Keeps the armed knob's ring pulsing at the timer rate.
    if (target.isNotEmpty())
        for (auto* control : learnableControls)
            if (learnControlID (control) == target)
                control->repaint();
}

void TessaranAudioProcessorEditor::showMidiLearnNotice (const juce::String& text, juce::Component* source)
{
    // Remembered so that the notice for a completed learn can appear at the same control.
    learnRequestSource = source;
    midiLearnNotice.setText (text, juce::dontSendNotification);

    const int width = content.getWidth(), height = content.getHeight();
    const int textWidth = juce::roundToInt (midiLearnNotice.getFont().getStringWidthFloat (text));
    const int nw = juce::jmin (textWidth + 28, width - 8);

    const auto anchor = source != nullptr ? content.getLocalArea (source, source->getLocalBounds())
                                          : juce::Rectangle<int> (width / 2, height / 2, 0, 0);
    // Centred on the control but kept 4 px inside both edges. In content 1000 wide, a 228 px
    // notice for a knob centred at 50 would start at -64 and is moved to 4. The inner maximum
    // keeps the upper limit from falling below 4.
    const int x = juce::jlimit (4, juce::jmax (width - nw, 8) - 4, anchor.getCentreX() - nw / 2);
    // Sits 2 px under the control. The notice is 26 px high, so stopping 30 px above the bottom
    // leaves a 4 px margin.
    int y = juce::jmin (anchor.getBottom() + 2, juce::jmax (height, 34) - 30);
    if (anchor.getBottom() < 2)
        y = 4;

    midiLearnNotice.setBounds (x, y, nw, 26);
    midiLearnNotice.toFront (false);
    midiLearnNotice.setVisible (true);

    // The timer belongs to the editor, so no hide callback outlives it.
    noticeHideTimer.start (noticeHideMs);
}

juce::String TessaranAudioProcessorEditor::midiLearnBadgeText (TessaranAudioProcessor& p, const juce::String& parameterID)
{
    // Tested before the mapping, so a control that is being relearned shows the prompt rather than
    // its old controller.
    if (armedParameterID (p) == parameterID)
        return "MIDI?";
    const int controller = p.getMidiCcForParameter (parameterID);
    if (controller < 0)
        return {};
    return controller == ZorvMidiCc::pitchWheel ? juce::String ("PB") : "CC" + juce::String (controller);
}

void TessaranAudioProcessorEditor::drawMidiLearnOverlay (juce::Graphics& g, juce::Rectangle<int> knobBounds,
                                                        TessaranAudioProcessor& p, const juce::String& parameterID)
{
    const auto b = knobBounds.toFloat();
    const juce::Rectangle<float> r (b.getX() + 1.0f, b.getY() + 1.0f, juce::jmax (0.0f, b.getWidth() - 2.0f),
                                    juce::jmax (0.0f, b.getHeight() - 2.0f));
    const bool learning = armedParameterID (p) == parameterID;

    if (learning)
    {
        const double t = juce::Time::getMillisecondCounterHiRes() * 0.001;
        // Swings between 0 and 1 at 1.4 cycles a second. It is read from the clock, so the speed
        // does not depend on how often the control repaints. The glow's alpha runs from 0.12 to
        // 0.30 and the ring's from 0.55 to 1.
        const double pulse = 0.5 + 0.5 * std::sin (juce::MathConstants<double>::twoPi * 1.4 * t);

        g.setColour (accentWithAlpha (0.12 + 0.18 * pulse));
        g.drawEllipse (r.expanded (5.0f), 7.0f);

        juce::Path ring, dashed;
        ring.addEllipse (r.getX() - 1.5f, r.getY() - 1.5f, r.getWidth() + 3.0f, r.getHeight() + 3.0f);
        const float dashes[] = { 5.0f, 4.0f };
        // Dashes of 5 px with gaps of 4 px. The result is the outline of the dashes, so it is
        // filled rather than stroked.
        juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
            .createDashedStroke (dashed, ring, dashes, 2);
        g.setColour (accentWithAlpha (0.55 + 0.45 * pulse));
        g.fillPath (dashed);
    }

    const auto text = midiLearnBadgeText (p, parameterID);
    if (text.isEmpty())
        return;

    const juce::Font font (9.5f, juce::Font::bold);
    const float bw = font.getStringWidthFloat (text) + 8.0f;
    // Hangs over the knob's top right corner, 4 px to the right and 3 px up. With a right edge at
    // 70 and 20 px of text, the badge is 28 wide and spans 46 to 74.
    const juce::Rectangle<float> badge (b.getRight() - bw + 4.0f, b.getY() - 3.0f, bw, 13.0f);
    const auto colour = learning ? accentWithAlpha (1.0) : juce::Colour (0xE645C9FF);
    g.setColour (badgeFill);
    g.fillRoundedRectangle (badge, 6.0f);
    g.setColour (colour);
    g.drawRoundedRectangle (badge, 6.0f, 1.0f);
    g.setFont (font);
    g.drawText (text, badge, juce::Justification::centred, true);
}
