/*
 * Builds and runs the modulation page: four LFO panels, four Wander panels and a 24-row matrix,
 * with live source displays in the header. The constructor creates every control once; showSubPage
 * then picks the visible set by storing modSubPage, which resized reads to decide what to lay out.
 * Edits of several parameters open a named transaction before their first write, so that they undo
 * as one step. updateContextVisibility, updateSourceDisplays and refreshReadouts bring the
 * controls in line with the processor's current values.
 */
#include "ModulationPage.h"

#include "processor/PluginProcessor.h"

namespace tessaran::editor
{
namespace
{
// Parameter ID endings that swap and copy go through; a generator setting missing here would be
// left behind by both. The two arrays must have the same length, because the loops choose between
// them with a conditional expression that needs one array type.
const char* const lfoSettingSuffixes[9] = { "Wave", "Rate", "Sync", "Division", "Phase", "Unipolar", "Retrigger", "Fade", "Offset" };
const char* const wanderSettingSuffixes[9] = { "Rate", "Sync", "Division", "Feel", "Smooth", "Range", "Unipolar", "Retrigger", "Offset" };
}

ModulationPage::ModulationPage (TessaranAudioProcessor& p) : processor (p)
{
    for (int i = 0; i < 4; ++i)
    {
        // Slots 0 to 3 hold the LFO sync values and 4 to 7 the Wander ones, so Wander 2 is at slot
        // 5. updateContextVisibility reads through these pointers without a null test, so the IDs
        // have to exist.
        syncValues[(size_t) i] = p.parameters.getRawParameterValue (TessaranAudioProcessor::lfoID (i, "Sync"));
        syncValues[(size_t) (4 + i)] = p.parameters.getRawParameterValue (TessaranAudioProcessor::wanderID (i, "Sync"));
    }
    // The page and its sub-pages are only containers: a click on their background reaches the
    // editor (a right-click there opens the zoom menu).
    setInterceptsMouseClicks (false, true);
    for (auto* page : { &lfoSubPage, &wanderSubPage, &matrixSubPage })
        page->setInterceptsMouseClicks (false, true);
    for (auto* tab : { &lfoTabButton, &wanderTabButton, &matrixTabButton })
        addAndMakeVisible (*tab);
    addAndMakeVisible (lfoSubPage);
    addChildComponent (wanderSubPage);
    addChildComponent (matrixSubPage);
    for (auto& display : sourceDisplays)
        addAndMakeVisible (display);

    lfoTabButton.onClick = [this] { showSubPage (0); };
    wanderTabButton.onClick = [this] { showSubPage (1); };
    matrixTabButton.onClick = [this] { showSubPage (2); };
    lfoTabButton.onRightClick = [this]
    {
        // The tabs pass -1 where a panel's own right-click passes its index, 0 to 3.
        processor.randomiseLfoShapeAndTiming (-1);
        stateReplaced();
    };
    wanderTabButton.onRightClick = [this]
    {
        processor.randomiseWanderTimingFor (-1);
        stateReplaced();
    };
    matrixTabButton.onRightClick = [this]
    {
        processor.randomiseMatrixContiguous();
        stateReplaced();
    };

    createPanels();
    createMatrix();
}

// The panel of LFO or Wander i, on its sub-page: title right-click randomises it, a dropped panel
// swaps with it, a dropped source display copies into it.
std::unique_ptr<ModPanel> ModulationPage::makePanel (bool lfo, int i)
{
    // Titles count from 1 while the panel is given the zero-based index: i = 0 is titled "LFO 1".
    auto panel = std::make_unique<ModPanel> ((lfo ? "LFO " : "WANDER ") + juce::String (i + 1), lfo ? "lfo" : "wander", i);
    panel->onRandomise = [this, lfo, i]
    {
        if (lfo)
            processor.randomiseLfoShapeAndTiming (i);
        else
            processor.randomiseWanderTimingFor (i);
        stateReplaced();
    };
    panel->onSwapWith = [this, lfo, i] (int other) { swapGenerators (lfo, i, other); };
    // The arguments are source, then destination: the panel that receives the drop is the one
    // overwritten.
    panel->onCopyFrom = [this, lfo, i] (int from) { copyGenerator (lfo, from, i); };
    (lfo ? lfoSubPage : wanderSubPage).addAndMakeVisible (*panel);
    return panel;
}

void ModulationPage::createPanels()
{
    using P = TessaranAudioProcessor;
    // The DIVISION list reads from the shortest note to the longest, then the bars.
    const juce::Array<int> divisionOrder { 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1, 14, 15 };
    auto knob = [this] (const juce::String& id, const char* caption, const char* suffix)
    { return std::make_unique<KnobControl> (processor, id, caption, suffix, -1, false); };

    for (int i = 0; i < 4; ++i)
    {
        // Rate and division are both created for good and later share one cell; the sync setting
        // decides which of them is visible.
        auto& ui = lfoUis[(size_t) i];
        ui.panel = makePanel (true, i);

        ui.wave = std::make_unique<ComboControl> (processor, P::lfoID (i, "Wave"), "SHAPE", P::lfoWaveNames());
        ui.rate = knob (P::lfoID (i, "Rate"), "RATE", " Hz");
        ui.sync = std::make_unique<ToggleControl> (processor, P::lfoID (i, "Sync"), "SYNC");
        ui.division = std::make_unique<ComboControl> (processor, P::lfoID (i, "Division"), "DIVISION", P::lfoDivisionNames(), divisionOrder);
        ui.phase = knob (P::lfoID (i, "Phase"), "PHASE", " deg");
        ui.unipolar = std::make_unique<ToggleControl> (processor, P::lfoID (i, "Unipolar"), "UNI");
        ui.retrigger = std::make_unique<ToggleControl> (processor, P::lfoID (i, "Retrigger"), "RETRIG");
        ui.fade = knob (P::lfoID (i, "Fade"), "FADE IN", " s");
        ui.offset = knob (P::lfoID (i, "Offset"), "OFFSET", " %");
        // The casts give the list a single element type, which the braced loop needs.
        for (juce::Component* c : { (juce::Component*) ui.wave.get(), (juce::Component*) ui.rate.get(), (juce::Component*) ui.sync.get(),
                                    (juce::Component*) ui.division.get(), (juce::Component*) ui.phase.get(), (juce::Component*) ui.unipolar.get(),
                                    (juce::Component*) ui.retrigger.get(), (juce::Component*) ui.fade.get(), (juce::Component*) ui.offset.get() })
            ui.panel->addAndMakeVisible (c);
    }

    for (int i = 0; i < 4; ++i)
    {
        auto& ui = wanderUis[(size_t) i];
        ui.panel = makePanel (false, i);

        ui.rate = knob (P::wanderID (i, "Rate"), "RATE", " Hz");
        ui.sync = std::make_unique<ToggleControl> (processor, P::wanderID (i, "Sync"), "SYNC");
        ui.division = std::make_unique<ComboControl> (processor, P::wanderID (i, "Division"), "PERIOD", P::wanderPeriodNames());
        ui.feel = knob (P::wanderID (i, "Feel"), "FEEL", " %");
        ui.smooth = knob (P::wanderID (i, "Smooth"), "SMOOTH", " %");
        ui.range = knob (P::wanderID (i, "Range"), "RANGE", " %");
        ui.unipolar = std::make_unique<ToggleControl> (processor, P::wanderID (i, "Unipolar"), "UNI");
        ui.retrigger = std::make_unique<ToggleControl> (processor, P::wanderID (i, "Retrigger"), "RETRIG");
        ui.offset = knob (P::wanderID (i, "Offset"), "OFFSET", " %");
        for (juce::Component* c : { (juce::Component*) ui.rate.get(), (juce::Component*) ui.sync.get(), (juce::Component*) ui.division.get(),
                                    (juce::Component*) ui.feel.get(), (juce::Component*) ui.smooth.get(), (juce::Component*) ui.range.get(),
                                    (juce::Component*) ui.unipolar.get(), (juce::Component*) ui.retrigger.get(), (juce::Component*) ui.offset.get() })
            ui.panel->addAndMakeVisible (c);
    }
}

void ModulationPage::createMatrix()
{
    using P = TessaranAudioProcessor;
    for (int r = 0; r < 24; ++r)
    {
        auto& row = matrixRows[(size_t) r];
        row.enable = std::make_unique<RightClickToggle>();
        // Shown from "01" to "24", padded so that the labels have equal length.
        row.enable->setButtonText (juce::String (r + 1).paddedLeft ('0', 2));
        row.source = std::make_unique<MatrixCombo>();
        // Item IDs start at 1 because a combo box reserves 0 for no selection. Code that needs the
        // choice uses the item index, which starts at 0.
        row.source->addItemList (P::matrixSourceNames(), 1);
        // Keeps a scroll over the matrix from changing a row's routing.
        row.source->setScrollWheelEnabled (false);
        row.destination = std::make_unique<MatrixCombo>();
        row.destination->addItemList (P::matrixDestinationNames(), 1);
        row.destination->setScrollWheelEnabled (false);
        row.depth = std::make_unique<juce::Slider> (juce::Slider::LinearBar, juce::Slider::TextBoxRight);
        row.depth->setTextValueSuffix (" %");
        row.depth->setTextBoxStyle (juce::Slider::TextBoxRight, false, 48, 20);
        row.depth->setColour (juce::Slider::trackColourId, juce::Colour (0xB245C9FF));
        row.depth->setColour (juce::Slider::thumbColourId, juce::Colour (0xFF45C9FF));
        for (juce::Component* c : { (juce::Component*) row.enable.get(), (juce::Component*) row.source.get(),
                                    (juce::Component*) row.destination.get(), (juce::Component*) row.depth.get() })
            matrixSubPage.addAndMakeVisible (c);

        // Each attachment puts the parameter's current value into its control as it is created.
        // The combo lists must therefore be filled by now, or there would be no item to select.
        row.enableAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (processor.parameters, P::modID (r, "Enabled"), *row.enable);
        row.sourceAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (processor.parameters, P::modID (r, "Source"), *row.source);
        row.destinationAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (processor.parameters, P::modID (r, "Destination"), *row.destination);
        row.depthAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.parameters, P::modID (r, "Depth"), *row.depth);

        // Runs before the choice is applied, so the undo step already has its name when the
        // parameter changes.
        row.source->onBeforeUserChange = [this] { processor.beginNamedTransaction ("Matrix source"); };
        row.destination->onBeforeUserChange = [this] { processor.beginNamedTransaction ("Matrix destination"); };
        // The callbacks are stored in the very combos these pointers refer to, so the pointers
        // stay valid for as long as the callbacks exist.
        auto* source = row.source.get();
        auto* destination = row.destination.get();
        // The combo's attachment opens its own unnamed transaction for the choice; name it again
        // and write it to the tree now, so the choice and the enable undo as one named step.
        auto afterChoice = [this, r] (MatrixCombo* combo, const char* name)
        {
            processor.undoManager.setCurrentTransactionName (name);
            processor.flushParameterTree();
            // Picking any entry but the first switches the row on. Picking the first leaves the
            // enable as it was.
            if (combo->getSelectedItemIndex() > 0)
                processor.enableMatrixRow (r);
        };
        row.source->onAfterUserChange = [afterChoice, source] { afterChoice (source, "Matrix source"); };
        row.destination->onAfterUserChange = [afterChoice, destination] { afterChoice (destination, "Matrix destination"); };
        row.source->onSourceDropped = [this, r] (int n) { assignMatrixSource (r, n); };
        // The row number is captured by value, since the callback runs long after this loop has
        // ended.
        row.enable->onRightClick = [this, r] { clearMatrixRow (r); };
    }
}

