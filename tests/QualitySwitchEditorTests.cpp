// The MAIN page's STANDARD / CLEAN switch: where it stands (over nothing the page draws), what a
// click does, undo, zoom and its help text.
#include "TestHelpers.h"

#include "editor/HelpTexts.h"
#include "editor/PluginEditor.h"

using Editor = TessaranAudioProcessorEditor;
using R = juce::Rectangle<int>;
using Quality = TessaranAudioProcessor::Quality;
using namespace testing_support;

namespace
{
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> at, juce::ModifierKeys mods)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto p = at.toFloat();
    return juce::MouseEvent (source, p, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), p,
                             juce::Time::getCurrentTime(), 1, false);
}

void click (tessaran::editor::QualitySwitch& s, bool clean, juce::ModifierKeys::Flags button = juce::ModifierKeys::leftButtonModifier)
{
    const auto e = mouseAt (s, s.segmentArea (clean).getCentre(), juce::ModifierKeys (button));
    s.mouseDown (e);
    s.mouseUp (e.withNewPosition (e.position));
}

// What a knob control draws, in the content's coordinates: its dial, its readout box and the
// width of its caption's text.
std::vector<R> drawnParts (tessaran::editor::KnobControl& knob)
{
    const auto origin = knob.getPosition();
    auto& caption = knob.getCaption();
    const int textWidth = caption.getFont().getStringWidth (caption.getText()) + 2;
    const auto captionBox = caption.getBounds().withSizeKeepingCentre (textWidth, caption.getHeight());
    return { knob.getKnob().getBounds() + origin, knob.getReadout().getBounds() + origin, captionBox + origin };
}
}

// Worked by hand: centred on the line between the master knobs (their area starts at x = 440 and
// is 320 wide at 1200 px, 352 from 724 at 1800), its top at the knobs' caption line (their 84 px
// dial with caption and readout, 123 px, centred in 126), 66 px wide and as high as caption and dial.
TEST (QualitySwitchEditor, StandsBetweenTheMasterKnobsOverNothingThePageDraws)
{
    struct Case { int w, h; R bounds; };
    const Case cases[] = { { 1200, 560, { 567, 412, 66, 101 } }, { 1200, 620, { 567, 472, 66, 101 } },
                           { 1800, 1100, { 867, 952, 66, 101 } }, { 1500, 800, { 717, 652, 66, 101 } } };
    for (const auto& c : cases)
    {
        TessaranAudioProcessor p;
        Editor editor (p);
        editor.setSize (c.w, c.h);
        auto& sw = editor.getQualitySwitch();
        EXPECT_TRUE (sw.isVisible());
        EXPECT_EQ (sw.getBounds(), c.bounds) << c.w << "x" << c.h;

        // Beside the dials and between the readouts and caption texts of both master knobs...
        for (auto* knob : { &editor.getMasterMixKnob(), &editor.getMasterOutputKnob() })
            for (const auto& part : drawnParts (*knob))
                EXPECT_FALSE (part.intersects (sw.getBounds())) << c.w << "x" << c.h << " " << part.toString();
        // ... its caption on their captions' line, its segments within their dials' height ...
        const auto dial = editor.getMasterMixKnob().getKnob().getBounds() + editor.getMasterMixKnob().getPosition();
        EXPECT_EQ (sw.getY(), editor.getMasterMixKnob().getCaption().getY() + editor.getMasterMixKnob().getY());
        EXPECT_GE (sw.segmentArea (false).getY() + sw.getY(), dial.getY());
        EXPECT_LE (sw.segmentArea (true).getBottom() + sw.getY(), dial.getBottom());
        // ... and clear of everything else on the page.
        for (auto* other : editor.getContent().getChildren())
            if (other != &sw && other->isVisible() && other != &editor.getMasterMixKnob() && other != &editor.getMasterOutputKnob())
                EXPECT_FALSE (other->getBounds().intersects (sw.getBounds())) << other->getName() << " " << typeid (*other).name();
    }
}

