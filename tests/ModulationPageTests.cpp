/*
 * Checks the modulation page of the editor: its layout, which controls show, drag and drop between
 * panels, matrix row edits and the drawing of depth bars. Most tests build a processor and an
 * editor on it, act on a control directly, then read the processor's plain parameter values and
 * the name of the undo step. Accessors count from 0 while parameter names count from 1, so
 * getMatrixRow (4) edits mod5Source. Changes made on the processor side reach the controls later,
 * so those checks pump messages first.
 */
#include "TestHelpers.h"

#include "editor/PluginEditor.h"

using Editor = TessaranAudioProcessorEditor;
using P = TessaranAudioProcessor;
using R = juce::Rectangle<int>;
using namespace testing_support;

namespace
{

// There is no source component and the position is zero, so the description string is all a target
// has to judge the drag by.
juce::DragAndDropTarget::SourceDetails drag (const char* description) { return { juce::var (description), nullptr, {} }; }
}

// The worked example of the page at 1200 x 620, and the matrix row heights at other sizes.
TEST (ModulationPage, LayoutAtItsWorkedSizes)
{
    P p;
    Editor editor (p);
    editor.setSize (1200, 620);
    editor.showModulationPage();
    // The page keeps 12 px free at the left, right and bottom: 12 + 1176 = 1188 of 1200, and 86 +
    // 522 = 608 of 620.
    EXPECT_EQ (editor.getModulationPage().getBounds(), R (12, 86, 1176, 522));
    EXPECT_EQ (editor.getTabButton (0).getBounds(), R (6, 6, 86, 42));
    EXPECT_EQ (editor.getSourceDisplay (0).getBounds(), R (293, 5, 215, 44));
    EXPECT_EQ (editor.getSourceDisplay (3).getWidth(), 215);
    EXPECT_EQ (editor.getSubPage (0).getBounds(), R (0, 59, 1176, 463));
    // Four panels in a two by two grid with 7 px gaps: the second column starts at 581 + 7 = 588
    // and the second row at 225 + 7 = 232.
    EXPECT_EQ (editor.getLfoUi (0).panel->getBounds(), R (0, 0, 581, 225));
    EXPECT_EQ (editor.getLfoUi (3).panel->getBounds(), R (588, 232, 581, 225));

    // The matrix sub-page shows eight displays where the LFO page shows four, so each gets about
    // half of the 215 px.
    editor.showModSubPage (2);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (editor.getSourceDisplay (k).getWidth(), 107) << k;
    EXPECT_EQ (editor.getMatrixRow (0).enable->getBounds(), R (4, 4, 54, 34));
    EXPECT_EQ (editor.getMatrixRow (1).enable->getY(), 4 + 37);
    // Row 12 opens the second column, so a column holds twelve rows.
    EXPECT_EQ (editor.getMatrixRow (12).enable->getX(), 578 + 12 + 4);
    // The three controls follow each other with 4 px gaps: 60 + 114 + 4 = 178, then 178 + 172 + 4
    // = 354.
    EXPECT_EQ (editor.getMatrixRow (0).source->getBounds(), R (60, 8, 114, 26));
    EXPECT_EQ (editor.getMatrixRow (0).destination->getBounds(), R (178, 8, 172, 26));
    EXPECT_EQ (editor.getMatrixRow (0).depth->getBounds(), R (354, 7, 226, 28));

    // Going from 620 to 560 takes 60 px, 5 from each of twelve rows, so 37 becomes 32. The same
    // sharing at 1100 would add 40 and give 77, but 48 is expected, so row height has an upper
    // limit.
    for (const auto& [w, h, rowHeight] : { std::tuple<int, int, int> { 1800, 1100, 48 }, { 1200, 560, 32 } })
    {
        editor.setSize (w, h);
        EXPECT_EQ (editor.getMatrixRow (1).enable->getY() - editor.getMatrixRow (0).enable->getY(), rowHeight) << w << "x" << h;
    }
}