void ModulationPage::showSubPage (int page)
{
    // Stored before resized is called below, which lays out the header and the sub-page from it.
    modSubPage = page;
    lfoSubPage.setVisible (page == 0);
    wanderSubPage.setVisible (page == 1);
    matrixSubPage.setVisible (page == 2);
    lfoTabButton.setToggleState (page == 0, juce::dontSendNotification);
    wanderTabButton.setToggleState (page == 1, juce::dontSendNotification);
    matrixTabButton.setToggleState (page == 2, juce::dontSendNotification);
    // Displays 0 to 3 belong to the LFOs and 4 to 7 to the Wanders. Each group shows on its own
    // page, and the matrix page shows all eight.
    for (int k = 0; k < 8; ++k)
        sourceDisplays[(size_t) k].setVisible (k < 4 ? (page == 0 || page == 2) : (page == 1 || page == 2));
    updateSourceDisplays();
    // Needed on every switch although the page's size is unchanged: the displays get other widths,
    // and only the chosen sub-page's controls are placed.
    resized();
    repaint();
    // Called last, so a listener finds visibility and layout already settled. It may be unset.
    if (onSubPageChanged)
        onSubPageChanged();
}

void ModulationPage::updateContextVisibility()
{
    for (int i = 0; i < 4; ++i)
    {
        // The raw value of a switch is a float, 0 or 1, so it is compared with the midpoint.
        const bool lfoSynced = syncValues[(size_t) i]->load() > 0.5f;
        auto& lfo = lfoUis[(size_t) i];
        // Rate stands for the pair here: createPanels makes rate and division together, so one
        // test covers both.
        if (lfo.rate != nullptr)
        {
            lfo.rate->setVisible (! lfoSynced);
            lfo.division->setVisible (lfoSynced);
        }
        const bool wanderSynced = syncValues[(size_t) (4 + i)]->load() > 0.5f;
        auto& wander = wanderUis[(size_t) i];
        if (wander.rate != nullptr)
        {
            wander.rate->setVisible (! wanderSynced);
            wander.division->setVisible (wanderSynced);
        }
    }
}

