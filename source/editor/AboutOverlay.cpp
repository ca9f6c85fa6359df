/*
 * Shows the product description on a panel above a darkened editor. The constructor builds the
 * text once and puts it into a read-only view, so later changes to what aboutText() returns would
 * not show up by themselves. resized() works out the panel rectangle and places the children
 * inside it; paint() then draws the backdrop and frame from that same rectangle, so the layout has
 * to come first. The close button hides the overlay and then tells its owner through onClose.
 */
#include "AboutOverlay.h"

#include "ZorvLookAndFeel.h"

namespace tessaran::editor
{
// Needs no component state, so it can be called without an overlay; each call builds a fresh
// string.
juce::String AboutOverlay::aboutText()
{
    // One entry is one paragraph. Neighbouring literals with no comma between them are joined by
    // the compiler, so a comma lost at the end of an entry would silently merge two paragraphs.
    const char* paragraphs[] = {
        "TESSARAN: TWO MULTIPLIERS, TWO VERY DIFFERENT RESULTS",
        "Tessaran places a ring modulator and an amplitude modulator side by side and runs them in series, in either order. "
        "Both multiply your signal by a periodic control signal; what sets them apart is the carrier: the ring modulator's "
        "swings between positive and negative (bipolar), the amplitude modulator's stays between zero and one (unipolar).",
        "RING MODULATION",
        "The ring stage multiplies the input by a bipolar carrier:",
        "    y(t) = x(t) * c(t)",
        "Multiplying two tones gives their sum and their difference, the sidebands, while the input and the carrier "
        "themselves are ideally suppressed. Harmonic input turns into clangorous, bell-like and metallic spectra.",
        "The name comes from the classic circuit: four diodes arranged in a ring, the balanced modulator that multiplies "
        "two signals without letting either through on its own.",
        "The stage's carrier runs from 0.1 Hz to audio rate and draws on an 11-shape waveform bank, from sine and triangle "
        "to pulse, rectified and curved forms and two random shapes. Fine tune, starting Phase, stereo Phase, stereo "
        "frequency Spread, feedback, carrier Shape, Drive, Width and Mix complete it. At sub-audio rates it behaves like a "
        "tremolo that flips the polarity of the signal on every half cycle.",
        "AMPLITUDE MODULATION",
        "The amplitude stage multiplies the input by a unipolar modulator:",
        "    y(t) = x(t) * m(t)",
        "Here m(t) is a unipolar version of the selected waveform, and DEPTH crossfades between unity gain and the full "
        "modulator:",
        "    gain(t) = (1 - depth) + depth * m(t)",
        "At slow rates this is tremolo. At audio rates it adds sidebands like ring modulation, but the original signal, the "
        "carrier of the sidebands, stays in the mix.",
        "The stage's controls are Rate, Depth, Phase, Stereo Phase, Bias, Shape, Drive, stereo Spread, Width, Waveform and "
        "Mix. Bias shifts the waveform before it becomes a gain: positive values hold the gain up for longer, negative "
        "values leave longer gaps of silence.",
        "WHY PUT THEM TOGETHER?",
        "The difference between the two is a DC offset and the carrier's polarity, and hearing both next to each other makes "
        "that difference audible. In series they multiply: a slow amplitude pulse gating a ring-modulated tone, or a "
        "tremolo shaped by the ring stage's clangour.",
        "Reorder the two panels with the order control in the top bar or by dragging one panel onto the other. Right-click "
        "a panel's header to reset that effect.",
        "MODULATION SYSTEM",
        "The modulation architecture is shared with Glimmerfold Audio's Pellodar: four tempo-syncable LFOs, four Wander "
        "random-walk generators and a 24-slot matrix that drives any continuous effect parameter. Modulation activity is "
        "shown as rings around the controls it moves.",
        "CREDITS",
    };
    // The leading newline leaves an empty line above the first paragraph.
    juce::String text ("\n");
    for (auto* p : paragraphs)
        text << p << "\n\n";
    // The array ends with the CREDITS heading, so these lines land beneath it.
    text << "Concept and design: Glimmerfold Audio, 2026\nBuilt with JUCE.\nTessaran v0.1 Test.4.\n";
    return text;
}

AboutOverlay::AboutOverlay()
{
    // Clicks on the darkened area stop here instead of reaching the controls underneath, while the
    // children still get their own.
    setInterceptsMouseClicks (true, true);
    title.setText ("ABOUT TESSARAN - RING MODULATION & AMPLITUDE MODULATION", juce::dontSendNotification);
    title.setFont (juce::Font (18.0f, juce::Font::bold));
    title.setColour (juce::Label::textColourId, juce::Colour (0xFF45C9FF));
    title.setJustificationType (juce::Justification::centredLeft);

    textView.setMultiLine (true);
    textView.setReadOnly (true);
    textView.setCaretVisible (false);
    // A TextEditor applies its font and text colour to text inserted later, so both are set before
    // setText().
    textView.setFont (juce::Font (14.5f, juce::Font::plain));
    textView.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xFF151518));
    textView.setColour (juce::TextEditor::textColourId, juce::Colour (0xFFE9E9ED));
    textView.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x6B7D7D86));
    textView.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x8C45C9FF));
    textView.setText (aboutText(), false);

    // The overlay is already hidden when the callback runs, and an unset callback is skipped.
    closeButton.onClick = [this]
    {
        setVisible (false);
        if (onClose)
            onClose();
    };
    addAndMakeVisible (title);
    addAndMakeVisible (textView);
    addAndMakeVisible (closeButton);
}