TEST (ModulationPage, SyncChoosesBetweenRateAndDivision)
{
    P p;
    Editor editor (p);
    editor.showModulationPage();
    auto& lfo = editor.getLfoUi (0);
    // On a new processor lfo1 starts synced and wander3 starts free, so the test switches each one
    // the opposite way.
    EXPECT_TRUE (lfo.division->isVisible());
    EXPECT_FALSE (lfo.rate->isVisible());
    p.setParameterPlain ("lfo1Sync", 0.0f);
    EXPECT_TRUE (pumpUntil ([&] { return lfo.rate->isVisible(); }));
    // Read without further pumping, so both controls have to switch in the same update. Otherwise
    // they could overlap or both be missing for a moment.
    EXPECT_FALSE (lfo.division->isVisible());
    EXPECT_TRUE (lfo.rate->isVisible());

    auto& wander = editor.getWanderUi (2);
    EXPECT_TRUE (wander.rate->isVisible());
    p.setParameterPlain ("wander3Sync", 1.0f);
    EXPECT_TRUE (pumpUntil ([&] { return wander.division->isVisible(); }));
    EXPECT_FALSE (wander.rate->isVisible());

    // The DIVISION list runs from 1/64 to 4 bars, storing the parameter's own index.
    auto& box = lfo.division->getComboBox();
    EXPECT_EQ (box.getItemText (0), "1/64");
    EXPECT_EQ (box.getItemText (box.getNumItems() - 1), "4 bars");
}

TEST (ModulationPage, PanelDropsSwapAndCopyAsOneStepEach)
{
    P p;
    Editor editor (p);
    // These three values differ from the defaults on one side each, so a swap shows in both
    // directions.
    p.setParameterPlain ("lfo3Wave", 5.0f);
    p.setParameterPlain ("lfo3Phase", 90.0f);
    p.setParameterPlain ("lfo1Offset", -40.0f);
    auto& panel1 = *editor.getLfoUi (0).panel;

    // The two kinds of string number differently: "lfo:0" is LFO 1, but "modsource:1" is also LFO
    // 1, because it carries the matrix source value, where 0 is Off. Wanders follow the four LFOs
    // there, so modsource:7 is the third wander, index 7 - 5 = 2.
    EXPECT_FALSE (panel1.isInterestedInDragSource (drag ("lfo:0")));        // itself
    EXPECT_FALSE (panel1.isInterestedInDragSource (drag ("modsource:1")));  // its own display
    EXPECT_FALSE (panel1.isInterestedInDragSource (drag ("wander:2")));     // the other kind
    EXPECT_FALSE (panel1.isInterestedInDragSource (drag ("modsource:6")));
    EXPECT_TRUE (panel1.isInterestedInDragSource (drag ("lfo:2")));
    EXPECT_TRUE (panel1.isInterestedInDragSource (drag ("modsource:2")));
    EXPECT_EQ (editor.getWanderUi (0).panel->displayIndexFrom ("modsource:7"), 2);

    // Dragging a panel means swap and dragging a source display means copy. The mode is read
    // between enter and drop, the order in which a real drag calls them.
    panel1.itemDragEnter (drag ("lfo:2"));
    EXPECT_FALSE (panel1.isDropCopy());
    panel1.itemDropped (drag ("lfo:2"));
    EXPECT_EQ (p.undoManager.getUndoDescription(), "Swap LFO 1 / 3");
    EXPECT_EQ (getPlain (p, "lfo1Wave"), 5.0f);
    EXPECT_NEAR (getPlain (p, "lfo1Phase"), 90.0f, 1.0e-4f);
    EXPECT_NEAR (getPlain (p, "lfo3Offset"), -40.0f, 1.0e-4f);
    EXPECT_EQ (getPlain (p, "lfo3Wave"), 0.0f);
    // One undo has to bring back both LFOs, so the swap's writes share a transaction.
    ASSERT_TRUE (p.performUndo());
    EXPECT_EQ (getPlain (p, "lfo1Wave"), 0.0f);
    EXPECT_EQ (getPlain (p, "lfo3Wave"), 5.0f);

    p.setParameterPlain ("lfo2Rate", 3.0f);
    p.setParameterPlain ("lfo2Sync", 0.0f);
    auto& panel4 = *editor.getLfoUi (3).panel;
    panel4.itemDragEnter (drag ("modsource:2"));
    EXPECT_TRUE (panel4.isDropCopy());
    panel4.itemDropped (drag ("modsource:2"));
    EXPECT_EQ (p.undoManager.getUndoDescription(), "Copy LFO 2 to LFO 4");
    EXPECT_NEAR (getPlain (p, "lfo4Rate"), 3.0f, 1.0e-3f);
    EXPECT_EQ (getPlain (p, "lfo4Sync"), 0.0f);
    // The source keeps its own rate. A swap would have handed it LFO 4's.
    EXPECT_NEAR (getPlain (p, "lfo2Rate"), 3.0f, 1.0e-3f);
}