void ModulationPage::updateSourceDisplays()
{
    static const juce::String names[8] = { "LFO1", "LFO2", "LFO3", "LFO4", "W1", "W2", "W3", "W4" };
    for (int k = 0; k < 8; ++k)
        sourceDisplays[(size_t) k].feed (k, names[k], processor.sourceValues[(size_t) k].load());
}

void ModulationPage::refreshReadouts()
{
    // The knobs are used without a null test, so createPanels has to have run before this is
    // called.
    for (auto& ui : lfoUis)
        for (auto* k : { ui.rate.get(), ui.phase.get(), ui.fade.get(), ui.offset.get() })
            k->refreshText();
    for (auto& ui : wanderUis)
        for (auto* k : { ui.rate.get(), ui.feel.get(), ui.smooth.get(), ui.range.get(), ui.offset.get() })
            k->refreshText();
}

// Writes one parameter in the host's 0 to 1 scale as a complete gesture. An unknown ID is ignored,
// and a value out of range is clamped.
void ModulationPage::setNormalised (const juce::String& id, float value)
{
    if (auto* p = processor.parameters.getParameter (id))
    {
        const float v = juce::jlimit (0.0f, 1.0f, value);
        // A value that is already there is skipped, so swapping or copying equal settings sends
        // the host no gestures or changes.
        if (std::abs (v - p->getValue()) > 1.0e-7f)
        {
            p->beginChangeGesture();
            p->setValueNotifyingHost (v);
            p->endChangeGesture();
        }
    }
}

