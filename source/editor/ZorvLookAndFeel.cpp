/*
 * Paints the editor's controls and backgrounds, with free functions for label styles, grids, wave
 * shapes and a cursor that other components can share. JUCE calls the ZorvLookAndFeel overrides
 * when a widget needs drawing or measuring. Tooltip text starting with wavePreviewMarker takes its
 * own route: getTooltipBounds gives it a fixed box, then drawTooltip reads its settings from the
 * text and plots one cycle through previewWaveValue. PerspectiveGridCache keeps the output of
 * drawPerspectiveGrid as an image until its inputs change. Several looks depend on a component ID
 * or button text, so changing those strings changes the drawing.
 */
#include "ZorvLookAndFeel.h"

namespace tessaran::editor
{
void styleLabel (juce::Label& label, float fontHeight, juce::Justification justification)
{
    label.setColour (juce::Label::textColourId, juce::Colour (0xFFE9E9ED));
    label.setFont (juce::Font (fontHeight, juce::Font::plain));
    label.setJustificationType (justification);
    // The label lets clicks through, so it does not block a control beneath it.
    label.setInterceptsMouseClicks (false, false);
}

void styleReadout (juce::Label& label)
{
    label.setColour (juce::Label::textColourId, juce::Colour (0xFFE9E9ED));
    label.setColour (juce::Label::textWhenEditingColourId, juce::Colour (0xFFE9E9ED));
    label.setColour (juce::Label::backgroundColourId, juce::Colour (0xFF17171B));
    label.setColour (juce::Label::outlineColourId, juce::Colour (0x8C7D7D86));
    label.setFont (juce::Font (11.5f, juce::Font::plain));
    label.setJustificationType (juce::Justification::centred);
    label.setEditable (true, true, false); // losing focus commits the edit
}

// Gives the height, from -1 to 1, of one wave shape at a phase from 0 to 1. The shape is clamped
// to 0 to 10, and 10 is handled by the default case. The phase is not wrapped here, so callers
// must do that first.
float previewWaveValue (int shape, float phase)
{
    static constexpr float steps[8] = { -0.72f, 0.48f, -0.18f, 0.86f, 0.16f, -0.90f, 0.58f, -0.34f };
    // Nine points bound eight segments, and the last equals the first so that the smooth curve
    // joins up when the cycle repeats.
    static constexpr float points[9] = { -0.68f, 0.42f, -0.10f, 0.78f, 0.12f, -0.80f, 0.52f, -0.28f, -0.68f };
    const float p = phase;
    const float twoPi = juce::MathConstants<float>::twoPi;
    switch (juce::jlimit (0, 10, shape))
    {
        case 0:  return std::sin (twoPi * p);
        // Starts at -1, crosses zero at a phase of 0.25, peaks at 1 in the middle and falls back
        // to -1.
        case 1:  return 1.0f - 4.0f * std::abs (p - 0.5f);
        case 2:  return 2.0f * p - 1.0f;
        case 3:  return p < 0.5f ? 1.0f : -1.0f;
        case 4:  return 1.0f - 2.0f * p;
        case 5:  return p < 0.25f ? 1.0f : -1.0f;
        // The negative half of the sine is cut to zero before scaling, so the second half of the
        // cycle rests at -1.
        case 6:  return 2.0f * juce::jmax (std::sin (twoPi * p), 0.0f) - 1.0f;
        case 7:  return 2.0f * std::abs (std::sin (twoPi * p)) - 1.0f;
        // The divisor is e to the power 4, minus 1, which makes the exponential rise run from
        // exactly -1 to about 1.
        case 8:  return 2.0f * (std::exp (4.0f * p) - 1.0f) / 53.59815f - 1.0f;
        // Without the clamp, a phase of 1 would read index 8, one past the end of the table.
        case 9:  return steps[juce::jlimit (0, 7, (int) (8.0f * p))];
        default:
        {
            // Eases between neighbouring points with half a cosine, so the curve is level at each
            // point. A phase of 0.3 gives k 2, t 0.4 and w about 0.345, which lies between -0.10
            // and 0.78 at about 0.20. A phase of 1 stays in segment 7 with t at 1 and so reaches
            // the last point.
            const int k = juce::jlimit (0, 7, (int) (8.0f * p));
            const float t = 8.0f * p - (float) k;
            const float w = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * t);
            return points[k] + (points[k + 1] - points[k]) * w;
        }
    }
}

