/*
 * Checks how the editor's controls turn text and mouse input into parameter values, and values
 * back into text. The first tests call the formatting and parsing functions directly. The control
 * tests then build one control on a fresh processor, act on its label, box or knob with
 * synchronous notifications, and read the parameter back straight away. Each of those processors
 * is declared before its control, so it is destroyed after it. The last test covers preview
 * curves, tooltip placement and menu item sizes, which need no processor.
 */
#include "TestHelpers.h"

#include "editor/ParameterControls.h"
#include "editor/PluginEditor.h"

using namespace tessaran::editor;
using namespace testing_support;

TEST (ParameterControls, ReadoutFormats)
{
    struct Case { double value; const char* suffix; const char* expected; };
    // The number of decimals follows the magnitude before rounding: 9.999 is below 10, so it keeps
    // two decimals and reads 10.00, while 10.0 gets one. The sign plays no part, so -24.0 also
    // gets one. From 1000 up a whole number drops its decimals, but 1250.5 keeps its half.
    const Case cases[] = { { 9.999, " Hz", "10.00 Hz" }, { 2.5, " dB", "2.50 dB" }, { 10.0, " Hz", "10.0 Hz" },
                           { 440.0, " Hz", "440.0 Hz" }, { 999.94, "", "999.9" }, { 1000.0, " Hz", "1000 Hz" },
                           { 1250.5, " Hz", "1250.5 Hz" }, { 20000.0, " Hz", "20000 Hz" }, { -24.0, " dB", "-24.0 dB" } };
    for (const auto& c : cases)
        EXPECT_EQ (formatReadout (c.value, c.suffix, false), c.expected) << c.value;
}

TEST (ParameterControls, FrequencyEntriesAcceptNotesAndNumbers)
{
    struct Case { const char* text; double expected; }; // expected < 0: rejected
    // A note without an octave means octave 0, so "A" is 440 / 16 = 27.5 Hz, and "A-1" is an
    // octave lower at 13.75. Cents scale by 2^(c/1200): 440 x 2^(50/1200) = 452.893. An unfinished
    // or overlong cents part rejects the whole entry instead of falling back to the bare note.
    const Case cases[] = { { "A4", 440.0 }, { " a 4 ", 440.0 }, { "A", 27.5 }, { "Bb3", 233.0819 }, { "A4+50c", 452.8930 },
                           { "C4", 261.6256 }, { "G2", 97.9989 }, { "A-1", 13.75 }, { "1e3", 1000.0 }, { "440HZ", 440.0 },
                           { "A4+", -1.0 }, { "H2", -1.0 }, { "abc", -1.0 }, { "", -1.0 }, { "A4+12cx", -1.0 } };
    for (const auto& c : cases)
    {
        const auto parsed = parseEntry (c.text, true);
        // Valid results are positive, so the -1 fallback makes a wrongly rejected entry fail the
        // comparison.
        if (c.expected < 0.0)
            EXPECT_FALSE (parsed.has_value()) << c.text;
        else
            EXPECT_NEAR (parsed.value_or (-1.0), c.expected, 1.0e-3) << c.text;
    }
    EXPECT_NEAR (parseEntry ("50 %", false).value_or (-1.0), 50.0, 1.0e-9);
    EXPECT_FALSE (parseEntry ("abc", false).has_value());
    // Only finite numbers count as entries, even where a number parser would read "inf".
    EXPECT_FALSE (parseEntry ("inf", false).has_value());
}