// Exchanges the settings of two generators of the same kind, given as indices 0 to 3. Equal or
// out-of-range indices change nothing.
void ModulationPage::swapGenerators (bool lfo, int i, int a)
{
    if (i >= 0 && i <= 3 && a >= 0 && a <= 3 && i != a)
    {
        // Opened before the first write, so that up to 18 writes, nine settings on two generators,
        // share one undo step. Indices 0 and 2 are named "Swap LFO 1 / 3".
        processor.beginNamedTransaction ((lfo ? "Swap LFO " : "Swap Wander ") + juce::String (i + 1) + " / " + juce::String (a + 1));
        for (auto* suffix : lfo ? lfoSettingSuffixes : wanderSettingSuffixes)
        {
            const auto idI = lfo ? TessaranAudioProcessor::lfoID (i, suffix) : TessaranAudioProcessor::wanderID (i, suffix);
            const auto idA = lfo ? TessaranAudioProcessor::lfoID (a, suffix) : TessaranAudioProcessor::wanderID (a, suffix);
            auto* pi = processor.parameters.getParameter (idI);
            auto* pa = processor.parameters.getParameter (idA);
            // A setting is exchanged when both sides have it; otherwise neither side is touched.
            if (pi == nullptr || pa == nullptr)
                continue;
            // Both values are read before either is written. With 0.2 and 0.7, writing first would
            // leave 0.7 on both sides. The values are normalised, so the displayed setting carries
            // over where the two parameters have the same range.
            const float vi = pi->getValue(), va = pa->getValue();
            setNormalised (idI, va);
            setNormalised (idA, vi);
        }
        // Brings the new values into the tree while this transaction is still the current one, so
        // undo treats them as part of the swap.
        processor.flushParameterTree();
    }
    // Runs even when the indices were refused and nothing was written.
    stateReplaced();
}