// The alpha argument replaces whatever alpha the colour already has.
void drawFineGrid (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float alpha, float spacing)
{
    // A step of zero or less would never reach the far edge, and the loops below would not end.
    if (spacing <= 0.0f)
        return;
    // Restores the caller's clip region and colour on return.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (area.getSmallestIntegerContainer());
    g.setColour (colour.withAlpha ((juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 1.0f, alpha) * 255.0f)));
    // Only the drawn position is rounded, not the running one, so lines fall on whole units
    // without rounding errors adding up across the area.
    for (float x = area.getX(); x <= area.getRight(); x += spacing)
        g.fillRect (juce::Rectangle<float> ((float) juce::roundToInt (x), area.getY(), 1.0f, area.getHeight()));
    for (float y = area.getY(); y <= area.getBottom(); y += spacing)
        g.fillRect (juce::Rectangle<float> (area.getX(), (float) juce::roundToInt (y), area.getWidth(), 1.0f));
}

// Draws a floor receding to a horizon 8 % below the top of the area. nearFraction is the share of
// the opacity used at the horizon and on the centre line; from there it rises evenly to full
// opacity at the bottom and at the outermost lines. With opacity 0.4 and nearFraction 0.25, the
// horizon gets 0.1 and the middle row 0.25.
void drawPerspectiveGrid (juce::Graphics& g, juce::Rectangle<float> area, float opacity, float nearFraction)
{
    if (area.getWidth() < 4.0f || area.getHeight() < 4.0f)
        return;
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (area.getSmallestIntegerContainer());
    const juce::Colour base (0xFF7D7D86);
    const float cx = area.getCentreX();
    const float horizon = area.getY() + 0.08f * area.getHeight();
    const float depth = area.getBottom() - horizon;

    for (int i = 0; i <= 12; ++i)
    {
        const float f = (float) i / 12.0f;
        // Squaring f packs the rows together near the horizon. In an area 100 high starting at 0,
        // the horizon is at 8, row 6 of 12 falls at 31 and row 12 at 100.
        const float y = (float) juce::roundToInt (horizon + depth * f * f);
        g.setColour (base.withAlpha (juce::jlimit (0.0f, 1.0f, opacity * (nearFraction + (1.0f - nearFraction) * f))));
        g.fillRect (juce::Rectangle<float> (area.getX(), y, area.getWidth(), 1.0f));
    }
    for (int i = -10; i <= 10; ++i)
    {
        // The lines fan out from a narrow strip at the horizon. For a width of 200 the outermost
        // has s at 112, so it starts 6.16 from the centre and ends 12 beyond the side edge, where
        // the clip region cuts it off.
        const float s = (float) i * 0.56f * area.getWidth() / 10.0f;
        g.setColour (base.withAlpha (juce::jlimit (0.0f, 1.0f, opacity * (nearFraction + (1.0f - nearFraction) * (float) std::abs (i) / 10.0f))));
        g.drawLine (cx + 0.055f * s, horizon, cx + s, area.getBottom(), 1.0f);
    }
}

// Holds a single image, so calls that alternate between different sizes or opacities render it
// again each time.
void PerspectiveGridCache::draw (juce::Graphics& g, juce::Rectangle<float> area, float opacity, float nearFraction)
{
    // The same limit as in drawPerspectiveGrid, so no image is made for an area that would stay
    // blank.
    if (area.getWidth() < 4.0f || area.getHeight() < 4.0f)
        return;
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The comparison ignores the area's position, so moving the grid reuses the image. The scale
    // is part of the key because an image rendered for one display density would look blurred or
    // be needlessly large on another.
    if (! image.isValid() || area.withZeroOrigin() != cachedArea || opacity != cachedOpacity || nearFraction != cachedNear
        || scale != cachedScale)
    {
        cachedArea = area.withZeroOrigin();
        cachedOpacity = opacity;
        cachedNear = nearFraction;
        cachedScale = scale;
        // Sized in physical pixels: an area of 300 by 100 at scale 2 needs 600 by 200. The image
        // starts transparent, so what lies behind the grid shows between its lines.
        image = juce::Image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt (area.getWidth() * scale)),
                             juce::jmax (1, juce::roundToInt (area.getHeight() * scale)), true);
        juce::Graphics ig (image);
        // Lets drawPerspectiveGrid go on working in logical units while it fills the larger image.
        ig.addTransform (juce::AffineTransform::scale (scale));
        drawPerspectiveGrid (ig, cachedArea, opacity, nearFraction);
    }
    // Shrinks first and moves second, so the area's offset is not scaled as well.
    g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale).translated (area.getX(), area.getY()));
}

