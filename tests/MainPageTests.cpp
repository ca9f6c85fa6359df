/*
 * Tests the editor's main page: where the cards, displays and knobs lie, how they follow the
 * effect order, and what mouse actions on the cards do to the processor. Mouse events are built by
 * hand and passed straight to the component, without a real pointer. Results are read back from
 * component bounds, parameter values and the undo description. Changes that the editor picks up on
 * its timer need the message loop to run first.
 */
#include "TestHelpers.h"

#include "editor/PluginEditor.h"

using Editor = TessaranAudioProcessorEditor;
using R = juce::Rectangle<int>;
using namespace testing_support;

namespace
{

juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods, juce::Point<float> downAt)
{
    // Both positions are in c's own coordinates. The last argument marks the event as dragged when
    // they differ, so a mouse-up at the press position counts as a click.
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    return juce::MouseEvent (source, at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), downAt,
                             juce::Time::getCurrentTime(), 1, at != downAt);
}
}

// Rectangles worked out by hand from the window size (integer arithmetic of the page layout).
TEST (MainPage, LayoutAtItsWorkedSizes)
{
    // The cards keep 12 px at the sides and 10 px between them: 12 + 583 + 10 = 605, and 605 + 583
    // = 1188, which is 1200 - 12. Card height is the window height less 256. The mix knob ends and
    // the output knob starts at half the width, as in 440 + 160 = 600.
    struct Case { int w, h; R leftCard, rightCard, leftDisplay, rightDisplay, mix, output; };
    const Case cases[] = {
        { 1200, 560, { 12, 86, 583, 304 }, { 605, 86, 583, 304 }, { 20, 406, 396, 134 }, { 784, 406, 396, 134 },
          { 440, 410, 160, 126 }, { 600, 410, 160, 126 } },
        { 1200, 620, { 12, 86, 583, 364 }, { 605, 86, 583, 364 }, { 20, 466, 396, 134 }, { 784, 466, 396, 134 },
          { 440, 470, 160, 126 }, { 600, 470, 160, 126 } },
        { 1800, 1100, { 12, 86, 883, 844 }, { 905, 86, 883, 844 }, { 20, 946, 680, 134 }, { 1100, 946, 680, 134 },
          { 724, 950, 176, 126 }, { 900, 950, 176, 126 } },
    };
    for (const auto& c : cases)
    {
        TessaranAudioProcessor p;
        Editor editor (p);
        // setSize lays the page out before it returns, so the bounds can be read at once.
        editor.setSize (c.w, c.h);
        EXPECT_EQ (editor.getRingCard().getBounds(), c.leftCard) << c.w << "x" << c.h;
        EXPECT_EQ (editor.getAmCard().getBounds(), c.rightCard) << c.w << "x" << c.h;
        EXPECT_EQ (editor.getRingDisplay().getBounds(), c.leftDisplay) << c.w << "x" << c.h;
        EXPECT_EQ (editor.getAmDisplay().getBounds(), c.rightDisplay) << c.w << "x" << c.h;
        EXPECT_EQ (editor.getMasterMixKnob().getBounds(), c.mix) << c.w << "x" << c.h;
        EXPECT_EQ (editor.getMasterOutputKnob().getBounds(), c.output) << c.w << "x" << c.h;
    }

    // Inside a 583 x 364 card: knob area 563 x 300 from (10, 54); row 1 in sixths, row 2 in fifths.
    TessaranAudioProcessor p;
    Editor editor (p);
    editor.setSize (1200, 620);
    EXPECT_EQ (editor.getStageKnob (0).getBounds(), R (10, 54, 93, 150));
    // A sixth of 563 is 93 in whole pixels, so knob 4 starts at 10 + 4 * 93 = 382.
    EXPECT_EQ (editor.getStageKnob (4).getBounds(), R (382, 54, 93, 150));
    EXPECT_EQ (editor.getStageKnob (5).getBounds(), R (10, 204, 112, 150));
    // A fifth of 563 is 112, and the last knob takes the remainder: it starts at 10 + 4 * 112 =
    // 458 and is 563 - 448 = 115 wide.
    EXPECT_EQ (editor.getStageKnob (9).getBounds(), R (458, 204, 115, 150));
}

TEST (MainPage, CardsAndDisplaysFollowTheEffectOrder)
{
    TessaranAudioProcessor p;
    // Set before the editor exists, so the first layout has to read the order from the parameter
    // rather than wait for a change.
    p.setParameterPlain ("effectOrder", 1.0f);
    Editor editor (p);
    editor.setSize (1200, 620);
    EXPECT_EQ (editor.getAmCard().getX(), 12);
    EXPECT_EQ (editor.getAmDisplay().getX(), 20);
    EXPECT_GT (editor.getRingCard().getX(), 500);

    p.requestOrderSwap();
    EXPECT_TRUE (pumpUntil ([&] { return editor.getRingCard().getX() == 12; })); // the next timer tick
    EXPECT_EQ (editor.getRingCard().getX(), 12);
    EXPECT_EQ (editor.getRingDisplay().getX(), 20);
}

