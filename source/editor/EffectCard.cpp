/*
 * Paints one effect card and turns mouse gestures on it into a stage reset or an order swap. A
 * press decides between the two: a right-click in the header resets at once, while other presses
 * may grow into a drag. The drag carries dragDescription(), by which the card under the pointer
 * accepts its counterpart and refuses itself. The drop only requests the swap from the processor.
 */
#include "EffectCard.h"

#include "ZorvLookAndFeel.h"
#include "processor/PluginProcessor.h"

namespace tessaran::editor
{
EffectCard::EffectCard (TessaranAudioProcessor& p, const juce::String& cardTitle, bool ring)
    : processor (p), title (cardTitle), isRing (ring)
{
    setMouseCursor (dragCursor());
}

void EffectCard::paint (juce::Graphics& g)
{
    // One pixel is left free on each side so that the 1.2-pixel outline is not cut off at the
    // component's edge.
    const float W = (float) getWidth() - 2.0f, H = (float) getHeight() - 2.0f;
    const juce::Rectangle<float> card (1.0f, 1.0f, W, H);
    const auto accent = isRing ? midiLearnAccent : cobaltBlue;

    g.setColour (juce::Colour (0xFF242429));
    g.fillRoundedRectangle (card, 9.0f);
    drawFineGrid (g, { 3.0f, 3.0f, W - 4.0f, H - 4.0f }, juce::Colour (0xFF08080B), 0.52f, 31.0f);
    g.setColour (juce::Colour (0xFF505056));
    g.drawRoundedRectangle (card, 9.0f, 1.2f);

    const float hh = juce::jmin (H, 44.0f);
    g.setGradientFill (juce::ColourGradient (accent.withAlpha ((juce::uint8) 0x47), 0.0f, 1.0f,
                                             accent.withAlpha ((juce::uint8) 0), 0.0f, 1.0f + hh, false));
    g.fillRoundedRectangle (1.0f, 1.0f, W, hh, 8.0f);
    g.setColour (accent);
    g.setFont (juce::Font (21.0f, juce::Font::bold));
    g.drawText (title, juce::Rectangle<float> (1.0f, 1.0f, W, hh), juce::Justification::centred, true);
}

void EffectCard::paintOverChildren (juce::Graphics& g)
{
    if (! dropHover)
        return;
    const juce::Rectangle<float> r (1.5f, 1.5f, (float) getWidth() - 3.0f, (float) getHeight() - 3.0f);
    g.setColour (juce::Colour (0x1F45C9FF));
    g.fillRoundedRectangle (r, 9.0f);
    g.setColour (juce::Colour (0xFF45C9FF));
    g.drawRoundedRectangle (r, 9.0f, 2.5f);
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    // The label is inset 14 pixels from both sides of the highlight: 1.5 + 14 = 15.5, and the
    // width loses 28.
    g.drawText ("SWAP ORDER", juce::Rectangle<float> (15.5f, 1.5f, (float) getWidth() - 3.0f - 28.0f, juce::jmin ((float) getHeight() - 3.0f, 44.0f)),
                juce::Justification::centredRight, true);
}

void EffectCard::mouseDown (const juce::MouseEvent& e)
{
    dragStarted = false;
    // The header is painted from y = 1 to 45, so this limit matches what the user sees on a card
    // of normal height.
    headerRightClick = e.mods.isRightButtonDown() && e.position.y < 45.0f;
    if (! headerRightClick)
        return;
    if (isRing)
        processor.initRingStage();
    else
        processor.initAmplitudeStage();
}

void EffectCard::mouseDrag (const juce::MouseEvent& e)
{
    // mouseDrag() arrives again with each movement, so dragStarted keeps one gesture from starting
    // several drags.
    if (dragStarted || headerRightClick || e.mods.isRightButtonDown() || e.mods.isCtrlDown())
        return;
    if (e.getDistanceFromDragStart() <= 5)
        return;
    if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
    {
        dragStarted = true;
        container->startDragging (dragDescription(), this, juce::ScaledImage(), false);
    }
}

void EffectCard::mouseUp (const juce::MouseEvent&)
{
    headerRightClick = dragStarted = false;
}

bool EffectCard::isInterestedInDragSource (const SourceDetails& details)
{
    const auto description = details.description.toString();
    // The prefix turns away unrelated drags, and the comparison stops a card from being dropped on
    // itself.
    return description.startsWith ("effectcard:") && description != dragDescription();
}

void EffectCard::itemDragEnter (const SourceDetails&)
{
    dropHover = true;
    repaint();
}

void EffectCard::itemDragExit (const SourceDetails&)
{
    dropHover = false;
    repaint();
}

void EffectCard::itemDropped (const SourceDetails&)
{
    // JUCE may not call itemDragExit() after a drop, so the highlight has to be cleared here as
    // well.
    dropHover = false;
    repaint();
    processor.requestOrderSwap();
}
}
