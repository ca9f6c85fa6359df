#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tessaran::editor
{
// Accent of the amplitude-modulation stage.
inline const juce::Colour cobaltBlue { 0xFF2F7CFF };
// Accent of the ring stage and of MIDI-learn marks; the general accent of the editor.
inline const juce::Colour midiLearnAccent { 0xFF45C9FF };

inline constexpr const char* wavePreviewMarker = "TESSARAN_WAVE_PREVIEW|";

void styleLabel (juce::Label& label, float fontHeight, juce::Justification justification);
void styleReadout (juce::Label& label);
float previewWaveValue (int shape, float phase);
void drawFineGrid (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float alpha, float spacing);
void drawPerspectiveGrid (juce::Graphics& g, juce::Rectangle<float> area, float opacity, float nearFraction);

// The perspective grid drawn once into an image and reused while its size, pixel scale and look
// stay the same. Its nearly level antialiased lines are the costliest thing in a background
// repaint, and filling them under a clip made of several rectangles makes the framework's edge
// table copy between overlapping memory.
class PerspectiveGridCache
{
public:
    void draw (juce::Graphics& g, juce::Rectangle<float> area, float opacity, float nearFraction);

private:
    juce::Image image;
    juce::Rectangle<float> cachedArea;
    float cachedOpacity = -1.0f, cachedNear = -1.0f, cachedScale = 0.0f;
};
// The cursor over things that can be dragged: a four-way arrow drawn here rather than the
// framework's hand, whose built-in GIF decoder trips the undefined-behaviour sanitizer.
juce::MouseCursor dragCursor();

// The one look and feel of the editor: knobs, buttons, combo boxes, menus and the waveform tooltip.
class ZorvLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ZorvLookAndFeel();

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
};
}