// Overwrites generator i with the settings of generator c and leaves c as it is. The same index
// limits apply as for a swap.
void ModulationPage::copyGenerator (bool lfo, int c, int i)
{
    if (i >= 0 && i <= 3 && c >= 0 && c <= 3 && i != c)
    {
        const juce::String kind = lfo ? "LFO " : "Wander ";
        processor.beginNamedTransaction ("Copy " + kind + juce::String (c + 1) + " to " + kind + juce::String (i + 1));
        for (auto* suffix : lfo ? lfoSettingSuffixes : wanderSettingSuffixes)
        {
            const auto idI = lfo ? TessaranAudioProcessor::lfoID (i, suffix) : TessaranAudioProcessor::wanderID (i, suffix);
            const auto idC = lfo ? TessaranAudioProcessor::lfoID (c, suffix) : TessaranAudioProcessor::wanderID (c, suffix);
            // Both parameters are looked up first, so a setting that one side lacks is passed over
            // and the copy goes on.
            if (auto* pc = processor.parameters.getParameter (idC); pc != nullptr && processor.parameters.getParameter (idI) != nullptr)
                setNormalised (idI, pc->getValue());
        }
        processor.flushParameterTree();
    }
    stateReplaced();
}

void ModulationPage::assignMatrixSource (int row, int n)
{
    // Source 0 is refused, so a drop can't be used to empty a row; clearMatrixRow does that.
    if (n < 1 || n > 12 || row < 0 || row > 23)
        return;
    processor.beginNamedTransaction ("Assign matrix source");
    // The plain value is the source's number itself, not a 0 to 1 fraction: dropping source 5
    // stores 5.
    processor.setParameterPlain (TessaranAudioProcessor::modID (row, "Source"), (float) n);
    // The row is switched on in the same transaction, so one undo takes back both the source and
    // the enable.
    processor.setParameterPlain (TessaranAudioProcessor::modID (row, "Enabled"), 1.0f);
}

void ModulationPage::clearMatrixRow (int row)
{
    if (row < 0 || row > 23)
        return;
    processor.beginNamedTransaction ("Clear matrix row " + juce::String (row + 1));
    // Zero switches the row off, puts both lists back on their first entry and sets the depth to 0
    // %. All four writes belong to the transaction opened above.
    for (auto* suffix : { "Enabled", "Source", "Destination", "Depth" })
        processor.setParameterPlain (TessaranAudioProcessor::modID (row, suffix), 0.0f);
}

