/*
 * Carries drag-and-drop between the modulation panels, the source displays and the matrix
 * selectors. A drag is nothing but text: a panel sends its kind and index, such as "lfo:2", and a
 * source display sends "modsource:" with a number. The target parses that text when asked if it is
 * interested and again at the drop, then reports the result through a callback, so the panels
 * change no settings themselves. The hover flag is set on enter, cleared on exit and on drop, and
 * drives an overlay painted above the children.
 */
#include "ModulationWidgets.h"

#include "ZorvLookAndFeel.h"

namespace tessaran::editor
{

//==============================================================================
ModPanel::ModPanel (const juce::String& panelTitle, const juce::String& panelKind, int panelIndex)
    : title (panelTitle), kind (panelKind), index (panelIndex)
{
    setMouseCursor (dragCursor());
}

int ModPanel::sourceIndexFrom (const juce::String& description) const
{
    // The kind is part of the prefix, so a "wander" panel answers -1 to "lfo:2" and panels of
    // different kinds cannot be swapped.
    if (! description.startsWith (kind + ":"))
        return -1;
    return description.fromFirstOccurrenceOf (":", false, false).getIntValue();
}

// Source displays share one numbering that starts at 1: 1 to 4 for "lfo", 5 to 8 for "wander". A
// "wander" panel turns "modsource:6" into its own index 1, while an "lfo" panel returns -1 for it.
int ModPanel::displayIndexFrom (const juce::String& description) const
{
    if (! description.startsWith ("modsource:"))
        return -1;
    const int n = description.fromFirstOccurrenceOf (":", false, false).getIntValue();
    if (kind == "lfo" && n >= 1 && n <= 4)
        return n - 1;
    if (kind == "wander" && n >= 5 && n <= 8)
        return n - 5;
    return -1;
}

void ModPanel::paint (juce::Graphics& g)
{
    const float W = (float) getWidth() - 2.0f, H = (float) getHeight() - 2.0f;
    const juce::Rectangle<float> box (1.0f, 1.0f, W, H);
    g.setColour (juce::Colour (0xF5242429));
    g.fillRoundedRectangle (box, 7.0f);
    drawFineGrid (g, { 3.0f, 3.0f, W - 4.0f, H - 4.0f }, juce::Colour (0xFF7D7D86), 0.145f, 24.0f);
    g.setColour (juce::Colour (0x8C7D7D86));
    g.drawRoundedRectangle (box, 7.0f, 1.0f);

    // The grid area starts below the title strip and is clamped at zero, so a very small panel
    // skips the lines. A height of 200 gives H = 198 and ph = 198 - 28 - 8 = 162.
    const float pw = juce::jmax (W - 10.0f, 0.0f);
    const float ph = juce::jmax (juce::jmax (H - 28.0f, 0.0f) - 8.0f, 0.0f);
    g.setColour (juce::Colour (0x6E7D7D86));
    if (ph > 0.0f)
        for (int k = 1; k <= 3; ++k)
            g.fillRect (juce::Rectangle<float> ((float) juce::roundToInt (6.0f + pw * (float) k / 4.0f), 33.0f, 1.0f, ph));
    if (pw > 0.0f)
        g.fillRect (juce::Rectangle<float> (6.0f, (float) juce::roundToInt (33.0f + ph / 2.0f), pw, 1.0f));

    g.setColour (juce::Colour (0xFF45C9FF));
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawText (title, juce::Rectangle<float> (10.0f, 3.0f, (float) getWidth() - 20.0f, 23.0f), juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (0x8C7D7D86));
    for (float x : { (float) getWidth() - 22.0f, (float) getWidth() - 17.0f, (float) getWidth() - 12.0f })
        for (float y : { 11.0f, 16.0f })
            g.fillEllipse (x, y, 2.2f, 2.2f);
}

void ModPanel::paintOverChildren (juce::Graphics& g)
{
    if (! dropHover)
        return;
    const juce::Rectangle<float> r (1.5f, 1.5f, (float) getWidth() - 3.0f, (float) getHeight() - 3.0f);
    g.setColour (juce::Colour (0x1F45C9FF));
    g.fillRoundedRectangle (r, 7.0f);
    g.setColour (juce::Colour (0xFF45C9FF));
    g.drawRoundedRectangle (r, 7.0f, 2.5f);
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    // The text area ends 33.5 pixels before the right edge, which keeps the label clear of the
    // grip dots.
    g.drawText (dropIsCopy ? "COPY SETTINGS" : "SWAP SETTINGS",
                juce::Rectangle<float> (11.5f, 1.5f, juce::jmax (0.0f, (float) getWidth() - 45.0f), juce::jmax (0.0f, juce::jmin ((float) getHeight() - 3.0f, 28.0f))),
                juce::Justification::centredRight, true);
}

void ModPanel::mouseDown (const juce::MouseEvent& e)
{
    // Each press starts afresh, so mouseDrag can begin one new drag for it.
    dragStarted = false;
    // Ctrl-click counts as a right-click, and the press must lie in the top 27 pixels, so the
    // panel body does not randomise.
    if ((e.mods.isRightButtonDown() || e.mods.isCtrlDown()) && e.position.y <= 27.0f && onRandomise)
        onRandomise();
}

void ModPanel::mouseDrag (const juce::MouseEvent& e)
{
    // Movement under 6 pixels still counts as a click. Once a drag has begun, further mouse moves
    // of the same press must not start another.
    if (dragStarted || e.mods.isRightButtonDown() || e.mods.isCtrlDown() || e.getDistanceFromDragStart() < 6)
        return;
    if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
    {
        dragStarted = true;
        // The empty image makes JUCE use a snapshot of the panel, and false keeps the drag inside
        // its own window.
        container->startDragging (dragDescription(), this, juce::ScaledImage(), false);
    }
}

bool ModPanel::isInterestedInDragSource (const SourceDetails& details)
{
    const auto description = details.description.toString();
    const int source = sourceIndexFrom (description), display = displayIndexFrom (description);
    // A panel refuses its own index, since swapping with or copying from itself would do nothing
    // useful.
    return (source >= 0 && source != index) || (display >= 0 && display != index);
}

void ModPanel::itemDragEnter (const SourceDetails& details)
{
    dropHover = true;
    dropIsCopy = displayIndexFrom (details.description.toString()) >= 0;
    repaint();
}

void ModPanel::itemDragExit (const SourceDetails&)
{
    dropHover = false;
    repaint();
}

void ModPanel::itemDropped (const SourceDetails& details)
{
    dropHover = false;
    repaint();
    const auto description = details.description.toString();
    // The hover state is already cleared here, so the callback may rebuild or refresh the panel
    // without leaving the overlay on.
    if (const int source = sourceIndexFrom (description); source >= 0 && source != index && onSwapWith)
        onSwapWith (source);
    if (const int display = displayIndexFrom (description); display >= 0 && display != index && onCopyFrom)
        onCopyFrom (display);
}

//==============================================================================
void MatrixCombo::showPopup()
{
    for (auto* c = static_cast<juce::Component*> (this); c != nullptr; c = c->getParentComponent())
        if (! c->isEnabled())
            return;

    // The ticks go into a copy, so the menu stored in the combo box stays unmarked.
    auto menu = *getRootMenu();
    // Tick the selected item in the copy (the framework's own popup does the same).
    juce::PopupMenu ticked;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        auto item = it.getItem();
        // Separators and headers have ID 0, and so does an empty selection. Without the nonzero
        // test they would be ticked when nothing is selected.
        item.isTicked = item.itemID != 0 && item.itemID == getSelectedId();
        ticked.addItem (item);
    }
    ticked.setLookAndFeel (&getLookAndFeel());

