/*
 * Ties knobs, combo boxes and toggles to processor parameters and converts their values to and
 * from text. A typed entry is parsed, set on the knob inside a drag gesture and passed on by the
 * attachment; the readout is then rewritten from the knob, which also undoes text that could not
 * be parsed. KnobControl also looks through the modulation matrix for a row aimed at it and draws
 * the base and live values as a ring. That ring and the readout follow outside changes through
 * refreshText, which therefore has to be called repeatedly.
 */
#include "ParameterControls.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "ZorvLookAndFeel.h"
#include "processor/PluginProcessor.h"

namespace tessaran::editor
{
//==============================================================================
juce::String suffixForParam (const juce::String& id)
{
    // The tests below run in order and the first hit wins, ignoring case. An id with both "Depth"
    // and "Rate" in it gets " %", so moving a group can change the units of existing ids.
    auto has = [&] (std::initializer_list<const char*> words)
    {
        for (auto* w : words)
            if (id.containsIgnoreCase (w))
                return true;
        return false;
    };
    if (has ({ "frequency", "LowCut", "HighCut" }))
        return " Hz";
    if (has ({ "Feedback", "Damping", "Spread", "Width", "Mix", "Brightness", "Harmonicity", "Feel", "Smooth", "Range",
               "Depth", "Bias", "Shape", "Offset" }))
        return " %";
    if (has ({ "Fine" }))
        return " ct";
    if (has ({ "Drive", "Output" }))
        return " dB";
    if (has ({ "Decay", "Fade" }))
        return " s";
    if (has ({ "Rate" }))
        return " Hz";
    if (has ({ "Phase" }))
        return " deg";
    return {};
}

juce::String frequencyAsNote (double hz)
{
    // Written as a negation so that NaN is caught along with zero and negative values.
    if (! (hz > 0.0))
        return "--";
    static const char* const names[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // Semitones on the MIDI scale, where 440 Hz is 69. For 450 Hz m is about 69.39, so n = 69, the
    // octave is 5 - 1 = 4 and the result is "A4+39c".
    const double m = 12.0 * std::log2 (hz / 440.0) + 69.0;
    const auto n = (long long) std::round (m);
    // Floor, not integer division, keeps notes below 0 in the right octave: n = -1 gives octave
    // -2.
    const auto octave = (long long) std::floor ((double) n / 12.0) - 1;
    const auto cents = (long long) std::round ((m - (double) n) * 100.0);
    // The double modulo brings a negative n into 0 to 11. Negative cents print their own minus
    // sign, so just the plus is added.
    return juce::String (names[((n % 12) + 12) % 12]) + juce::String (octave) + (cents >= 0 ? "+" : "") + juce::String (cents) + "c";
}

juce::String formatReadout (double v, const juce::String& suffix, bool asNote)
{
    if (asNote)
        return frequencyAsNote (v);
    // Precision drops as the size grows: 5 shows as "5.00", 440 as "440.0" and 12345.678 as
    // "12345.7".
    const double magnitude = std::abs (v);
    if (magnitude < 10.0)
        return juce::String (v, 2) + suffix;
    if (magnitude < 1000.0)
        return juce::String (v, 1) + suffix;
    std::ostringstream out; // general notation, six significant digits
    out << v;
    return juce::String (out.str()) + suffix;
}

namespace
{
std::optional<double> readLeadingNumber (const juce::String& text)
{
    const auto utf8 = text.toStdString();
    const char* start = utf8.c_str();
    char* end = nullptr;
    // strtod stops at the first character that does not fit, so "440 Hz" reads as 440. An unmoved
    // end pointer means no number was found, and "inf" and "nan" are refused as not finite.
    const double value = std::strtod (start, &end);
    if (end == start || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

// Reads a letter, an optional sharp or flat, an optional octave and optional cents, in that order.
// The text must already be upper case and free of blanks, as parseEntry makes it.
std::optional<double> parseNote (const juce::String& s)
{
    // Semitones above C, because the octave number changes at C and not at A.
    static constexpr int semitones[7] = { 9, 11, 0, 2, 4, 5, 7 }; // A..G
    int pos = 0;
    const int length = s.length();
    // Reading past the end gives 0, which matches none of the tests, so the scan needs no bounds
    // checks of its own.
    auto at = [&] (int i) { return i < length ? s[i] : (juce::juce_wchar) 0; };

    const auto letter = at (pos++);
    if (letter < 'A' || letter > 'G')
        return std::nullopt;
    int note = semitones[letter - 'A'];
    // After the note letter a "B" means flat, so "BB3" is B flat. The result may leave 0 to 11, as
    // "CB4" does with -1; the sum below still lands on the right pitch.
    if (at (pos) == '#')
        ++note, ++pos;
    else if (at (pos) == 'B')
        --note, ++pos;

    // A missing octave counts as 0, so "A" alone becomes MIDI note 21, or 27.5 Hz.
    int octave = 0;
    bool negative = false;
    // A minus directly after the note belongs to the octave if a digit follows. After the octave
    // digits it starts the cents, as in "A4-20".
    if (at (pos) == '-' && juce::CharacterFunctions::isDigit (at (pos + 1)))
        negative = true, ++pos;
    while (juce::CharacterFunctions::isDigit (at (pos)))
        octave = octave * 10 + (int) (at (pos++) - '0');
    if (negative)
        octave = -octave;

    double cents = 0.0;
    if (at (pos) == '+' || at (pos) == '-')
    {
        const int numberStart = pos++;
        while (juce::CharacterFunctions::isDigit (at (pos)) || at (pos) == '.')
            ++pos;
        const auto number = s.substring (numberStart, pos);
        const auto parsed = readLeadingNumber (number);
        // A sign with nothing behind it refuses the whole entry.
        if (! parsed.has_value() || number.length() < 2)
            return std::nullopt;
        cents = *parsed;
        if (at (pos) == 'C')
            ++pos;
    }
    // Leftover characters refuse the entry, so "A4X" is not taken for A4.
    if (pos != length)
        return std::nullopt;

    // For "A4+39C" this is 9 + 12 * 5 = 69, and the 39 cents raise 440 Hz to about 450 Hz.
    const double midi = note + 12.0 * (octave + 1);
    const double hz = 440.0 * std::pow (2.0, (midi + cents / 100.0 - 69.0) / 12.0);
    // Extreme octaves can overflow to infinity or shrink to zero, and neither is a usable
    // frequency.
    if (! (hz > 0.0) || ! std::isfinite (hz))
        return std::nullopt;
    return hz;
}
}

std::optional<double> parseEntry (const juce::String& typed, bool isFrequency)
{
    auto text = typed.trim();
    if (! isFrequency)
        return text.isEmpty() ? std::nullopt : readLeadingNumber (text);

    // Makes "a 4 + 20 c" equal to "A4+20C" before the first character decides between note and
    // number.
    text = text.toUpperCase().removeCharacters (" \t\r\n");
    if (text.isEmpty())
        return std::nullopt;
    // An entry that starts with a note letter is not tried as a number if the note fails.
    if (text[0] >= 'A' && text[0] <= 'G')
        return parseNote (text);
    return readLeadingNumber (text);
}

//==============================================================================
bool RoundSlider::hitTest (int x, int y)
{
    // Limits the mouse to the round face, so clicks in the corners miss the knob. A size of 80 by
    // 80 gives a radius of 37.
    const float r = juce::jmax ((float) juce::jmin (getWidth(), getHeight()) / 2.0f - 3.0f, 1.0f);
    return juce::Point<float> ((float) x, (float) y).getDistanceFrom ({ getWidth() / 2.0f, getHeight() / 2.0f }) <= r;
}

void RoundSlider::mouseEnter (const juce::MouseEvent& e)
{
    Slider::mouseEnter (e);
    repaint();
}

void RoundSlider::mouseExit (const juce::MouseEvent& e)
{
    Slider::mouseExit (e);
    repaint();
}

//==============================================================================
namespace
{
void setUpKnob (RoundSlider& knob)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The number of pixels of dragging that covers the full range.
    knob.setMouseDragSensitivity (170);
    knob.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xFF45C9FF));
    knob.setColour (juce::Slider::thumbColourId, juce::Colour (0xFF45C9FF));
}

// Caption, knob and readout, centred vertically; shared by both knob controls.
void layOutKnob (juce::Component& owner, juce::Label& caption, juce::Slider& knob, juce::Label& readout)
{
    const int w = owner.getWidth(), h = owner.getHeight();
    // Leaves room for the caption, a gap of 2 and the readout, 39 pixels in all, with the diameter
    // kept from 20 to 118. A control 100 wide and 140 high gets d = 92 and top = 70 - 65 = 5, so
    // the readout ends at 136.
    int d = juce::jmin (h - 42, w - 8);
    if (d < 21)
        d = 20;
    d = juce::jmin (d, 118);
    const int top = h / 2 - (d + 39) / 2;
    caption.setBounds (0, top, w, 17);
    knob.setBounds (w / 2 - d / 2, top + 17, d, d);
    const int rw = juce::jmin (w - 8, 92);
    readout.setBounds (w / 2 - rw / 2, top + d + 19, rw, 20);
}

juce::String withLearnSentence (const juce::String& text, bool learnable)
{
    // Empty help text stays empty, so the learn sentence does not appear as a tooltip by itself.
    return text.isNotEmpty() && learnable ? text + midiLearnSentence : text;
}
}

KnobControl::KnobControl (TessaranAudioProcessor& p, const juce::String& id, const juce::String& caption,
                          const juce::String& unit, int destination, bool frequency)
    : processor (p), parameterID (id), suffix (unit), modDestinationIndex (destination), isFrequency (frequency)
{
    setUpKnob (knob);
    if (id == "masterMix" || id == "masterOutput")
        knob.setComponentID ("MasterKnob");

    styleLabel (nameLabel, 11.5f, juce::Justification::centred);
    nameLabel.setText (caption, juce::dontSendNotification);
    styleReadout (valueLabel);
    // This fires for edits by the user. The code's own label updates use dontSendNotification,
    // which keeps them from coming back here as entries.
    valueLabel.onTextChange = [this] { applyEntry(); };
    knob.textFromValueFunction = [this] (double v) { return formatReadout (v, suffix, isFrequency && showAsNote); };

    addAndMakeVisible (nameLabel);
    addAndMakeVisible (knob);
    addAndMakeVisible (valueLabel);

    // The attachment gives the knob the parameter's range and current value, so it must exist
    // before refreshText reads the knob.
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.parameters, id, knob);
    parameter = processor.parameters.getParameter (id);
    refreshText();
}