// Lays out the header strip, then the sub-page named by modSubPage. Sizes are clamped at zero, so
// a small window shrinks the controls rather than giving them negative sizes.
void ModulationPage::resized()
{
    const int pw = getWidth(), ph = getHeight();

    const int headerTotal = juce::jmin (ph, 54);
    const int hw = juce::jmax (0, pw - 10), hh = juce::jmax (0, headerTotal - 10);
    int left = hw;
    // Hands out header width from left to right until it runs out, so the items on the right
    // shrink first. At a page width of 300 there are 290 px: the tabs take 88, 100 and 92, which
    // leaves 10 for everything after them.
    auto take = [&left] (int n) { const int w = juce::jmax (0, juce::jmin (n, left)); left -= w; return w; };
    const int c1 = take (88), c2 = take (100), c3 = take (92);
    lfoTabButton.setBounds (6, 6, juce::jmax (0, c1 - 2), juce::jmax (0, hh - 2));
    wanderTabButton.setBounds (6 + c1, 6, juce::jmax (0, c2 - 2), juce::jmax (0, hh - 2));
    matrixTabButton.setBounds (6 + c1 + c2, 6, juce::jmax (0, c3 - 2), juce::jmax (0, hh - 2));
    // Uses up the 8 px gap that x adds after the tabs, which keeps the remaining width and the
    // position in step.
    take (8);
    const int strip = left;
    int x = 5 + c1 + c2 + c3 + 8;
    const int n = modSubPage == 2 ? 8 : 4, g = modSubPage == 2 ? 3 : 5;
    // On the Wander page the four visible displays are those from index 4 on.
    const int first = modSubPage == 1 ? 4 : 0;
    // Shares the strip equally after its gaps. A page 900 wide leaves a strip of 602: four
    // displays get (602 - 15) / 4 = 146 px each, and eight on the matrix page get (602 - 21) / 8 =
    // 72. Below 62 the width stops shrinking, and take then cuts the last displays short.
    const int dw = juce::jmax (62, (strip - (n - 1) * g) / n);
    for (int k = 0; k < n; ++k)
    {
        const int w = take (dw);
        sourceDisplays[(size_t) (first + k)].setBounds (x, 5, w, hh);
        x += w;
        if (k < n - 1)
            x += take (g);
    }

    // Leaves 5 px under the header, or less if the page is too short for that.
    const int contentTop = headerTotal + juce::jmin (ph - headerTotal, 5);
    const juce::Rectangle<int> content (0, contentTop, pw, juce::jmax (0, ph - contentTop));
    // Hidden sub-pages are sized as well, but their contents wait until they are shown.
    for (auto* page : { &lfoSubPage, &wanderSubPage, &matrixSubPage })
        page->setBounds (content);

    const int sw = content.getWidth(), sh = content.getHeight();
    auto cell = [] (juce::Component& panel, juce::Component* control, int column, int row)
    {
        // Splits a panel into four columns and two rows below its title. A 410 by 236 panel has
        // 400 by 200 to share, so column 1, row 0 sits at 108, 35 and measures 94 by 94.
        const int iw = juce::jmax (0, panel.getWidth() - 10), ih = juce::jmax (0, panel.getHeight() - 36);
        const int cw = iw / 4, rh = ih / 2;
        // The last column takes what the division by four left over: of 403 px the first three
        // columns get 100 each and the last gets 103, less the 6 px spacing.
        const int w = column == 3 ? juce::jmax (0, iw - 3 * cw - 6) : juce::jmax (0, cw - 6);
        const int h = row == 0 ? juce::jmax (0, rh - 6) : juce::jmax (0, ih - rh - 6);
        control->setBounds (8 + column * cw, row == 0 ? 35 : 35 + rh, w, h);
    };
    if (modSubPage == 0 || modSubPage == 1)
    {
        // Two panels across and two down with 7 px between them: a sub-page 900 wide gives (894 -
        // 7) / 2 = 443 px each.
        const int pW = (juce::jmax (0, sw - 6) - 7) / 2, pH = (juce::jmax (0, sh - 6) - 7) / 2;
        for (int k = 0; k < 4; ++k)
        {
            // Fills row by row: k = 1 is top right and k = 2 is bottom left.
            const juce::Rectangle<int> bounds (k % 2 == 1 ? pW + 7 : 0, (k / 2) * (pH + 7), juce::jmax (0, pW), juce::jmax (0, pH));
            // Each control's cell: column, then row.
            using Cell = std::tuple<juce::Component*, int, int>;
            std::vector<Cell> cells;
            ModPanel* panel = nullptr;
            if (modSubPage == 0)
            {
                auto& ui = lfoUis[(size_t) k];
                panel = ui.panel.get();
                // Rate and division are given the same cell on purpose, as updateContextVisibility
                // shows one and hides the other. The Wander list below does the same.
                cells = { { ui.wave.get(), 0, 0 }, { ui.rate.get(), 1, 0 }, { ui.division.get(), 1, 0 }, { ui.sync.get(), 2, 0 },
                          { ui.phase.get(), 3, 0 }, { ui.unipolar.get(), 0, 1 }, { ui.retrigger.get(), 1, 1 },
                          { ui.fade.get(), 2, 1 }, { ui.offset.get(), 3, 1 } };
            }
            else
            {
                auto& ui = wanderUis[(size_t) k];
                panel = ui.panel.get();
                cells = { { ui.rate.get(), 0, 0 }, { ui.division.get(), 0, 0 }, { ui.sync.get(), 1, 0 }, { ui.feel.get(), 2, 0 },
                          { ui.smooth.get(), 3, 0 }, { ui.range.get(), 0, 1 }, { ui.unipolar.get(), 1, 1 },
                          { ui.retrigger.get(), 2, 1 }, { ui.offset.get(), 3, 1 } };
            }
            // Must come before the cells, which are computed from the panel's new size.
            panel->setBounds (bounds);
            for (const auto& [control, column, row] : cells)
                cell (*panel, control, column, row);
        }
    }
    else
    {
        const int iw = juce::jmax (0, sw - 8), ih = juce::jmax (0, sh - 8);
        // Two columns of twelve rows with 12 px between them: 900 px of usable width gives 444 for
        // each.
        const int lw = juce::jmin (iw, (iw - 12) / 2);
        const int gap = juce::jmin (iw - lw, 12);
        const int rw = iw - lw - gap;
        // A twelfth of the height, held between 28 and 48 px: 480 gives 40. The lower limit keeps
        // rows usable even when twelve of them no longer fit.
        const int rh = juce::jlimit (28, 48, ih / 12);
        for (int r = 0; r < 24; ++r)
        {
            auto& row = matrixRows[(size_t) r];
            // Rows 0 to 11 fill the left column. Row 12 starts again at the top of the right one,
            // so row 13 at a height of 40 lies at y = 44.
            const int x0 = r < 12 ? 4 : lw + gap + 4, C = r < 12 ? lw : rw;
            const int y0 = (r % 12) * rh + 4;
            int rest = C;
            auto takeRow = [&rest] (int wanted) { const int w = juce::jmax (0, juce::jmin (wanted, rest)); rest -= w; return w; };
            // Enable, source and destination take up to 348 px and the depth bar gets the rest, so
            // a narrow column squeezes the depth first. A 444 px column leaves it 96, or 92 after
            // spacing.
            const int e = takeRow (54), s = takeRow (118), d = takeRow (176), R = rest;
            row.enable->setBounds (x0, y0, e, juce::jmax (0, rh - 3));
            row.source->setBounds (x0 + e + 2, y0 + 4, juce::jmax (0, s - 4), juce::jmax (0, rh - 11));
            row.destination->setBounds (x0 + e + s + 2, y0 + 4, juce::jmax (0, d - 4), juce::jmax (0, rh - 11));
            row.depth->setBounds (x0 + e + s + d + 2, y0 + 3, juce::jmax (0, R - 4), juce::jmax (0, rh - 9));
        }
    }
}
}
