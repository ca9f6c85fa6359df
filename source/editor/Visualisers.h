#pragma once

#include <array>

#include <juce_gui_basics/juce_gui_basics.h>

class TessaranAudioProcessor;

namespace tessaran::editor
{
// Strip chart of one modulation source (LFO 1-4, Wander 1-4); drag it onto a panel or a matrix row.
class SourceWaveDisplay : public juce::Component
{
public:
    static constexpr int historySize = 72;

    SourceWaveDisplay();
    // Called once per editor tick with the source's current value.
    void feed (int sourceIndex, const juce::String& name, float value);

    void paint (juce::Graphics&) override;
    void mouseDrag (const juce::MouseEvent&) override;

    int getSourceIndex() const noexcept { return sourceIndex; }
    const std::array<float, historySize>& getHistory() const noexcept { return history; }

private:
    std::array<float, historySize> history {};
    int sourceIndex = -1;
    juce::String name;
};

// Oscilloscope of one effect stage's output (the snapshots the audio thread publishes).
class EffectWaveDisplay : public juce::Component
{
public:
    EffectWaveDisplay (TessaranAudioProcessor* processor, bool isRing);
    void paint (juce::Graphics&) override;
    // Repaints when the stage published something new since the last picture.
    void refresh();

    // The stage's 128 snapshot values, oldest first.
    std::array<float, 128> copySamples() const;

private:
    TessaranAudioProcessor* processor;
    bool isRing;
    std::array<float, 128> shown; // NaN until the first paint, so the first refresh always paints
};
}
