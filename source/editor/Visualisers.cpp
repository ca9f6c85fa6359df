/*
 * Draws two kinds of live trace. SourceWaveDisplay is pushed one value at a time through feed and
 * keeps its own scrolling history, whereas EffectWaveDisplay pulls 128 samples from the
 * processor's atomics whenever refresh or paint runs. Both avoid needless painting: feed skips a
 * flat trace that stays flat, and refresh compares the current samples with those last drawn. A
 * source display can also start a drag, but only after feed has given it a source index.
 */
#include "Visualisers.h"

#include "ZorvLookAndFeel.h"
#include "processor/PluginProcessor.h"

namespace tessaran::editor
{
SourceWaveDisplay::SourceWaveDisplay()
{
    setMouseCursor (dragCursor());
}

void SourceWaveDisplay::feed (int index, const juce::String& newName, float value)
{
    // A different source or name clears the trace, so values of two sources never share one
    // picture.
    if (index != sourceIndex || newName != name)
    {
        sourceIndex = index;
        name = newName;
        history.fill (0.0f);
        repaint();
    }
    const float v = juce::jlimit (-1.0f, 1.0f, value);
    // A flat trace fed its own value scrolls into the same picture: nothing to repaint.
    const bool unchanged = std::all_of (history.begin(), history.end(), [v] (float h) { return h == v; });
    // Index 0 holds the oldest value and is drawn at the left. The first value drops out, the
    // other 71 move down by one, and the new one takes the last place.
    std::move (history.begin() + 1, history.end(), history.begin());
    history.back() = v;
    if (! unchanged && isShowing())
        repaint();
}

void SourceWaveDisplay::paint (juce::Graphics& g)
{
    const float W = (float) getWidth() - 2.0f, H = (float) getHeight() - 2.0f;
    const juce::Rectangle<float> box (1.0f, 1.0f, W, H);
    g.setColour (juce::Colour (0xFF111114));
    g.fillRoundedRectangle (box, 4.0f);
    drawFineGrid (g, box, juce::Colour (0xFF7D7D86), 0.095f, 14.0f);
    g.setColour (juce::Colour (0x737D7D86));
    g.drawRoundedRectangle (box, 4.0f, 1.0f);

    // The name gets up to 30 pixels at the left and the trace the rest. A 122 by 52 component has
    // W 120 and H 50, so px is 36, pw is 80, ph is 42 and yc is 26.
    const float inner = juce::jmax (W - 10.0f, 0.0f);
    const float ls = juce::jmin (inner, 30.0f);
    const float px = 6.0f + ls, pw = inner - ls, ph = juce::jmax (H - 8.0f, 0.0f);
    const float yc = 5.0f + ph / 2.0f;
    if (pw > 0.0f)
    {
        g.setColour (juce::Colour (0x387D7D86));
        g.fillRect (juce::Rectangle<float> (px, (float) juce::roundToInt (yc), pw, 1.0f));
    }
    juce::Path trace;
    for (int i = 0; i < historySize; ++i)
    {
        // The divisor is historySize minus one, so the last point lands on the right edge; change
        // both together. With ph at 42, a value of 1 rises 17.64 pixels above the centre line.
        const juce::Point<float> pt (px + (float) i * pw / 71.0f, yc - history[(size_t) i] * ph * 0.42f);
        if (i == 0)
            trace.startNewSubPath (pt);
        else
            trace.lineTo (pt);
    }
    g.setColour (juce::Colour (0xE045C9FF));
    g.strokePath (trace, juce::PathStrokeType (1.25f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    g.setColour (juce::Colour (0xADE9E9ED));
    g.setFont (juce::Font (9.5f, juce::Font::bold));
    g.drawText (name, juce::Rectangle<float> (1.0f, 1.0f, juce::jmin (W, 34.0f), H), juce::Justification::centred, true);
}

void SourceWaveDisplay::mouseDrag (const juce::MouseEvent& e)
{
    // A drag needs a source, a plain left button and more than 4 pixels of travel, so a slightly
    // shaky click starts nothing.
    if (sourceIndex < 0 || e.mods.isRightButtonDown() || e.mods.isCtrlDown() || e.getDistanceFromDragStart() <= 4)
        return;
    // mouseDrag keeps arriving during a drag, so a running one must not be started again. The
    // description counts from 1: source index 0 is sent as "modsource:1".
    if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
        if (! container->isDragAndDropActive())
            container->startDragging ("modsource:" + juce::String (sourceIndex + 1), this, juce::ScaledImage(), false);
}

EffectWaveDisplay::EffectWaveDisplay (TessaranAudioProcessor* p, bool ring) : processor (p), isRing (ring)
{
    shown.fill (std::numeric_limits<float>::quiet_NaN());
    // Mouse events pass through to whatever lies behind the display.
    setInterceptsMouseClicks (false, false);
}

std::array<float, 128> EffectWaveDisplay::copySamples() const
{
    std::array<float, 128> samples {};
    if (processor == nullptr)
        return samples;
    const auto& scope = isRing ? processor->ringScope : processor->amScope;
    // The write position is also where the oldest sample sits. With k at 100, samples 0 to 27 come
    // from slots 100 to 127 and sample 28 wraps to slot 0. The acquire load keeps the relaxed
    // reads below from moving ahead of it.
    const int k = (isRing ? processor->ringScopeWritePos : processor->amScopeWritePos).load (std::memory_order_acquire);
    for (size_t j = 0; j < samples.size(); ++j)
        samples[j] = scope[(size_t) ((k + (int) j) % 128)].load (std::memory_order_relaxed);
    return samples;
}

void EffectWaveDisplay::refresh()
{
    // While hidden, shown keeps the samples last painted, so a change is still noticed once the
    // display is visible again.
    if (! isShowing())
        return;
    if (copySamples() != shown)
        repaint();
}

void EffectWaveDisplay::paint (juce::Graphics& g)
{
    const auto samples = copySamples();
    // Records exactly what this paint draws, so that refresh compares against the picture on
    // screen.
    shown = samples;
    const float W = (float) getWidth() - 2.0f, H = juce::jmax ((float) getHeight() - 2.0f, 0.0f);
    const juce::Rectangle<float> box (1.0f, 1.0f, W, H);
    g.setColour (juce::Colour (0xF0111114));
    g.fillRoundedRectangle (box, 6.0f);
    drawFineGrid (g, box, juce::Colour (0xFF7D7D86), 0.09f, 18.0f);
    g.setColour (juce::Colour (0x807D7D86));
    g.drawRoundedRectangle (box, 6.0f, 1.0f);

    const float th = juce::jmin (H, 20.0f);
    g.setColour (juce::Colour (isRing ? 0xE645C9FF : 0xE62F7CFF));
    g.setFont (juce::Font (10.5f, juce::Font::bold));
    g.drawText (isRing ? "RING MODULATION STAGE" : "AMPLITUDE MODULATION STAGE", juce::Rectangle<float> (1.0f, 1.0f, W, th),
                juce::Justification::centred, true);

    // The plot sits below the title row. With H at 100, py is 25, ph is 72 and yc is 61; the lower
    // limits keep the sizes from going negative in a tiny component.
    const float py = th + 5.0f, pw = juce::jmax (W - 14.0f, 0.0f), ph = juce::jmax (H - th - 8.0f, 0.0f);
    const float yc = py + ph / 2.0f;
    if (pw > 0.0f)
    {
        g.setColour (juce::Colour (0x387D7D86));
        g.fillRect (juce::Rectangle<float> (8.0f, (float) (int) yc, pw, 1.0f));
    }
    juce::Path trace;
    for (int j = 0; j < 128; ++j)
    {
        // Samples are stored unclamped, so they are limited here to keep the trace inside the
        // plot. Dividing by 127 puts the last of the 128 points on the right edge.
        const juce::Point<float> pt (8.0f + (float) j * pw / 127.0f, yc - juce::jlimit (-1.0f, 1.0f, samples[(size_t) j]) * ph * 0.43f);
        if (j == 0)
            trace.startNewSubPath (pt);
        else
            trace.lineTo (pt);
    }
    g.setColour (juce::Colour (isRing ? 0xDB45C9FF : 0xDB2F7CFF));
    g.strokePath (trace, juce::PathStrokeType (1.35f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
}
