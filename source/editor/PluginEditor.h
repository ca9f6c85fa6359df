#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include "AboutOverlay.h"
#include "EffectCard.h"
#include "IconButtons.h"
#include "ModulationPage.h"
#include "ModulationWidgets.h"
#include "ParameterControls.h"
#include "PresetBrowser.h"
#include "QualitySwitch.h"
#include "SettingsFile.h"
#include "Visualisers.h"
#include "ZorvLookAndFeel.h"

class TessaranAudioProcessor;

// The plug-in's window: top bar, MAIN and MODULATION pages, overlays, one 33 ms polling timer.
// Everything is laid out and drawn in the editor's own units (1200 x 620 by default) inside one
// content component; the zoom scales that component, and the editor itself takes the zoomed size,
// so every host sees an ordinary resize.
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
    using DualActionTextButton = tessaran::editor::DualActionTextButton;
    using PlainTextButton = tessaran::editor::PlainTextButton;
    using ModPanel = tessaran::editor::ModPanel;
    using MatrixCombo = tessaran::editor::MatrixCombo;
    using DiceButton = tessaran::editor::DiceButton;
    using SvgActionButton = tessaran::editor::SvgActionButton;
    using PresetBrowser = tessaran::editor::PresetBrowser;
    using AboutOverlay = tessaran::editor::AboutOverlay;
    using QualitySwitch = tessaran::editor::QualitySwitch;

    using ModulationPage = tessaran::editor::ModulationPage;
    using LfoUi = ModulationPage::LfoUi;
    using WanderUi = ModulationPage::WanderUi;
    using MatrixRow = ModulationPage::MatrixRow;

    static constexpr int defaultWidth = 1200, defaultHeight = 620;
    static constexpr int minWidth = 1200, minHeight = 560, maxWidth = 1800, maxHeight = 1100;

    explicit TessaranAudioProcessorEditor (TessaranAudioProcessor&);
    ~TessaranAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    // Lays the pages out again at the current size in the editor's own units.
    void layoutContent();

    void showMainPage();
    void showModulationPage();
    void showModSubPage (int page);
    void updateContextVisibility();
    void updateSourceDisplays();
    void refreshAfterStateOperation();
    void layoutMain();
    void applyHelpTooltips();

    // Zoom: the whole editor drawn larger or smaller, in the steps a browser offers; at 100 % it
    // is the editor as designed. Remembered with the window size; Ctrl + plus / minus / 0 and a
    // right-click on the background change it. A step whose smallest window would not fit the
    // screen is never taken. The host's own scale for dense screens works on top of it.
    static constexpr std::array<int, 8> zoomSteps { 75, 90, 100, 110, 125, 150, 175, 200 };
    void setZoom (int percent);
    int getZoom() const noexcept { return zoomPercent; }
    void stepZoom (int direction); // +1 or -1 step; 0 returns to 100 %
    // The step a remembered value stands for: the nearest step to a number between half the
    // smallest and twice the largest, 100 % for anything else (text, NaN, out of range).
    static int zoomFromSetting (const juce::var& value);
    // Whether the editor's smallest window at that zoom fits the screen area (in the screen's
    // units), given the scale the host already applies.
    static bool zoomFits (int percent, juce::Rectangle<int> screenArea, float hostScale);
    bool zoomFitsScreen (int percent) const;
    // The editor's own size made small enough that, zoomed, it fits the screen area (never below
    // the smallest size).
    static juce::Point<int> sizeFittingScreen (juce::Point<int> size, int percent, juce::Rectangle<int> screenArea, float hostScale);
    // The component every page and overlay lives in, in the editor's own units.
    juce::Component& getContent() noexcept { return content; }
    juce::Point<int> getUnzoomedSize() const noexcept { return unzoomedSize; }
    // What the next editor opens at: the user's last size and zoom, not those fitted to a screen.
    juce::Point<int> getRememberedSize() const noexcept { return rememberedSize; }
    int getRememberedZoom() const noexcept { return rememberedZoom; }
    // Once the editor's window is on the desktop with all it adds around the editor (title bar,
    // notice strip, frame): the zoom made as small as that window needs to fit the screen. The
    // remembered zoom stays.
    void fitZoomToScreen();
    bool keyPressed (const juce::KeyPress&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void parentHierarchyChanged() override;

    static juce::String frequencyAsNote (double hz) { return tessaran::editor::frequencyAsNote (hz); }
    static juce::String suffixForParam (const juce::String& id) { return tessaran::editor::suffixForParam (id); }
    static juce::PropertiesFile::Options settingsOptions();
    // Where earlier versions kept the settings file; taken over once when the editor opens.
    static juce::File legacySettingsFile();

    bool isModulationPageActive() const noexcept { return modulationPageActive; }
    int getModSubPage() const noexcept { return modulationPage.getSubPage(); }
    juce::TextButton& getOrderButton() noexcept { return orderButton; }
    juce::Rectangle<int> getLogoBounds() const { return logoLabel.getBounds(); }
    EffectCard& getRingCard() noexcept { return ringCard; }
    EffectCard& getAmCard() noexcept { return amCard; }
    EffectWaveDisplay& getRingDisplay() noexcept { return ringDisplay; }
    EffectWaveDisplay& getAmDisplay() noexcept { return amDisplay; }
    KnobControl& getStageKnob (int row) { return row < 10 ? *ringKnobs[(size_t) row] : *amKnobs[(size_t) row - 10]; }
    KnobControl& getMasterMixKnob() { return *masterMixKnob; }
    KnobControl& getMasterOutputKnob() { return *masterOutputKnob; }
    QualitySwitch& getQualitySwitch() { return *qualitySwitch; }
    juce::ComboBox& getFrequencyDisplayBox() noexcept { return frequencyDisplayBox; }
    juce::ComboBox& getLimiterModeBox() noexcept { return limiterModeBox; }
    juce::Component& getModulationPage() noexcept { return modulationPage; }
    juce::Component& getSubPage (int page) noexcept { return modulationPage.getSubPage (page); }
    DualActionTextButton& getTabButton (int page) noexcept { return modulationPage.getTabButton (page); }
    SourceWaveDisplay& getSourceDisplay (int k) noexcept { return modulationPage.getSourceDisplay (k); }
    LfoUi& getLfoUi (int i) noexcept { return modulationPage.getLfoUi (i); }
    WanderUi& getWanderUi (int i) noexcept { return modulationPage.getWanderUi (i); }
    MatrixRow& getMatrixRow (int r) noexcept { return modulationPage.getMatrixRow (r); }

    // Page actions (also reachable from the widgets' callbacks).
    void pageDice (bool alternate);
    void undoOrRedo (bool redo);
    void initialise();
    DiceButton& getDiceButton() noexcept { return *diceButton; }
    SvgActionButton& getUndoRedoButton() noexcept { return *undoRedoButton; }
    PresetBrowser& getPresetBrowser() noexcept { return presetBrowser; }
    void openPresetBrowser (bool forLoading);
    void openAbout();
    AboutOverlay& getAboutOverlay() noexcept { return aboutOverlay; }

    // MIDI learn from the knobs: right-click arms, cancels or unlearns; the timer completes.
    void setUpMidiLearn();
    void handleMidiLearnRequest (const juce::String& parameterID, juce::Component* source);
    void updateMidiLearnVisuals();
    void showMidiLearnNotice (const juce::String& text, juce::Component* source);
    static juce::String describeMidiController (int controller, int channel);
    static void drawMidiLearnOverlay (juce::Graphics&, juce::Rectangle<int> knobBounds, TessaranAudioProcessor&,
                                      const juce::String& parameterID);
    // The badge over a knob: "MIDI?" while it waits, "CC74" or "PB" when mapped, empty otherwise.
    static juce::String midiLearnBadgeText (TessaranAudioProcessor&, const juce::String& parameterID);
    juce::Label& getMidiLearnNotice() noexcept { return midiLearnNotice; }
    auto& getMidiLearnNoticeTimer() noexcept { return noticeHideTimer; }
    const juce::Array<juce::Component*>& getLearnableControls() const noexcept { return learnableControls; }
    juce::TextButton& getHelpButton() noexcept { return helpButton; }
    ChoiceKnobControl& getWaveKnob (bool am) noexcept { return am ? *amWaveKnob : *ringWaveKnob; }
    bool isDetailedHelpEnabled() const noexcept { return detailedHelpEnabled; }

private:
    void timerCallback() override;
    juce::Rectangle<int> restoredSize();
    int restoredZoom();
    int largestZoomFitting (int zoom) const;
    void applyZoom();
    juce::Rectangle<int> screenArea() const; // the free area of the screen the editor is on
    void placeContent();
    void showZoomMenu (juce::Point<int> screenPosition);
    void recordSize();
    void layoutTopBar();
    void paintContent (juce::Graphics&);
    void paintLogo (juce::Graphics&);
    void applyNoteDisplay();
    juce::String describeUndoSteps() const;
    void createMainPage();
    void setMainPageVisible (bool visible);

    juce::Label midiLearnNotice;
    juce::Array<juce::Component*> learnableControls;
    juce::Component::SafePointer<juce::Component> learnRequestSource;
    juce::String shownLearnParameterId;
    int seenMappingCounter = 0;
    // Hides the notice 3 s after it was last shown; a newer notice restarts it. The deadline is
    // kept on a clock of its own (a test may put in its own) and a callback that comes early waits
    // on for the rest.
    struct OneShotTimer : juce::Timer
    {
        std::function<void()> onTimeout;
        std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };
        double due = 0.0;
        void start (int ms)
        {
            due = clock() + ms;
            startTimer (ms);
        }
        void timerCallback() override
        {
            if (const double left = due - clock(); left > 0.0)
            {
                startTimer (juce::jmax (1, (int) std::ceil (left)));
                return;
            }
            stopTimer();
            if (onTimeout)
                onTimeout();
        }
    };
    OneShotTimer noticeHideTimer;

    TessaranAudioProcessor& processor;
    ZorvLookAndFeel lookAndFeel;

    // Holds everything the editor shows; scaled by the zoom. Its background is the editor's.
    struct Content : juce::Component, juce::SettableTooltipClient
    {
        explicit Content (TessaranAudioProcessorEditor& e) : editor (e) {}
        void paint (juce::Graphics& g) override { editor.paintContent (g); }
        void resized() override { editor.layoutContent(); }
        void mouseDown (const juce::MouseEvent& e) override { editor.mouseDown (e); }
        TessaranAudioProcessorEditor& editor;
    };
    Content content { *this };

    RightClickLabel logoLabel;
    PlainTextButton mainPageButton { "MAIN" }, modulationPageButton { "MODULATION" }, orderButton, helpButton { "?" };
    juce::ComboBox frequencyDisplayBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> frequencyDisplayAttachment;
    std::unique_ptr<DiceButton> diceButton;
    std::unique_ptr<SvgActionButton> undoRedoButton;
    PlainTextButton saveButton { "SAVE" };
    DualActionTextButton loadButton { "LOAD" };
    PlainTextButton initButton { "INIT" };
    juce::ComboBox limiterModeBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> limiterModeAttachment;

    EffectCard ringCard, amCard;
    std::vector<std::unique_ptr<KnobControl>> ringKnobs, amKnobs;
    std::unique_ptr<ChoiceKnobControl> ringWaveKnob, amWaveKnob;
    std::unique_ptr<KnobControl> masterMixKnob, masterOutputKnob;
    std::unique_ptr<QualitySwitch> qualitySwitch; // between the master knobs, above them
    EffectWaveDisplay ringDisplay, amDisplay;

    ModulationPage modulationPage;
    PresetBrowser presetBrowser;
    AboutOverlay aboutOverlay;

    juce::TooltipWindow tooltipWindow { this, 450 };
    std::unique_ptr<SettingsFile> settingsFile;
    juce::Image logoImage, scaledLogo;
    tessaran::editor::PerspectiveGridCache topBarGrid, pageGrid; // pageGrid: MAIN's bottom panel or the matrix panel

    bool modulationPageActive = false;
    bool detailedHelpEnabled = false;
    bool sizeRestored = false;
    int zoomPercent = 100;
    juce::Point<int> unzoomedSize { defaultWidth, defaultHeight }; // the size in the editor's own units
    juce::Point<int> rememberedSize { defaultWidth, defaultHeight };
    int rememberedZoom = 100;
    bool zooming = false; // while the zoom sets the editor's size, that size is not a new one
    // Ctrl + plus / minus / 0 reach the editor from anywhere in its window, focused or not.
    struct ZoomKeys : juce::KeyListener
    {
        explicit ZoomKeys (TessaranAudioProcessorEditor& e) : editor (e) {}
        bool keyPressed (const juce::KeyPress& key, juce::Component*) override { return editor.keyPressed (key); }
        TessaranAudioProcessorEditor& editor;
    };
    ZoomKeys zoomKeys { *this };
    juce::Component::SafePointer<juce::Component> zoomKeysOwner;
    // Names each step a control opens after the parameter it edits, when its gesture starts.
    struct UndoStepNamer : juce::AudioProcessorListener
    {
        explicit UndoStepNamer (TessaranAudioProcessorEditor& e) : editor (e) {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        TessaranAudioProcessorEditor& editor;
        juce::uint32 namedStepsSeen = 0; // the program's named steps as of the last tick
    };
    UndoStepNamer undoStepNamer { *this };
    int lastEffectOrder = -1;
    std::atomic<float>* effectOrderValue = nullptr; // looked up once, not by name every tick

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessaranAudioProcessorEditor)
};