TEST (ModulationPage, MatrixRowEdits)
{
    P p;
    Editor editor (p);

    // A source display dropped on row 5's source selector assigns and enables.
    auto& row5 = editor.getMatrixRow (4);
    // Of a row's two selectors, just the source one accepts a display, since a display has no
    // meaning as a destination.
    EXPECT_TRUE (row5.source->isInterestedInDragSource (drag ("modsource:7")));
    EXPECT_FALSE (row5.destination->isInterestedInDragSource (drag ("modsource:7")));
    row5.source->itemDropped (drag ("modsource:7"));
    EXPECT_EQ (getPlain (p, "mod5Source"), 7.0f);
    EXPECT_EQ (getPlain (p, "mod5Enabled"), 1.0f);
    EXPECT_EQ (getPlain (p, "mod5Destination"), 0.0f);
    EXPECT_EQ (p.undoManager.getUndoDescription(), "Assign matrix source");

    // Choosing a source from the menu enables the row; choosing "Off" leaves it on; Escape does nothing.
    auto& row2 = editor.getMatrixRow (1);
    // Menu results are the stored index plus one, because JUCE menus return 0 when dismissed: 2
    // stores source 1, 11 stores destination 10 and 1 stores 0.
    row2.source->applyMenuResult (2); // "LFO 1"
    EXPECT_EQ (getPlain (p, "mod2Source"), 1.0f);
    EXPECT_EQ (getPlain (p, "mod2Enabled"), 1.0f);
    EXPECT_EQ (p.undoManager.getUndoDescription(), "Matrix source");
    ASSERT_TRUE (p.performUndo()); // the choice and the enable are one step
    EXPECT_EQ (getPlain (p, "mod2Source"), 0.0f);
    EXPECT_EQ (getPlain (p, "mod2Enabled"), 0.0f);
    row2.source->applyMenuResult (2);
    row2.destination->applyMenuResult (11); // "AM Frequency"
    EXPECT_EQ (getPlain (p, "mod2Destination"), 10.0f);
    EXPECT_EQ (p.undoManager.getUndoDescription(), "Matrix destination");
    row2.source->applyMenuResult (1); // "Off"
    EXPECT_EQ (getPlain (p, "mod2Enabled"), 1.0f);
    // A dismissed menu must not add an action or open a new transaction. Either could leave an
    // undo step that does nothing.
    const int steps = p.undoManager.getNumActionsInCurrentTransaction();
    row2.source->applyMenuResult (0);
    EXPECT_EQ (p.undoManager.getNumActionsInCurrentTransaction(), steps);

    // Right-clicking row 7's number clears the row in one step.
    p.setParameterPlain ("mod7Enabled", 1.0f);
    p.setParameterPlain ("mod7Source", 3.0f);
    p.setParameterPlain ("mod7Depth", 55.0f);
    auto& enable = *editor.getMatrixRow (6).enable;
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::MouseEvent rightClick (source, { 5.0f, 5.0f }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), 1.0f, 0.0f,
                                       0.0f, 0.0f, 0.0f, &enable, &enable, juce::Time::getCurrentTime(), { 5.0f, 5.0f },
                                       juce::Time::getCurrentTime(), 1, false);
    // The handlers are called directly with the button as event and original component, so the
    // test needs no real pointer over it.
    enable.mouseDown (rightClick);
    enable.mouseUp (rightClick);
    EXPECT_EQ (p.undoManager.getUndoDescription(), "Clear matrix row 7");
    for (auto* suffix : { "Enabled", "Source", "Destination", "Depth" })
        EXPECT_EQ (getPlain (p, P::modID (6, suffix)), 0.0f) << suffix;
}