    // Rows follow the box height: 22 gives 18, and 24 gives 20.
    const int itemHeight = getHeight() < 23 ? 18 : getHeight() - 4;
    // The menu answers later, when this combo box may be gone; the safe pointer is then null and
    // the choice is dropped.
    juce::Component::SafePointer<MatrixCombo> safe (this);
    ticked.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this)
                                                     .withItemThatMustBeVisible (getSelectedId())
                                                     .withInitiallySelectedItem (getSelectedId())
                                                     .withMinimumWidth (getWidth())
                                                     .withMaximumNumColumns (1)
                                                     .withStandardItemHeight (itemHeight),
                          [safe] (int chosen)
                          {
                              if (safe != nullptr)
                                  safe->applyMenuResult (chosen);
                          });
}

void MatrixCombo::applyMenuResult (int chosenId)
{
    // The base class remembers that its popup is open. Clearing that comes before the test for 0,
    // because after a dismissal the box must be able to open again too.
    hidePopup();
    if (chosenId == 0)
        return;
    if (onBeforeUserChange)
        onBeforeUserChange();
    // The synchronous notification lets the listeners finish before onAfterUserChange runs.
    setSelectedId (chosenId, juce::sendNotificationSync);
    if (onAfterUserChange)
        onAfterUserChange();
}

void MatrixCombo::paintOverChildren (juce::Graphics& g)
{
    if (! dropHover)
        return;
    const juce::Rectangle<float> r (1.0f, 1.0f, (float) getWidth() - 2.0f, (float) getHeight() - 2.0f);
    g.setColour (juce::Colour (0x2E45C9FF));
    g.fillRoundedRectangle (r, 3.0f);
    g.setColour (juce::Colour (0xFF45C9FF));
    g.drawRoundedRectangle (r, 3.0f, 2.0f);
}

bool MatrixCombo::isInterestedInDragSource (const SourceDetails& details)
{
    // A selector with no drop handler refuses source displays, so it shows no hover frame either.
    return onSourceDropped != nullptr && details.description.toString().startsWith ("modsource:");
}

void MatrixCombo::itemDragEnter (const SourceDetails&)
{
    dropHover = true;
    repaint();
}

void MatrixCombo::itemDragExit (const SourceDetails&)
{
    dropHover = false;
    repaint();
}

void MatrixCombo::itemDropped (const SourceDetails& details)
{
    dropHover = false;
    repaint();
    const int n = details.description.toString().fromFirstOccurrenceOf (":", false, false).getIntValue();
    // Text without a number parses as 0 and is ignored. The selection is left to the callback,
    // which receives the number counted from 1.
    if (onSourceDropped && n >= 1)
        onSourceDropped (n);
}
}