TEST (MainPage, DraggingOneCardOntoTheOtherSwapsOnce)
{
    TessaranAudioProcessor p;
    Editor editor (p);
    editor.setSize (1200, 620);
    editor.addToDesktop (0);
    auto& ring = editor.getRingCard();
    auto& am = editor.getAmCard();

    const juce::Point<float> start (200.0f, 200.0f);
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    ring.mouseDown (mouseAt (ring, start, left, start));
    ring.mouseDrag (mouseAt (ring, start.translated (3.0f, 0.0f), left, start));
    EXPECT_FALSE (ring.isDragStarted()); // not past 5 px yet
    // (The framework only lets a real pointer carry the drag image, so the drop is delivered below.)
    ring.mouseDrag (mouseAt (ring, start.translated (30.0f, 0.0f), left, start));
    EXPECT_TRUE (ring.isDragStarted());
    EXPECT_EQ (ring.dragDescription(), "effectcard:ring");

    juce::DragAndDropTarget::SourceDetails details (juce::var ("effectcard:ring"), &ring, {});
    EXPECT_FALSE (ring.isInterestedInDragSource (details)); // never itself
    EXPECT_TRUE (am.isInterestedInDragSource (details));
    // The source component is the same ring card, so it is the description text that gets this one
    // refused.
    EXPECT_FALSE (am.isInterestedInDragSource ({ juce::var ("modsource:1"), &ring, {} }));
    am.itemDragEnter (details);
    EXPECT_TRUE (am.isDropHover());
    am.itemDropped (details);
    EXPECT_FALSE (am.isDropHover());
    // The drop moves the order from 0 to 1 and is recorded as a named undo step.
    EXPECT_EQ (getPlain (p, "effectOrder"), 1.0f);
    EXPECT_EQ (p.undoManager.getUndoDescription(), "Swap effect order");
    ring.mouseUp (mouseAt (ring, start, left, start));

    // A right-button or ctrl drag never starts one.
    TessaranAudioProcessor q;
    // A fresh processor and editor, so the swap above has no influence here.
    Editor other (q);
    other.setSize (1200, 620);
    auto& card = other.getAmCard();
    for (auto mods : { juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier),
                       juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier) })
    {
        card.mouseDown (mouseAt (card, { 200.0f, 200.0f }, mods, { 200.0f, 200.0f }));
        // 60 px is far past the 5 px threshold, so only the button or the modifier can be what
        // prevents the drag.
        card.mouseDrag (mouseAt (card, { 260.0f, 200.0f }, mods, { 200.0f, 200.0f }));
        EXPECT_FALSE (card.isDragStarted());
        card.mouseUp (mouseAt (card, { 260.0f, 200.0f }, mods, { 200.0f, 200.0f }));
    }
    editor.removeFromDesktop();
}

TEST (MainPage, HeaderRightClickInitsTheStageAsOneStep)
{
    TessaranAudioProcessor p;
    Editor editor (p);
    editor.setSize (1200, 620);
    // Both stages are moved off their defaults, so the test can tell that only the ring stage is
    // reset.
    p.setParameterPlain ("ringMix", 30.0f);
    p.setParameterPlain ("amMix", 30.0f);
    auto& ring = editor.getRingCard();
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);

    ring.mouseDown (mouseAt (ring, { 100.0f, 45.0f }, right, { 100.0f, 45.0f })); // below the header
    ring.mouseUp (mouseAt (ring, { 100.0f, 45.0f }, right, { 100.0f, 45.0f }));
    EXPECT_NEAR (getPlain (p, "ringMix"), 30.0f, 1.0e-4f);

    // Cleared first, so that finding it set afterwards proves the header click did it.
    p.dspResetPending = false;
    ring.mouseDown (mouseAt (ring, { 100.0f, 20.0f }, right, { 100.0f, 20.0f }));
    ring.mouseUp (mouseAt (ring, { 100.0f, 20.0f }, right, { 100.0f, 20.0f }));
    EXPECT_NEAR (getPlain (p, "ringMix"), 100.0f, 1.0e-4f);
    EXPECT_NEAR (getPlain (p, "amMix"), 30.0f, 1.0e-4f);
    EXPECT_EQ (p.undoManager.getUndoDescription(), "Init Ring Mod");
    EXPECT_TRUE (p.dspResetPending.load());
    ASSERT_TRUE (p.performUndo());
    EXPECT_NEAR (getPlain (p, "ringMix"), 30.0f, 1.0e-4f);
}

TEST (MainPage, NoteDisplayChangesOnlyTheFrequencyReadouts)
{
    TessaranAudioProcessor p;
    Editor editor (p);
    std::vector<juce::String> before;
    for (int row = 0; row < 20; ++row)
        before.push_back (editor.getStageKnob (row).getReadout().getText());
    // Item ids start at 1, so id 2 stands for parameter value 1, checked at the end. The
    // synchronous notification makes the change take effect before the readouts are read.
    editor.getFrequencyDisplayBox().setSelectedId (2, juce::sendNotificationSync);
    for (int row = 0; row < 20; ++row)
    {
        // 5 Hz lies 77.51 semitones below A4 (note 69), at -8.51. The nearest note is -9, D# in
        // octave -2, and the rest is 49 cents up.
        const auto text = editor.getStageKnob (row).getReadout().getText();
        if (row == 0)
            EXPECT_EQ (text, "A4+0c");
        else if (row == 10)
            EXPECT_EQ (text, "D#-2+49c"); // 5 Hz
        else
            EXPECT_EQ (text, before[(size_t) row]) << row;
    }
    EXPECT_EQ (getPlain (p, "frequencyDisplay"), 1.0f);
}