void AboutOverlay::paint (juce::Graphics& g)
{
    // Alpha 0xD1 is 209 of 255, so about 18 % of the editor still shows through.
    g.fillAll (juce::Colour (0xD1000000));
    const auto p = panel.toFloat();
    g.setColour (juce::Colour (0xFF171719));
    g.fillRoundedRectangle (p, 10.0f);
    drawFineGrid (g, p.reduced (2.0f), juce::Colour (0xFF7D7D86), 0.075f, 26.0f);
    g.setColour (juce::Colour (0xEB45C9FF));
    // The half-pixel inset keeps the 1.5-pixel stroke almost wholly within the panel: it reaches
    // 0.25 pixels outside the edge and 1.25 inside.
    g.drawRoundedRectangle (p.getX() + 0.5f, p.getY() + 0.5f, p.getWidth() - 1.0f, p.getHeight() - 1.0f, 10.0f, 1.5f);
}

void AboutOverlay::resized()
{
    const int W = getWidth(), H = getHeight();
    // Both sizes join up without a jump: a width of 720 gives 720 - 70 = 650, the fixed minimum,
    // and a height of 560 gives 500. They stop growing at 980 by 720.
    const int pw = W < 720 ? 650 : juce::jmin (W, 1050) - 70;
    const int ph = H < 560 ? 500 : juce::jmin (H, 780) - 60;
    panel = { W / 2 - pw / 2, H / 2 - ph / 2, pw, ph };

    // Margins are 22 pixels at the sides and 18 above and below, so the smallest panel leaves 606
    // by 464 for the content.
    auto content = panel.withSizeKeepingCentre (juce::jmax (0, pw - 44), juce::jmax (0, ph - 36));
    // Each removal shrinks content, so the order decides the layout: button row, gap, title, gap,
    // and the text view gets what is left. From a height of 464 that is 464 - 38 - 8 - 32 - 4 =
    // 382.
    auto row = content.removeFromBottom (juce::jmin (content.getHeight(), 38));
    closeButton.setBounds (row.removeFromRight (juce::jmin (row.getWidth(), 92)).reduced (2));
    content.removeFromBottom (juce::jmin (content.getHeight(), 8));
    title.setBounds (content.removeFromTop (juce::jmin (content.getHeight(), 32)));
    content.removeFromTop (juce::jmin (content.getHeight(), 4));
    textView.setBounds (content);
}
}
