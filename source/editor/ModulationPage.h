#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ModulationWidgets.h"
#include "ParameterControls.h"
#include "Visualisers.h"

class TessaranAudioProcessor;

namespace tessaran::editor
{
// The MODULATION page: a header with the LFOs / WANDER / MATRIX buttons and the live source
// displays, over the four LFO panels, the four Wander panels or the 24 matrix rows. It lays
// itself out inside the bounds the editor gives it.
class ModulationPage : public juce::Component
{
public:
    struct LfoUi
    {
        std::unique_ptr<ModPanel> panel;
        std::unique_ptr<ComboControl> wave;
        std::unique_ptr<KnobControl> rate;
        std::unique_ptr<ToggleControl> sync;
        std::unique_ptr<ComboControl> division;
        std::unique_ptr<KnobControl> phase;
        std::unique_ptr<ToggleControl> unipolar, retrigger;
        std::unique_ptr<KnobControl> fade, offset;
    };

    struct WanderUi
    {
        std::unique_ptr<ModPanel> panel;
        std::unique_ptr<KnobControl> rate;
        std::unique_ptr<ToggleControl> sync;
        std::unique_ptr<ComboControl> division;
        std::unique_ptr<KnobControl> feel, smooth, range;
        std::unique_ptr<ToggleControl> unipolar, retrigger;
        std::unique_ptr<KnobControl> offset;
    };

    struct MatrixRow
    {
        std::unique_ptr<RightClickToggle> enable;
        std::unique_ptr<MatrixCombo> source, destination;
        std::unique_ptr<juce::Slider> depth;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> enableAttachment;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> sourceAttachment, destinationAttachment;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> depthAttachment;
    };

    explicit ModulationPage (TessaranAudioProcessor&);

    // After an action that replaced many values (randomise, swap, copy): the editor's full refresh.
    std::function<void()> onStateReplaced;
    // After the sub-page changed (its button or showSubPage): the editor repaints its background.
    std::function<void()> onSubPageChanged;

    void showSubPage (int page);
    int getSubPage() const noexcept { return modSubPage; }
    void updateContextVisibility();
    void updateSourceDisplays();
    // The timer's rewrite of the generators' knob readouts.
    void refreshReadouts();
    void resized() override;

    void swapGenerators (bool lfo, int receiving, int dropped);
    void copyGenerator (bool lfo, int from, int to);
    void assignMatrixSource (int row, int source);
    void clearMatrixRow (int row);

    juce::Component& getSubPage (int page) noexcept { return page == 0 ? lfoSubPage : page == 1 ? wanderSubPage : matrixSubPage; }
    DualActionTextButton& getTabButton (int page) noexcept { return page == 0 ? lfoTabButton : page == 1 ? wanderTabButton : matrixTabButton; }
    SourceWaveDisplay& getSourceDisplay (int k) noexcept { return sourceDisplays[(size_t) k]; }
    LfoUi& getLfoUi (int i) noexcept { return lfoUis[(size_t) i]; }
    WanderUi& getWanderUi (int i) noexcept { return wanderUis[(size_t) i]; }
    MatrixRow& getMatrixRow (int r) noexcept { return matrixRows[(size_t) r]; }

private:
    std::unique_ptr<ModPanel> makePanel (bool lfo, int index);
    void createPanels();
    void createMatrix();
    void setNormalised (const juce::String& id, float value);
    void stateReplaced() { if (onStateReplaced) onStateReplaced(); }

    TessaranAudioProcessor& processor;
    DualActionTextButton lfoTabButton { "LFOs" }, wanderTabButton { "WANDER" }, matrixTabButton { "MATRIX" };
    juce::Component lfoSubPage, wanderSubPage, matrixSubPage;
    std::array<SourceWaveDisplay, 8> sourceDisplays;
    std::array<LfoUi, 4> lfoUis;
    std::array<WanderUi, 4> wanderUis;
    std::array<MatrixRow, 24> matrixRows;
    int modSubPage = 0;
    std::array<std::atomic<float>*, 8> syncValues {}; // the LFOs' and then the Wanders' Sync
};
}