TEST (ParameterControls, NotesAndSuffixes)
{
    EXPECT_EQ (frequencyAsNote (440.0), "A4+0c");
    // 0.1 Hz lies 145.24 semitones below A4, at MIDI note -76.24. The nearest note is -76, 24
    // cents above the pitch. Octaves must round downwards for negative notes to give G# in octave
    // -8; the second minus sign belongs to the cents.
    EXPECT_EQ (frequencyAsNote (0.1), "G#-8-24c");
    EXPECT_EQ (frequencyAsNote (0.0), "--");
    EXPECT_EQ (frequencyAsNote (554.0), "C#5-1c");
    EXPECT_EQ (suffixForParam ("ringFrequency"), " Hz");
    EXPECT_EQ (suffixForParam ("ringFine"), " ct");
    EXPECT_EQ (suffixForParam ("masterOutput"), " dB");
    EXPECT_EQ (suffixForParam ("lfo1Fade"), " s");
    EXPECT_EQ (suffixForParam ("lfo1Rate"), " Hz");
    EXPECT_EQ (suffixForParam ("amStereoPhase"), " deg");
    EXPECT_EQ (suffixForParam ("wander2Offset"), " %");
    EXPECT_EQ (suffixForParam ("effectOrder"), "");
}

TEST (ParameterControls, KnobEntryAndRightClick)
{
    TessaranAudioProcessor p;
    KnobControl knob (p, "ringFrequency", "CARRIER", " Hz", 0, true);
    knob.setBounds (0, 0, 90, 140);
    knob.getReadout().setText ("A3", juce::sendNotificationSync);
    EXPECT_NEAR (getPlain (p, "ringFrequency"), 220.0f, 0.01f);
    EXPECT_EQ (knob.getReadout().getText(), "220.0 Hz");
    // A rejected entry leaves the parameter alone and puts its current value back in the label.
    knob.getReadout().setText ("nonsense", juce::sendNotificationSync);
    EXPECT_EQ (knob.getReadout().getText(), "220.0 Hz");
    knob.showAsNote = true;
    // Setting the flag does not redraw the label by itself; the text changes on the refresh.
    knob.refreshText();
    EXPECT_EQ (knob.getReadout().getText(), "A3+0c");

    // A right-click with a callback never moves the knob, even with a drag after it.
    int rightClicks = 0;
    auto& slider = knob.getKnob();
    slider.onRightClick = [&] { ++rightClicks; };
    const double before = slider.getValue();
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto centre = slider.getLocalBounds().getCentre().toFloat();
    // Every event carries the centre as its mouse-down position, so the drag below reads as 60
    // pixels upwards, enough to turn a knob that took it as a normal drag.
    auto event = [&] (juce::Point<float> at, juce::ModifierKeys mods)
    {
        return juce::MouseEvent (source, at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &slider, &slider,
                                 juce::Time::getCurrentTime(), centre, juce::Time::getCurrentTime(), 1, false);
    };
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    slider.mouseDown (event (centre, right));
    slider.mouseDrag (event (centre.translated (0.0f, -60.0f), right));
    slider.mouseUp (event (centre.translated (0.0f, -60.0f), right));
    EXPECT_EQ (rightClicks, 1);
    EXPECT_EQ (slider.getValue(), before);
    EXPECT_FALSE (slider.hitTest (0, 0)); // corners fall through
}

TEST (ParameterControls, ModulationRingFollowsTheFirstRoute)
{
    TessaranAudioProcessor p;
    KnobControl knob (p, "ringMix", "MIX", " %", 9, false);
    knob.refreshText();
    EXPECT_FALSE (knob.isModulationRingVisible());
    p.setParameterPlain ("mod5Enabled", 1.0f);
    // Destination 0 is Off, so destination 10 is target index 9, the one given to the knob above.
    p.setParameterPlain ("mod5Destination", 10.0f);
    knob.refreshText();
    EXPECT_TRUE (knob.isModulationRingVisible());
    p.setParameterPlain ("mod5Enabled", 0.0f);
    knob.refreshText();
    EXPECT_FALSE (knob.isModulationRingVisible());
}

