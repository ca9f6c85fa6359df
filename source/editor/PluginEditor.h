#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include "EffectCard.h"
#include "ParameterControls.h"
#include "Visualisers.h"
#include "ZorvLookAndFeel.h"

class TessaranAudioProcessor;

// The plug-in's window: top bar, MAIN and MODULATION pages, overlays, one 33 ms polling timer.
class TessaranAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     public juce::DragAndDropContainer,
                                     private juce::Timer
{
public:
    using ZorvLookAndFeel = tessaran::editor::ZorvLookAndFeel;
    using RoundSlider = tessaran::editor::RoundSlider;
    using KnobControl = tessaran::editor::KnobControl;
    using ChoiceKnobControl = tessaran::editor::ChoiceKnobControl;
    using ComboControl = tessaran::editor::ComboControl;
    using OrderedChoiceAttachment = tessaran::editor::OrderedChoiceAttachment;
    using ToggleControl = tessaran::editor::ToggleControl;
    using RightClickLabel = tessaran::editor::RightClickLabel;
    using RightClickToggle = tessaran::editor::RightClickToggle;
    using EffectCard = tessaran::editor::EffectCard;
    using SourceWaveDisplay = tessaran::editor::SourceWaveDisplay;
    using EffectWaveDisplay = tessaran::editor::EffectWaveDisplay;

    static constexpr int defaultWidth = 1200, defaultHeight = 620;
    static constexpr int minWidth = 1200, minHeight = 560, maxWidth = 1800, maxHeight = 1100;

    explicit TessaranAudioProcessorEditor (TessaranAudioProcessor&);
    ~TessaranAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void showMainPage();
    void showModulationPage();
    void showModSubPage (int page);
    void updateContextVisibility();
    void updateSourceDisplays();
    void refreshAfterStateOperation();
    void layoutMain();
    void applyHelpTooltips();

    static juce::String frequencyAsNote (double hz) { return tessaran::editor::frequencyAsNote (hz); }
    static juce::String suffixForParam (const juce::String& id) { return tessaran::editor::suffixForParam (id); }
    static juce::PropertiesFile::Options settingsOptions();

    bool isModulationPageActive() const noexcept { return modulationPageActive; }
    int getModSubPage() const noexcept { return modSubPage; }
    juce::TextButton& getOrderButton() noexcept { return orderButton; }
    juce::Rectangle<int> getLogoBounds() const { return logoLabel.getBounds(); }
    EffectCard& getRingCard() noexcept { return ringCard; }
    EffectCard& getAmCard() noexcept { return amCard; }
    EffectWaveDisplay& getRingDisplay() noexcept { return ringDisplay; }
    EffectWaveDisplay& getAmDisplay() noexcept { return amDisplay; }
    KnobControl& getStageKnob (int row) { return row < 10 ? *ringKnobs[(size_t) row] : *amKnobs[(size_t) row - 10]; }
    KnobControl& getMasterMixKnob() { return *masterMixKnob; }
    KnobControl& getMasterOutputKnob() { return *masterOutputKnob; }
    juce::ComboBox& getFrequencyDisplayBox() noexcept { return frequencyDisplayBox; }

private:
    void timerCallback() override;
    juce::Rectangle<int> restoredSize();
    void recordSize();
    void layoutTopBar();
    void paintLogo (juce::Graphics&);
    void applyNoteDisplay();
    void createMainPage();
    void setMainPageVisible (bool visible);

    juce::Label midiLearnNotice;

    TessaranAudioProcessor& processor;
    ZorvLookAndFeel lookAndFeel;

    RightClickLabel logoLabel;
    juce::TextButton mainPageButton { "MAIN" }, modulationPageButton { "MODULATION" }, orderButton, helpButton { "?" };
    juce::ComboBox frequencyDisplayBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> frequencyDisplayAttachment;
    juce::TextButton saveButton { "SAVE" }, loadButton { "LOAD" }, initButton { "INIT" };
    juce::ComboBox limiterModeBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> limiterModeAttachment;

    EffectCard ringCard, amCard;
    std::vector<std::unique_ptr<KnobControl>> ringKnobs, amKnobs;
    std::unique_ptr<ChoiceKnobControl> ringWaveKnob, amWaveKnob;
    std::unique_ptr<KnobControl> masterMixKnob, masterOutputKnob;
    EffectWaveDisplay ringDisplay, amDisplay;

    juce::Component modulationPage;

    juce::TooltipWindow tooltipWindow { this, 450 };
    std::unique_ptr<juce::PropertiesFile> settingsFile;
    juce::Image logoImage, scaledLogo;

    bool modulationPageActive = false;
    bool detailedHelpEnabled = false;
    bool sizeRestored = false;
    int modSubPage = 0;
    int lastEffectOrder = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessaranAudioProcessorEditor)
};
