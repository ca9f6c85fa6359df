#include "QualitySwitch.h"

#include "processor/PluginProcessor.h"

namespace tessaran::editor
{
QualitySwitch::QualitySwitch (TessaranAudioProcessor& p) : processor (p)
{
    setComponentID ("QualitySwitch");
    shownClean = processor.getQuality() == TessaranAudioProcessor::Quality::clean;
}

juce::Rectangle<int> QualitySwitch::captionArea() const { return { 0, 0, getWidth(), 17 }; }

juce::Rectangle<int> QualitySwitch::segmentArea (bool clean) const
{
    // Under the caption, the two segments (at most 22 px high, 4 px apart) centred in what is left,
    // which is the height of the knobs' dials beside them.
    const int room = juce::jmax (0, getHeight() - 17);
    const int h = juce::jlimit (0, 22, (room - 4) / 2);
    const int top = 17 + (room - (2 * h + 4)) / 2;
    return { 0, clean ? top + h + 4 : top, getWidth(), h };
}

int QualitySwitch::segmentAt (juce::Point<int> p) const
{
    if (segmentArea (false).contains (p))
        return 0;
    if (segmentArea (true).contains (p))
        return 1;
    return -1;
}

void QualitySwitch::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xFFE9E9ED));
    g.setFont (juce::Font (11.5f, juce::Font::plain));
    g.drawText ("QUALITY", captionArea(), juce::Justification::centred, false);

    // The look of the editor's text buttons: lit when on, a little brighter under the mouse.
    for (int s = 0; s < 2; ++s)
    {
        const bool on = (s == 1) == shownClean;
        const auto box = segmentArea (s == 1).toFloat().reduced (1.0f);
        auto fill = juce::Colour (on ? 0xBD45C9FF : 0xFF202024);
        if (hovered == s && ! on)
            fill = fill.brighter (0.08f);
        g.setColour (fill);
        g.fillRoundedRectangle (box, 5.0f);
        g.setColour (juce::Colour (on ? 0xFF45C9FF : 0x857D7D86));
        g.drawRoundedRectangle (box, 5.0f, 1.0f);
        g.setColour (juce::Colour (on ? 0xFFFFFFFF : 0xFFB9B9C2));
        g.setFont (juce::Font (10.5f, on ? juce::Font::bold : juce::Font::plain));
        g.drawText (s == 1 ? "CLEAN" : "STANDARD", box, juce::Justification::centred, false);
    }
}

void QualitySwitch::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown())
        return;
    const int s = segmentAt (e.getPosition());
    if (s < 0)
        return;
    processor.switchQuality (s == 1 ? TessaranAudioProcessor::Quality::clean : TessaranAudioProcessor::Quality::standard);
    refresh();
}

void QualitySwitch::mouseMove (const juce::MouseEvent& e)
{
    if (const int s = segmentAt (e.getPosition()); s != hovered)
    {
        hovered = s;
        repaint();
    }
}

void QualitySwitch::mouseExit (const juce::MouseEvent&)
{
    hovered = -1;
    repaint();
}

void QualitySwitch::refresh()
{
    const bool clean = processor.getQuality() == TessaranAudioProcessor::Quality::clean;
    if (clean != shownClean)
    {
        shownClean = clean;
        repaint();
    }
}

juce::String QualitySwitch::describeCost() const
{
    // The latency in time at the rate the host runs (48 kHz before it has said).
    const double rate = processor.getCurrentSampleRate() > 0.0 ? processor.getCurrentSampleRate() : 48000.0;
    const int extra = processor.getCleanExtraLatency();
    const auto ms = juce::String (1000.0 * extra / rate, 2);
    if (extra <= 0) // not prepared yet: no figure to give
        return shownClean ? "Quality: Clean." : "Quality: Standard.";
    if (shownClean)
        return "Quality: Clean (" + juce::String (extra) + " samples, " + ms + " ms more latency than Standard).";
    return "Quality: Standard. Clean would add " + juce::String (extra) + " samples (" + ms + " ms) of latency.";
}

juce::String QualitySwitch::getTooltip()
{
    // Like every other control, nothing while "?" is off.
    return helpText.isEmpty() ? juce::String() : helpText + "\n" + describeCost();
}
}