// These are defaults for the whole look; a colour set on a component itself takes precedence.
ZorvLookAndFeel::ZorvLookAndFeel() : LookAndFeel_V4 (getDarkColourScheme())
{
    setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xFFE9E9ED));
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0xFF242429));
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0xFF3B3B42));
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xFF202024));
    setColour (juce::ComboBox::textColourId, juce::Colour (0xFFE9E9ED));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0x8C7D7D86));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xFF202024));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xFFE9E9ED));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xB845C9FF));
    setColour (juce::TextButton::textColourOffId, juce::Colour (0xFFE9E9ED));
    setColour (juce::TextButton::textColourOnId, juce::Colour (0xFFFFFFFF));
    setColour (juce::ToggleButton::textColourId, juce::Colour (0xFFE9E9ED));
    setColour (juce::ToggleButton::tickColourId, juce::Colour (0xFF45C9FF));
    setColour (juce::ToggleButton::tickDisabledColourId, juce::Colour (0x732F7CFF));
}

void ZorvLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float pos,
                                        float startAngle, float endAngle, juce::Slider& slider)
{
    auto box = juce::Rectangle<int> (x, y, width, height).toFloat();
    box = box.withSizeKeepingCentre (juce::jmax (0.0f, box.getWidth() - 6.0f), juce::jmax (0.0f, box.getHeight() - 6.0f));
    const float r = juce::jmin (box.getWidth(), box.getHeight()) / 2.0f;
    const float cx = box.getCentreX(), cy = box.getCentreY();
    const juce::Rectangle<float> knob (cx - r, cy - r, 2.0f * r, 2.0f * r);
    // pos runs from 0 to 1, so 0.5 points halfway between the two end angles. The arc and the
    // pointer share this angle and therefore agree.
    const float angle = startAngle + pos * (endAngle - startAngle);
    const bool active = slider.isMouseOverOrDragging();

    if (active)
    {
        g.setColour (juce::Colour (0x1445C9FF));
        g.fillEllipse (knob.expanded (4.0f));
    }
    // This component ID only softens the idle face; under the mouse the knob looks like the
    // others.
    const bool master = slider.getComponentID() == "MasterKnob";
    g.setColour (juce::Colour (master && ! active ? 0xE63B3B42 : 0xFF3B3B42));
    g.fillEllipse (knob);
    g.setColour (juce::Colour (0xFF0D0D10));
    g.drawEllipse (knob, 1.5f);

    juce::Path arc;
    arc.addCentredArc (cx, cy, r - 3.0f, r - 3.0f, 0.0f, startAngle, angle, true);
    g.setColour (juce::Colour (0xFF45C9FF));
    g.strokePath (arc, juce::PathStrokeType (3.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    juce::Path pointer;
    // Built pointing straight up around the origin, then turned and moved to the knob's centre.
    // With r at 30 it spans from 23 to 5 above the centre.
    pointer.addRoundedRectangle (-1.2f, 7.0f - r, 2.4f, 0.6f * r, 1.2f);
    g.setColour (juce::Colour (0xFFE9E9ED));
    g.fillPath (pointer, juce::AffineTransform::rotation (angle).translated (cx, cy));
}

// The background colour JUCE passes in is ignored, so giving a button its own buttonColourId has
// no effect here. The toggle state picks the fill and outline instead.
void ZorvLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                            bool highlighted, bool down)
{
    const auto box = button.getLocalBounds().toFloat().reduced (1.0f);
    const bool on = button.getToggleState();
    auto colour = juce::Colour (on ? 0xBD45C9FF : 0xFF202024);
    if (highlighted)
        colour = colour.brighter (0.08f);
    // Applied after the hover change, so a button pressed under the mouse gets both.
    if (down)
        colour = colour.darker (0.12f);
    g.setColour (colour);
    g.fillRoundedRectangle (box, 5.0f);
    g.setColour (juce::Colour (on ? 0xFF45C9FF : 0x857D7D86));
    g.drawRoundedRectangle (box, 5.0f, 1.0f);
}

// A bar over a range that runs through zero (a matrix depth) fills from zero towards the value,
// so 0 % is an empty bar and -50 % reads as long as +50 %. Other sliders draw as the base does.
void ZorvLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                        float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const auto range = slider.getRange();
    // A range that merely touches zero, such as 0 to 1, also goes to the base class.
    if (! slider.isBar() || range.getStart() >= 0.0 || range.getEnd() <= 0.0)
    {
        LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }
    // Ordering the two ends keeps the width positive on either side of zero. On a 200 pixel bar
    // from -100 to 100, zero is at 100 and -50 at 50, so the fill runs from 50 to 100.
    const float zero = slider.getPositionOfValue (0.0);
    const float from = juce::jmin (zero, sliderPos), to = juce::jmax (zero, sliderPos);
    g.setColour (slider.findColour (juce::Slider::trackColourId));
    if (slider.isHorizontal())
        g.fillRect (juce::Rectangle<float> (from, (float) y + 0.5f, to - from, (float) height - 1.0f));
    else
        g.fillRect (juce::Rectangle<float> ((float) x + 0.5f, from, (float) width - 1.0f, to - from));
}