int KnobControl::findModulatingRow() const
{
    // A result of 0 or more also proves that the parameter exists and that the index fits
    // modulatedValues; paintOverChildren relies on both.
    if (parameter == nullptr || modDestinationIndex < 0 || modDestinationIndex > 21)
        return -1;
    for (int row = 0; row < TessaranAudioProcessor::numMatrixSlots; ++row)
    {
        const auto* enabled = processor.matrixEnabledRaw (row);
        const auto* destination = processor.matrixDestinationRaw (row);
        // The stored destination is one higher than the index here, so index 4 matches the value 5
        // and a stored 0 matches no knob. The first enabled row is enough, because the callers
        // test just whether there is one.
        if (enabled != nullptr && destination != nullptr && enabled->load() > 0.5f
            && (int) destination->load() == modDestinationIndex + 1)
            return row;
    }
    return -1;
}

void KnobControl::refreshText()
{
    // Rewriting the label now would disturb the user's typing. The modulation ring waits as well.
    if (valueLabel.isBeingEdited())
        return;
    const double value = knob.getValue();
    const bool asNote = isFrequency && showAsNote;
    // The label's own text is compared too, so a refused entry is replaced even though the knob's
    // value did not change.
    if (shownText.isEmpty() || value != shownValue || asNote != shownAsNote || valueLabel.getText() != shownText)
    {
        shownValue = value;
        shownAsNote = asNote;
        shownText = formatReadout (value, suffix, asNote);
        valueLabel.setText (shownText, juce::dontSendNotification);
    }

    if (parameter == nullptr || modDestinationIndex < 0 || modDestinationIndex > 21)
        return;
    if (findModulatingRow() >= 0)
    {
        const float base = parameter->getValue();
        float live = processor.modulatedValues[(size_t) modDestinationIndex].load();
        // A negative live value means there is none to show, so the ring falls back to the base
        // value.
        if (live < 0.0f)
            live = base;
        // Small changes are skipped to save repaints. The stored values move only with a repaint,
        // so slow drift adds up: steps of 0.0002 trigger one at 0.0006.
        if (! modIndicatorVisible || std::abs (base - modBaseValue) > 0.0005f || std::abs (live - modLiveValue) > 0.0005f)
        {
            modBaseValue = base;
            modLiveValue = live;
            modIndicatorVisible = true;
            repaint();
        }
    }
    else if (modIndicatorVisible)
    {
        // One last repaint removes the ring; after that the cleared flag stops further ones.
        modIndicatorVisible = false;
        modBaseValue = modLiveValue = 0.0f;
        repaint();
    }
}