TEST (ModulationPage, SourceDisplaysPerSubPage)
{
    P p;
    Editor editor (p);
    editor.showModulationPage();
    // One entry per sub-page: LFOs, wanders, then the matrix, which can use all eight sources.
    const std::pair<int, std::array<bool, 8>> cases[] = {
        { 0, { true, true, true, true, false, false, false, false } },
        { 1, { false, false, false, false, true, true, true, true } },
        { 2, { true, true, true, true, true, true, true, true } },
    };
    for (const auto& [page, visible] : cases)
    {
        // The same editor steps through the pages, so a page must also hide or bring back what the
        // previous one left.
        editor.showModSubPage (page);
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ (editor.getSourceDisplay (k).isVisible(), visible[(size_t) k]) << page << " " << k;
        EXPECT_TRUE (editor.getSubPage (page).isVisible());
        EXPECT_TRUE (editor.getTabButton (page).getToggleState());
    }
    // The display's own index counts from 0, unlike the number in a "modsource" string.
    EXPECT_EQ (editor.getSourceDisplay (0).getSourceIndex(), 0);
    EXPECT_EQ (editor.getSourceDisplay (6).getSourceIndex(), 6);
}

// A depth bar fills from its middle (0 %) towards the value: empty at 0 %, as long to the left
// for -50 % as to the right for +50 %.
TEST (ModulationPage, DepthBarsGrowFromTheMiddle)
{
    P p;
    Editor editor (p);
    editor.setSize (1200, 620);
    editor.showModulationPage();
    editor.showModSubPage (2);
    auto& depth = *editor.getMatrixRow (0).depth;
    const int zero = juce::roundToInt (depth.getPositionOfValue (0.0));
    for (double value : { 0.0, 50.0, -50.0, 100.0, -100.0, 12.5 })
    {
        // Without a notification the slider's listeners are not called, so this changes what is
        // drawn and not the parameter.
        depth.setValue (value, juce::dontSendNotification);
        // At scale 1 an image column equals a component x, so pixels can be compared with
        // getPositionOfValue directly.
        const auto image = depth.createComponentSnapshot (depth.getLocalBounds(), true, 1.0f);
        const int end = juce::roundToInt (depth.getPositionOfValue (value));
        // Negative values end left of zero, so the ends are put in order first. At 0 they
        // coincide, no column counts as inside, and the bar must be empty.
        const int from = std::min (zero, end), to = std::max (zero, end);
        for (int x = 1; x < depth.getWidth() - 1; ++x)
        {
            const auto c = image.getPixelAt (x, 3); // above the value text
            // Fill is recognised by blue well above red. The edge columns are left unjudged
            // because of rounding: with from 100 and to 150, columns 102 to 148 must be filled,
            // those up to 98 and from 152 on must not, and 99 to 101 and 149 to 151 may be either.
            const bool filled = c.getBlue() > c.getRed() + 80;
            if (x > from + 1 && x < to - 1)
                EXPECT_TRUE (filled) << value << " at x " << x;
            else if (x < from - 1 || x > to + 1)
                EXPECT_FALSE (filled) << value << " at x " << x;
        }
    }
}