TEST (QualitySwitchEditor, OneClickSwitchesAsOneUndoStep)
{
    TessaranAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    Editor editor (p);
    editor.setSize (1200, 620);
    auto& sw = editor.getQualitySwitch();
    EXPECT_FALSE (sw.showsClean());

    click (sw, false); // the lit one: nothing
    click (sw, true, juce::ModifierKeys::rightButtonModifier); // the right button: nothing
    EXPECT_EQ (p.getQuality(), Quality::standard);
    EXPECT_FALSE (p.undoManager.canUndo());

    click (sw, true);
    EXPECT_EQ (p.getQuality(), Quality::clean);
    EXPECT_TRUE (sw.showsClean());
    EXPECT_EQ (p.undoManager.getUndoDescription(), "Quality");
    EXPECT_TRUE (editor.getUndoRedoButton().getTooltip().startsWith ("Undo: Quality"));

    editor.undoOrRedo (false);
    EXPECT_EQ (p.getQuality(), Quality::standard);
    EXPECT_TRUE (pumpUntil ([&] { return ! sw.showsClean(); })); // the next timer tick
    editor.undoOrRedo (true);
    EXPECT_TRUE (pumpUntil ([&] { return sw.showsClean(); }));

    click (sw, false);
    EXPECT_EQ (p.getQuality(), Quality::standard);

    // A state loaded from outside shows too.
    juce::MemoryBlock clean;
    p.setQuality (Quality::clean);
    p.getStateInformation (clean);
    p.setQuality (Quality::standard);
    EXPECT_TRUE (pumpUntil ([&] { return ! sw.showsClean(); }));
    p.setStateInformation (clean.getData(), (int) clean.getSize());
    EXPECT_TRUE (pumpUntil ([&] { return sw.showsClean(); }));

    // Hidden with the rest of the MAIN page.
    editor.showModulationPage();
    EXPECT_FALSE (sw.isVisible());
    editor.showMainPage();
    EXPECT_TRUE (sw.isVisible());
}

// The zoom scales the content it lives in: the same place in the editor's units, half as large
// again on the screen.
TEST (QualitySwitchEditor, ScalesWithTheZoom)
{
    TessaranAudioProcessor p;
    Editor editor (p);
    editor.setSize (1200, 620);
    const auto atHundred = editor.getQualitySwitch().getBounds();
    editor.setZoom (150);
    EXPECT_EQ (editor.getQualitySwitch().getBounds(), atHundred);
    const auto onEditor = editor.getLocalArea (&editor.getQualitySwitch(), editor.getQualitySwitch().getLocalBounds());
    EXPECT_NEAR (onEditor.getX(), atHundred.getX() * 1.5, 1.0);
    EXPECT_NEAR (onEditor.getY(), atHundred.getY() * 1.5, 1.0);
    EXPECT_NEAR (onEditor.getWidth(), atHundred.getWidth() * 1.5, 1.0);
    EXPECT_NEAR (onEditor.getHeight(), atHundred.getHeight() * 1.5, 1.0);
}

TEST (QualitySwitchEditor, HelpSaysWhatCleanDoesAndCosts)
{
    TessaranAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    Editor editor (p);
    auto& sw = editor.getQualitySwitch();
    EXPECT_EQ (sw.getTooltip(), ""); // help off: like every control, nothing

    editor.getHelpButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return editor.isDetailedHelpEnabled(); }));
    const auto tip = sw.getTooltip();
    EXPECT_TRUE (tip.startsWith (tessaran::editor::help::quality));
    for (const char* word : { "oversampled", "aliasing", "CPU", "latency", "Init" })
        EXPECT_TRUE (tip.contains (word)) << word;
    // The figure for this host's rate.
    const auto extra = juce::String (p.getCleanExtraLatency());
    EXPECT_TRUE (tip.contains ("Clean would add " + extra + " samples")) << tip;
    sw.mouseDown (mouseAt (sw, sw.segmentArea (true).getCentre(), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    EXPECT_TRUE (sw.getTooltip().contains ("Quality: Clean (" + extra + " samples")) << sw.getTooltip();
}