void KnobControl::applyEntry()
{
    // A typed value is a gesture of its own, as a drag is: one undo step, not part of the last one.
    if (const auto value = parseEntry (valueLabel.getText(), isFrequency))
    {
        const juce::Slider::ScopedDragNotification gesture (knob);
        // Out-of-range entries are pulled to the nearest end of the knob's range instead of being
        // refused.
        knob.setValue (juce::jlimit (knob.getMinimum(), knob.getMaximum(), *value), juce::sendNotificationSync);
    }
    refreshText();
}

void KnobControl::setHelpText (const juce::String& text)
{
    // Whether the learn sentence is added is decided at this call, from the current state of
    // midiLearnEnabled.
    const auto tip = withLearnSentence (text, midiLearnEnabled);
    knob.setTooltip (tip);
    nameLabel.setTooltip (tip);
    valueLabel.setTooltip (tip);
}

void KnobControl::resized()
{
    layOutKnob (*this, nameLabel, knob, valueLabel);
}

void KnobControl::paintOverChildren (juce::Graphics& g)
{
    if (midiLearnEnabled && learnOverlay)
        learnOverlay (g, *this, knob.getBounds());

    // Asks the matrix again instead of trusting the flag from refreshText, so a repaint for
    // another reason also shows the current state.
    if (findModulatingRow() < 0)
        return;

    const float base = parameter->getValue();
    float live = processor.modulatedValues[(size_t) modDestinationIndex].load();
    if (live < 0.0f)
        live = base;

    const auto b = knob.getBounds().toFloat().expanded (2.5f);
    const float R = juce::jmin (b.getWidth(), b.getHeight()) / 2.0f;
    const float cx = b.getCentreX(), cy = b.getCentreY();

    g.setColour (juce::Colour (0x0E45C9FF));
    g.drawEllipse (b.expanded (4.5f), 5.5f);
    g.setColour (juce::Colour (0x2445C9FF));
    g.drawEllipse (b.expanded (2.0f), 3.0f);

    // Angles run clockwise from the top over 270 degrees: 0 sits at the lower left, 0.5 gives a
    // full turn and so points straight up, and 1 sits at the lower right.
    auto angleOf = [] (float u) { return juce::MathConstants<float>::pi * (1.25f + 1.5f * u); };
    const float a0 = angleOf (base), a1 = angleOf (live);
    juce::Path arc;
    // The smaller angle goes first, so the arc is also drawn properly when modulation pulls the
    // value below its base.
    arc.addCentredArc (cx, cy, R, R, 0.0f, juce::jmin (a0, a1), juce::jmax (a0, a1), true);
    const juce::PathStrokeType wide (7.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    const juce::PathStrokeType thin (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.setColour (juce::Colour (0x2E45C9FF));
    g.strokePath (arc, wide);
    g.setColour (juce::Colour (0xF545C9FF));
    g.strokePath (arc, thin);

    g.setColour (juce::Colour (0xF22F7CFF));
    // With angles measured from the top, sine gives x and minus cosine gives y. At 0.5 the dot
    // lies at (cx, cy - R).
    const juce::Point<float> dot (cx + R * std::sin (a1), cy - R * std::cos (a1));
    g.fillEllipse (juce::Rectangle<float> (5.5f, 5.5f).withCentre (dot));
}

//==============================================================================
ChoiceKnobControl::ChoiceKnobControl (TessaranAudioProcessor& p, const juce::String& id, const juce::String& caption,
                                      const juce::StringArray& names)
    : processor (p), parameterID (id), choices (names)
{
    setUpKnob (knob);
    knob.setRange (0.0, juce::jmax (0, choices.size() - 1), 1.0);
    styleLabel (nameLabel, 11.5f, juce::Justification::centred);
    nameLabel.setText (caption, juce::dontSendNotification);
    styleReadout (valueLabel);
    valueLabel.onTextChange = [this] { applyEntry(); };

    addAndMakeVisible (nameLabel);
    addAndMakeVisible (knob);
    addAndMakeVisible (valueLabel);

    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.parameters, id, knob);
    refreshReadout();
    refreshTooltip();
}

int ChoiceKnobControl::currentIndex() const
{
    // An empty list gives 0, and reading that entry from the StringArray yields an empty string,
    // so callers need no check.
    return juce::jlimit (0, juce::jmax (0, choices.size() - 1), (int) std::round (knob.getValue()));
}

void ChoiceKnobControl::refreshReadout()
{
    if (! valueLabel.isBeingEdited())
        valueLabel.setText (choices[currentIndex()], juce::dontSendNotification);
}

void ChoiceKnobControl::applyEntry()
{
    const auto text = valueLabel.getText().trim();
    int chosen = -1;
    // Names are tried first, ignoring case, and the first of equal names wins.
    for (int i = 0; i < choices.size() && chosen < 0; ++i)
        if (choices[i].equalsIgnoreCase (text))
            chosen = i;
    // Then the numbers are compared, so "0.50" finds a choice written "0.5" and a unit after the
    // number does not matter. The small tolerance absorbs rounding.
    if (chosen < 0)
        if (const auto number = parseEntry (text, false))
            for (int i = 0; i < choices.size() && chosen < 0; ++i)
                if (const auto own = parseEntry (choices[i].trim(), false); own.has_value() && std::abs (*own - *number) < 0.0001)
                    chosen = i;
    if (chosen >= 0)
    {
        const juce::Slider::ScopedDragNotification gesture (knob);
        // The knob's value is the position in the list, not the number the user typed.
        knob.setValue (chosen, juce::sendNotificationSync);
    }
    refreshReadout();
    // The preview tooltip contains the current choice, so it has to follow the new value.
    if (! valueLabel.isBeingEdited())
        refreshTooltip();
}

void ChoiceKnobControl::enableWaveformPreview (bool isAm)
{
    previewEnabled = true;
    previewIsAm = isAm;
    valueLabel.setFont (juce::Font (9.5f, juce::Font::plain));
    refreshTooltip();
}

void ChoiceKnobControl::refreshTooltip()
{
    // Help text takes precedence over the waveform preview. The preview is sent as tooltip text:
    // the marker, "AM" or "RING", the index and the name, parted by bars. With neither, the
    // tooltips are cleared.
    juce::String tip;
    if (helpText.isNotEmpty())
        tip = withLearnSentence (helpText, midiLearnEnabled);
    else if (previewEnabled)
        tip = juce::String (wavePreviewMarker) + (previewIsAm ? "AM" : "RING") + "|" + juce::String (currentIndex()) + "|"
              + choices[currentIndex()];
    knob.setTooltip (tip);
    nameLabel.setTooltip (tip);
    valueLabel.setTooltip (tip);
}

void ChoiceKnobControl::resized()
{
    layOutKnob (*this, nameLabel, knob, valueLabel);
}

void ChoiceKnobControl::paintOverChildren (juce::Graphics& g)
{
    if (midiLearnEnabled && learnOverlay)
        learnOverlay (g, *this, knob.getBounds());
}

//==============================================================================
OrderedChoiceAttachment::OrderedChoiceAttachment (juce::RangedAudioParameter& parameter, juce::ComboBox& box,
                                                  juce::UndoManager* undoManager)
    : comboBox (box)
{
    attachment = std::make_unique<juce::ParameterAttachment> (parameter, [this] (float value)
    {
        // Selecting the item calls comboBoxChanged at once. The flag stops that call from writing
        // the value back to the parameter as if the user had chosen it.
        ignoreCallbacks = true;
        // IDs are one above the parameter value, because a combo box uses ID 0 for no selection.
        comboBox.setSelectedId (juce::roundToInt (value) + 1, juce::sendNotificationSync);
        ignoreCallbacks = false;
    }, undoManager);
    comboBox.addListener (this);
    // Comes last, since it runs the callback above, which needs the combo box filled by then.
    attachment->sendInitialUpdate();
}

OrderedChoiceAttachment::~OrderedChoiceAttachment()
{
    // The combo box is held by reference, so it must outlive this object.
    comboBox.removeListener (this);
}

void OrderedChoiceAttachment::comboBoxChanged (juce::ComboBox*)
{
    if (ignoreCallbacks)
        return;
    // Works from the ID and not the position: with the order 2, 0, 1 the first line has ID 3 and
    // sets the value 2. An ID of 0 means nothing valid is selected and is not written.
    if (const int id = comboBox.getSelectedId(); id > 0)
        attachment->setValueAsCompleteGesture ((float) (id - 1));
}

ComboControl::ComboControl (TessaranAudioProcessor& p, const juce::String& id, const juce::String& caption,
                            const juce::StringArray& items, const juce::Array<int>& displayOrder)
{
    styleLabel (nameLabel, 10.5f, juce::Justification::centred);
    nameLabel.setText (caption, juce::dontSendNotification);
    comboBox.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (nameLabel);
    addAndMakeVisible (comboBox);

    if (displayOrder.isEmpty())
    {
        // The items go in before the attachment, which selects the current one as it is created.
        comboBox.addItemList (items, 1);
        plainAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (p.parameters, id, comboBox);
        return;
    }

    comboBox.clear (juce::dontSendNotification);
    // JUCE's own attachment maps by position and would set wrong values in a reordered list, so
    // each ID keeps the original index here. Indices out of range and empty names are left out.
    for (int index : displayOrder)
        if (index >= 0 && index < items.size() && items[index].isNotEmpty())
            comboBox.addItem (items[index], index + 1);
    if (auto* parameter = p.parameters.getParameter (id))
        orderedAttachment = std::make_unique<OrderedChoiceAttachment> (*parameter, comboBox, p.parameters.undoManager);
}

void ComboControl::setHelpText (const juce::String& text)
{
    comboBox.setTooltip (text);
    nameLabel.setTooltip (text);
}

void ComboControl::resized()
{
    const int w = getWidth(), h = getHeight();
    const int captionHeight = juce::jmin (h, 16);
    nameLabel.setBounds (0, 0, w, captionHeight);
    // The box is at least 40 wide and 20 high, and at most 25 high. A height of 48 leaves d = 32,
    // so the box is 25 high and starts at 16 + 16 - 12 = 20.
    const int boxWidth = w < 53 ? 40 : w - 12;
    const int d = h - captionHeight;
    const int boxHeight = d < 27 ? 20 : juce::jmin (d - 6, 25);
    comboBox.setBounds (w / 2 - boxWidth / 2, captionHeight + d / 2 - boxHeight / 2, boxWidth, boxHeight);
}

ToggleControl::ToggleControl (TessaranAudioProcessor& p, const juce::String& id, const juce::String& buttonText)
    : text (buttonText)
{
    button.setButtonText (text);
    addAndMakeVisible (button);
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (p.parameters, id, button);
}

void ToggleControl::resized()
{
    const int w = getWidth(), h = getHeight();
    const int length = text.length();
    // Width is estimated from the number of characters: 4 give 32 + 35 = 67, 8 give 99, and 9 or
    // more give 104. The next line then fits it to the control.
    int bw = length < 3 ? 58 : (length * 8 < 65 ? length * 8 + 35 : 104);
    bw = juce::jmin (bw, w - 8);
    // The height runs from 22 for small controls to 28 once the control is 38 or taller.
    const int bh = h < 32 ? 22 : juce::jmin (h, 38) - 10;
    button.setBounds (w / 2 - bw / 2, h / 2 - bh / 2, bw, bh);
}
}