TEST (ParameterControls, OrderedComboStoresTheParameterIndex)
{
    TessaranAudioProcessor p;
    // Rows map to parameter indices: the first row shows index 14, "2 bars".
    const juce::Array<int> order { 14, 15, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13 };
    ComboControl combo (p, "lfo1Division", "DIVISION", TessaranAudioProcessor::lfoDivisionNames(), order);
    auto& box = combo.getComboBox();
    EXPECT_EQ (box.getItemText (0), "2 bars");
    // Item ids are the parameter index plus one, because a JUCE combo box reserves id 0 for no
    // selection. They do not depend on the row: "1/4" sits in row 6 but has id 5.
    EXPECT_EQ (box.getSelectedId(), 5); // "1/4", index 4
    for (int i = 0; i < box.getNumItems(); ++i)
        if (box.getItemText (i) == "1/64")
            box.setSelectedItemIndex (i, juce::sendNotificationSync);
    // "1/64" is in row 14, so storing the row instead of the index would give 14 here.
    EXPECT_EQ (getPlain (p, "lfo1Division"), 12.0f);
}

TEST (ParameterControls, ChoiceKnobEntryAndPreviewTooltip)
{
    TessaranAudioProcessor p;
    ChoiceKnobControl wave (p, "ringWave", "WAVE", TessaranAudioProcessor::carrierWaveNames());
    wave.enableWaveformPreview (false);
    EXPECT_EQ (wave.getKnob().getTooltip(), "TESSARAN_WAVE_PREVIEW|RING|0|Sine");
    // Typed names match without regard to case, and the label then shows the list's own spelling.
    wave.getReadout().setText ("square", juce::sendNotificationSync);
    EXPECT_EQ (getPlain (p, "ringWave"), 3.0f);
    EXPECT_EQ (wave.getReadout().getText(), "Square");
    EXPECT_EQ (wave.getKnob().getTooltip(), "TESSARAN_WAVE_PREVIEW|RING|3|Square");
    wave.helpText = "Wave: the ring carrier's shape.";
    wave.midiLearnEnabled = true;
    // Help text takes the place of the preview string. Both fields are plain members, so the
    // tooltip needs this call to pick them up.
    wave.refreshTooltip();
    EXPECT_EQ (wave.getKnob().getTooltip(), juce::String ("Wave: the ring carrier's shape.") + midiLearnSentence);
}

TEST (LookAndFeel, PreviewShapesAndTooltipBox)
{
    EXPECT_NEAR (previewWaveValue (0, 0.25f), 1.0f, 1.0e-6f);
    EXPECT_EQ (previewWaveValue (9, 0.0f), -0.72f);
    EXPECT_EQ (previewWaveValue (25, 0.0f), -0.68f); // beyond the list: smooth random
    // Indices below the list take its first shape, the sine, which peaks at a quarter cycle.
    EXPECT_NEAR (previewWaveValue (-3, 0.25f), 1.0f, 1.0e-6f);
    // Half of an eighth of a cycle falls midway between the neighbouring values -0.68 and 0.42,
    // giving -0.13.
    EXPECT_NEAR (previewWaveValue (10, 0.0625f), (-0.68f + 0.42f) / 2.0f, 1.0e-6f);

    ZorvLookAndFeel lf;
    const juce::Rectangle<int> parent (0, 0, 800, 600);
    EXPECT_EQ (lf.getTooltipBounds ("TESSARAN_WAVE_PREVIEW|AM|2|Saw Up", { 100, 100 }, parent), juce::Rectangle<int> (112, 118, 260, 112));
    // Near the corner the usual offset of 12 and 18 pixels would leave the parent, so the box is
    // pushed back to 4 pixels from its edges: 800 - 260 - 4 = 536 and 600 - 112 - 4 = 484.
    EXPECT_EQ (lf.getTooltipBounds ("TESSARAN_WAVE_PREVIEW|", { 790, 590 }, parent), juce::Rectangle<int> (536, 484, 260, 112));
    int w = 0, h = 0;
    lf.getIdealPopupMenuItemSize (juce::String::repeatedString ("long ", 80), false, 20, w, h);
    // Four hundred characters of text still stop at the width limit.
    EXPECT_EQ (w, 220);
    EXPECT_GE (h, 18);
    EXPECT_LE (h, 22);
    lf.getIdealPopupMenuItemSize ({}, true, 20, w, h);
    EXPECT_EQ (h, 7);
}