// The button area that JUCE passes is unused; the arrow is placed from the right edge, so text
// layout must leave about 15 pixels free there.
void ZorvLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const juce::Rectangle<float> area (1.0f, 1.0f, (float) width - 2.0f, (float) height - 2.0f);
    g.setColour (juce::Colour (0xFF202024));
    g.fillRoundedRectangle (area, 3.0f);
    // Passing true also counts focus held by a child of the box.
    const bool focused = box.hasKeyboardFocus (true);
    g.setColour (juce::Colour (focused ? 0xFF45C9FF : 0x8C7D7D86));
    g.drawRoundedRectangle (area, 3.0f, 1.0f);

    juce::Path arrow;
    const float w = (float) width, h = (float) height;
    arrow.addTriangle (w - 14.5f, h / 2.0f - 2.0f, w - 7.5f, h / 2.0f - 2.0f, w - 11.0f, h / 2.0f + 2.5f);
    g.setColour (juce::Colour (0xFF45C9FF));
    g.fillPath (arrow);
}

juce::Font ZorvLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    const auto id = box.getComponentID();
    // The larger font depends on these exact component IDs.
    return juce::Font (id == "FrequencyDisplayMode" || id == "LimiterMode" ? 15.0f : 11.5f, juce::Font::plain);
}

juce::Font ZorvLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    // The help mark gets a bigger share of the height than other captions: at a height of 30 it is
    // 17.4 against 10.2. Both stop growing at a button height of about 44.
    if (button.getButtonText() == "?")
        return juce::Font (juce::jmin (0.58f * (float) buttonHeight, 25.0f), juce::Font::bold);
    return juce::Font (juce::jmin (0.34f * (float) buttonHeight, 15.0f), juce::Font::plain);
}

juce::Font ZorvLookAndFeel::getPopupMenuFont() { return juce::Font (11.5f, juce::Font::plain); }

void ZorvLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardHeight,
                                                 int& idealWidth, int& idealHeight)
{
    // The base class must run first, as it fills in the sizes that are then limited.
    LookAndFeel_V4::getIdealPopupMenuItemSize (text, isSeparator, standardHeight, idealWidth, idealHeight);
    idealHeight = isSeparator ? 7 : juce::jlimit (18, 22, idealHeight);
    idealWidth = juce::jmin (idealWidth, 220);
}

juce::Rectangle<int> ZorvLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                        juce::Rectangle<int> parentArea)
{
    if (! tipText.startsWith (wavePreviewMarker))
        return LookAndFeel_V4::getTooltipBounds (tipText, screenPos, parentArea);
    // The lower bound wins where the area is too small for both.
    const int x = juce::jmax (parentArea.getX() + 4, juce::jmin (screenPos.x + 12, parentArea.getRight() - 264));
    // Near an edge the box slides back to stay 4 pixels inside. With a cursor at 600 and the area
    // ending at 720, y is 604 instead of 618, and the 112 high box ends at 716.
    const int y = juce::jmax (parentArea.getY() + 4, juce::jmin (screenPos.y + 18, parentArea.getBottom() - 116));
    return { x, y, 260, 112 };
}

void ZorvLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    if (! text.startsWith (wavePreviewMarker))
    {
        LookAndFeel_V4::drawTooltip (g, text, width, height);
        return;
    }

    // The text is split at each bar: the second field picks the accent, the third is the shape
    // number and the fourth the title. Absent fields fall back to the defaults, and a bar inside
    // the title would cut it short.
    juce::StringArray tokens;
    tokens.addTokens (text, "|", {});
    const auto accent = tokens.size() > 1 && tokens[1] == "AM" ? cobaltBlue : midiLearnAccent;
    const int shape = tokens.size() > 2 ? tokens[2].getIntValue() : 0;
    const auto title = tokens.size() > 3 ? tokens[3] : juce::String ("Waveform");

    const float W = (float) width - 2.0f, H = (float) height - 2.0f;
    const juce::Rectangle<float> box (1.0f, 1.0f, W, H);
    g.setColour (juce::Colour (0xFA111114));
    g.fillRoundedRectangle (box, 6.0f);
    g.setColour (accent.withAlpha ((juce::uint8) 0xe0));
    g.drawRoundedRectangle (box, 6.0f, 1.2f);

    // Each slice is limited to what is left, so a small tooltip cannot produce negative sizes. At
    // 260 by 112 the title takes 24 and the gap 3, which leaves a plot of 230 by 63.
    auto content = juce::Rectangle<float> (13.0f, 9.0f, juce::jmax (0.0f, W - 24.0f), juce::jmax (0.0f, H - 16.0f));
    const auto titleRow = content.removeFromTop (juce::jmin (24.0f, content.getHeight()));
    g.setColour (accent);
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    g.drawText (title, titleRow, juce::Justification::centredLeft, true);

    content.removeFromTop (juce::jmin (3.0f, content.getHeight()));
    const auto plot = content.reduced (2.0f);
    if (plot.getWidth() <= 0.0f)
        return;
    g.setColour (juce::Colour (0x387D7D86));
    g.fillRect (juce::Rectangle<float> (plot.getX(), (float) (int) plot.getCentreY(), plot.getWidth(), 1.0f));

    juce::Path wave;
    for (int i = 0; i < 96; ++i)
    {
        const float t = (float) i / 95.0f;
        // At the last point t is 1 and the phase wraps to 0, so the trace ends on its starting
        // value; a rising ramp shows its drop back to -1.
        const float phase = t - std::floor (t);
        const juce::Point<float> pt (plot.getX() + t * plot.getWidth(),
                                     plot.getCentreY() - previewWaveValue (shape, phase) * plot.getHeight() * 0.42f);
        if (i == 0)
            wave.startNewSubPath (pt);
        else
            wave.lineTo (pt);
    }
    g.setColour (accent);
    g.strokePath (wave, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
// Builds a four-headed arrow as an image on each call, so the result is best kept by whoever uses
// it.
juce::MouseCursor dragCursor()
{
    constexpr int size = 21;
    constexpr float c = size * 0.5f;
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    juce::Path arrows;
    const float arm = 8.0f, head = 3.5f;
    for (int k = 0; k < 4; ++k)
    {
        // One upward arrow is turned about the centre in quarter turns, which keeps all four arms
        // identical.
        juce::Path one;
        one.startNewSubPath (c, c);
        one.lineTo (c, c - arm);
        one.addTriangle (c - head, c - arm + head, c + head, c - arm + head, c, c - arm - 1.0f);
        one.applyTransform (juce::AffineTransform::rotation (k * juce::MathConstants<float>::halfPi, c, c));
        arrows.addPath (one);
    }
    // The wider black strokes go down first and the narrower white ones on top, leaving a dark rim
    // that keeps the cursor visible on light and dark backgrounds alike.
    g.setColour (juce::Colours::black);
    g.strokePath (arrows, juce::PathStrokeType (3.5f));
    g.fillPath (arrows);
    g.setColour (juce::Colours::white);
    g.strokePath (arrows, juce::PathStrokeType (1.5f));
    // Shrinking the white fill towards the centre leaves some of the black heads showing around
    // it.
    g.fillPath (arrows, juce::AffineTransform::scale (0.8f, 0.8f, c, c));
    // The hotspot is the middle pixel, 10 across and 10 down, where the arms meet.
    return juce::MouseCursor (image, size / 2, size / 2);
}
}
