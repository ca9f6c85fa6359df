#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "RightClickable.h"

class TessaranAudioProcessor;

// The widgets through which the editor edits parameters. Each binds itself to one parameter of
// the processor's tree with the framework's attachments.
namespace tessaran::editor
{
inline constexpr const char* midiLearnSentence
    = " Right-click: MIDI Learn (right-click again to cancel; right-click a mapped knob to unlearn).";

juce::String suffixForParam (const juce::String& parameterID);
juce::String frequencyAsNote (double hz);
// The readout text of a value: note name or number with the suffix.
juce::String formatReadout (double value, const juce::String& suffix, bool asNote);
// What a typed entry means; nullopt when it is rejected.
std::optional<double> parseEntry (const juce::String& text, bool isFrequency);

// Draws the MIDI-learn marks over a control; supplied by the editor's MIDI-learn interface.
using LearnOverlayPainter = std::function<void (juce::Graphics&, juce::Component& control, juce::Rectangle<int> knobBounds)>;

// A knob that answers only inside its circle; right-click is MIDI learn.
class RoundSlider : public RightClickable<juce::Slider>
{
public:
    bool hitTest (int x, int y) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
};

class RightClickLabel : public RightClickable<juce::Label>
{
};

class RightClickToggle : public RightClickable<juce::ToggleButton>
{
};

class KnobControl : public juce::Component
{
public:
    KnobControl (TessaranAudioProcessor& processor, const juce::String& parameterID, const juce::String& caption,
                 const juce::String& suffix, int modDestinationIndex, bool isFrequency);

    void refreshText();
    void setHelpText (const juce::String& text);
    void resized() override;
    void paintOverChildren (juce::Graphics&) override;

    bool midiLearnEnabled = false;
    bool showAsNote = false;
    LearnOverlayPainter learnOverlay;

    RoundSlider& getKnob() noexcept { return knob; }
    juce::Label& getReadout() noexcept { return valueLabel; }
    juce::Label& getCaption() noexcept { return nameLabel; }
    const juce::String& getParameterID() const noexcept { return parameterID; }
    bool isModulationRingVisible() const noexcept { return modIndicatorVisible; }

private:
    // The first enabled matrix row that targets this parameter, or -1.
    int findModulatingRow() const;
    void applyEntry();

    TessaranAudioProcessor& processor;
    juce::String parameterID, suffix;
    int modDestinationIndex;
    bool isFrequency;
    juce::RangedAudioParameter* parameter = nullptr;
    bool modIndicatorVisible = false;
    float modBaseValue = -1.0f, modLiveValue = -1.0f;
    // What the readout last showed, so that an idle tick does not format the same text again.
    double shownValue = 0.0;
    bool shownAsNote = false;
    juce::String shownText;
    RoundSlider knob;
    juce::Label nameLabel, valueLabel;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
};

class ChoiceKnobControl : public juce::Component
{
public:
    ChoiceKnobControl (TessaranAudioProcessor& processor, const juce::String& parameterID, const juce::String& caption,
                       const juce::StringArray& choices);

    void enableWaveformPreview (bool isAm);
    void refreshTooltip();
    void refreshReadout();
    int currentIndex() const;
    void resized() override;
    void paintOverChildren (juce::Graphics&) override;

    bool midiLearnEnabled = false;
    juce::String helpText;
    LearnOverlayPainter learnOverlay;

    RoundSlider& getKnob() noexcept { return knob; }
    juce::Label& getReadout() noexcept { return valueLabel; }
    const juce::String& getParameterID() const noexcept { return parameterID; }

private:
    void applyEntry();

    TessaranAudioProcessor& processor;
    juce::String parameterID;
    juce::StringArray choices;
    bool previewEnabled = false, previewIsAm = false;
    RoundSlider knob;
    juce::Label nameLabel, valueLabel;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
};

// Lists a choice parameter's entries in an order of its own; item IDs stay parameter index + 1.
class OrderedChoiceAttachment : private juce::ComboBox::Listener
{
public:
    OrderedChoiceAttachment (juce::RangedAudioParameter& parameter, juce::ComboBox& box, juce::UndoManager* undoManager);
    ~OrderedChoiceAttachment() override;

private:
    void comboBoxChanged (juce::ComboBox*) override;

    juce::ComboBox& comboBox;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    bool ignoreCallbacks = false;
};

class ComboControl : public juce::Component
{
public:
    ComboControl (TessaranAudioProcessor& processor, const juce::String& parameterID, const juce::String& caption,
                  const juce::StringArray& items, const juce::Array<int>& displayOrder = {});
    void resized() override;
    // The tooltip of the box and of its caption.
    void setHelpText (const juce::String& text);

    juce::ComboBox& getComboBox() noexcept { return comboBox; }
    juce::Label& getCaption() noexcept { return nameLabel; }

private:
    juce::Label nameLabel;
    juce::ComboBox comboBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> plainAttachment;
    std::unique_ptr<OrderedChoiceAttachment> orderedAttachment;
};

class ToggleControl : public juce::Component
{
public:
    ToggleControl (TessaranAudioProcessor& processor, const juce::String& parameterID, const juce::String& text);
    void resized() override;
    void setHelpText (const juce::String& help) { button.setTooltip (help); }
    juce::ToggleButton& getButton() noexcept { return button; }

private:
    juce::String text;
    RightClickToggle button; // no right-click action: a right-click never flips the switch
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;
};
}
