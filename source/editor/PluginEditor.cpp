/*
 * Builds the plug-in window, lays it out and keeps it in step with the processor. The constructor
 * creates the widgets inside one child component, content, then restores size and zoom and starts
 * a timer; from then on the tick, rather than the clicks, carries most parameter changes back to
 * the screen. Sizes live in two units: unzoomedSize is in the editor's own units, while the editor
 * component itself has the zoomed pixel size, and applyZoom, resized and placeContent convert
 * between them. The remembered size and zoom are kept apart from those in use, so fitting to a
 * small screen does not overwrite the user's choice. Page changes and bulk edits end in
 * layoutContent and a repaint, and painting repeats the layout's margins, so the two must change
 * together.
 */
#include "PluginEditor.h"

#include "ConfigHome.h"
#include "TessaranAssets.h"
#include "WindowPlacement.h"
#include "processor/PluginProcessor.h"

namespace
{
// These are property names on the parameter tree's state, so size and zoom travel with the saved
// plug-in state. The settings file holds the same values under its own "editor..." names.
const juce::Identifier uiWidthKey { "uiWidth" }, uiHeightKey { "uiHeight" }, uiSizeVersionKey { "uiSizeVersion" }, uiZoomKey { "uiZoom" };
// Stored sizes and zooms count only if they were saved with this number or a higher one. Raising
// it makes restoredSize and restoredZoom ignore what was stored before and start from the
// defaults.
constexpr int sizeVersion = 3;

// Order 0 is ring first; any other value reads as AM first, the same test that layoutMain uses to
// place the cards.
juce::String orderCaption (int order) { return order == 0 ? "RING  >  AM" : "AM  >  RING"; }
}

// On Linux and BSD the folder name is replaced by an absolute path. The framework resolves the
// folder as a child of the home directory, and an absolute child path stands on its own, so the
// file ends up under configHome().
juce::PropertiesFile::Options TessaranAudioProcessorEditor::settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Tessaran";
    options.filenameSuffix = ".settings";
    options.folderName = "Glimmerfold";
#if JUCE_LINUX || JUCE_BSD
    // Where Linux keeps a program's settings, not a folder of its own in the home.
    options.folderName = tessaran::editor::configHome().getChildFile ("Glimmerfold").getFullPathName();
#endif
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    // A changed value is written about a second later, so a run of changes costs one write. The
    // destructor does not wait for this and calls saveIfNeeded itself.
    options.millisecondsBeforeSaving = 1000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}

// Gives takeOver in the constructor the old path to look at; on the other platforms the result is
// an empty File, which names no path.
juce::File TessaranAudioProcessorEditor::legacySettingsFile()
{
#if JUCE_LINUX || JUCE_BSD
    return juce::File ("~/Glimmerfold/Tessaran.settings"); // where earlier builds kept it
#else
    return {};
#endif
}

namespace
{
// The id is the parameter ID, and frequency is handed to KnobControl as isFrequency. Positions
// carry meaning beyond the modulation index: createMainPage gives rows 0-9 to the ring card and
// 10-19 to the AM card, and layoutCard places each card's knobs by their index. Inserting or
// reordering a row therefore shifts modulation targets as well as places on the card.
struct StageKnobRow { const char* id; const char* caption; bool frequency; };
// The MAIN page's stage knobs, ring then AM; the row number is the modulation destination index.
const StageKnobRow stageKnobRows[20] = {
    { "ringFrequency", "CARRIER", true }, { "ringFine", "FINE", false }, { "ringPhase", "PHASE", false },
    { "ringStereoPhase", "STEREO PHASE", false }, { "ringFeedback", "FEEDBACK", false }, { "ringShape", "SHAPE", false },
    { "ringDrive", "DRIVE", false }, { "ringSpread", "SPREAD", false }, { "ringWidth", "WIDTH", false }, { "ringMix", "MIX", false },
    { "amFrequency", "RATE", true }, { "amDepth", "DEPTH", false }, { "amPhase", "PHASE", false },
    { "amStereoPhase", "STEREO PHASE", false }, { "amBias", "BIAS", false }, { "amShape", "SHAPE", false },
    { "amDrive", "DRIVE", false }, { "amSpread", "SPREAD", false }, { "amWidth", "WIDTH", false }, { "amMix", "MIX", false },
};
}

// The order of the steps matters. Combo items come before their attachments, the pages before the
// first layout, the settings file before the restored size, and the timer comes last.
TessaranAudioProcessorEditor::TessaranAudioProcessorEditor (TessaranAudioProcessor& p)
    : AudioProcessorEditor (p), processor (p),
      ringCard (p, "RING MODULATION", true), amCard (p, "AMPLITUDE MODULATION", false),
      ringDisplay (&p, true), amDisplay (&p, false), modulationPage (p), presetBrowser (p)
{
    // The pointer is looked up once, so that the timer can read the order without a search by name
    // on each tick. The value belongs to the processor's tree, which outlives the editor.
    effectOrderValue = p.parameters.getRawParameterValue ("effectOrder");
    tooltipWindow.setName ("tooltip");

    // 1-2: look and feel for every child; the logo.
    setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (content);
    // Decoded once here and kept at its original size; paintLogo makes the scaled copy. If
    // decoding fails the image is invalid and paintLogo draws nothing.
    logoImage = juce::ImageFileFormat::loadFrom (TessaranAssets::logoPng, (size_t) TessaranAssets::logoPngSize);

    // 3-5: logo area, help switch, page and order buttons.
    logoLabel.setText ({}, juce::dontSendNotification);
    logoLabel.setColour (juce::Label::textColourId, juce::Colour (0xFF45C9FF));
    logoLabel.setJustificationType (juce::Justification::centredLeft);
    // The label has no text, since paintLogo draws the picture within its bounds. It takes the
    // mouse itself so that a right-click on the logo can open the about overlay.
    logoLabel.setInterceptsMouseClicks (true, false);
    content.addAndMakeVisible (logoLabel);

    // The button flips its state before onClick runs, so the handler reads the new state and not
    // the old one.
    helpButton.setClickingTogglesState (true);
    helpButton.onClick = [this]
    {
        detailedHelpEnabled = helpButton.getToggleState();
        applyHelpTooltips();
    };
    content.addAndMakeVisible (helpButton);

    mainPageButton.onClick = [this] { showMainPage(); };
    modulationPageButton.onClick = [this] { showModulationPage(); };
    content.addAndMakeVisible (mainPageButton);
    content.addAndMakeVisible (modulationPageButton);
    // The click only passes a request to the processor. The caption and the places of the cards
    // follow when timerCallback sees a new effectOrder value.
    orderButton.onClick = [this] { processor.requestOrderSwap(); };
    content.addAndMakeVisible (orderButton);

    // 6: frequency display choice.
    frequencyDisplayBox.addItem ("Hz", 1);
    // applyNoteDisplay tests for item ID 2, so the IDs must stay as they are even if the texts
    // change.
    frequencyDisplayBox.addItem ("Note", 2);
    frequencyDisplayBox.setComponentID ("FrequencyDisplayMode");
    content.addAndMakeVisible (frequencyDisplayBox);
    // The attachment selects the parameter's current item as it is created, so the items have to
    // be in the box by now.
    frequencyDisplayAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
        processor.parameters, "frequencyDisplay", frequencyDisplayBox);
    frequencyDisplayBox.onChange = [this] { applyNoteDisplay(); };

    // 7: dice, undo/redo, preset and Init buttons.
    diceButton = std::make_unique<DiceButton> ("Randomise", tessaran::editor::accentIcon (TessaranAssets::diceIconSvg, TessaranAssets::diceIconSvgSize));
    diceButton->onClick = [this] { pageDice (false); };
    diceButton->onRightClick = [this] { pageDice (true); };
    undoRedoButton = std::make_unique<SvgActionButton> ("UndoRedo",
                                                        tessaran::editor::accentIcon (TessaranAssets::undoIconSvg, TessaranAssets::undoIconSvgSize),
                                                        tessaran::editor::accentIcon (TessaranAssets::redoIconSvg, TessaranAssets::redoIconSvgSize));
    undoRedoButton->onClick = [this] { undoOrRedo (false); };
    undoRedoButton->onRightClick = [this] { undoOrRedo (true); };
    undoRedoButton->describeSteps = [this] { return describeUndoSteps(); };
    // Read before the listener is added: steps named before this editor opened would otherwise
    // look like new ones, and the namer would skip the user's gestures until the first tick.
    undoStepNamer.namedStepsSeen = processor.namedTransactionCount.load();
    processor.addListener (&undoStepNamer);
    initButton.onClick = [this] { initialise(); };
    loadButton.onRightClick = [this] { initialise(); };
    content.addAndMakeVisible (*diceButton);
    content.addAndMakeVisible (*undoRedoButton);
    content.addAndMakeVisible (saveButton);
    content.addAndMakeVisible (loadButton);
    content.addAndMakeVisible (initButton);

    // 8: limiter mode.
    limiterModeBox.addItemList (TessaranAudioProcessor::limiterModeNames(), 1);
    limiterModeBox.setComponentID ("LimiterMode");
    content.addAndMakeVisible (limiterModeBox);
    // As with the frequency box, the list must be filled before the attachment picks the current
    // entry.
    limiterModeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
        processor.parameters, "limiterMode", limiterModeBox);

    // 9: the MAIN page.
    createMainPage();

    // 10: the MODULATION page, hidden until its button is pressed.
    content.addChildComponent (modulationPage);
    modulationPage.onStateReplaced = [this] { refreshAfterStateOperation(); };
    // The background depends on the sub-page, because paintContent draws a panel behind the matrix
    // only, so a new layout is not enough without the repaint.
    modulationPage.onSubPageChanged = [this]
    {
        layoutContent();
        repaint();
    };

    // 11: the preset browser, hidden until SAVE or LOAD.
    content.addChildComponent (presetBrowser);
    presetBrowser.onStateChanged = [this] { refreshAfterStateOperation(); };
    saveButton.onClick = [this] { openPresetBrowser (false); };
    loadButton.onClick = [this] { openPresetBrowser (true); };
    content.addChildComponent (aboutOverlay);
    aboutOverlay.onClose = [this] { repaint(); };
    logoLabel.onRightClick = [this] { openAbout(); };

    // 12-14: size limits, then the restored size and zoom; only later resizes are recorded.
    setResizable (true, true);
    // Must come before restoredSize and restoredZoom, which read this file.
    settingsFile = std::make_unique<SettingsFile> (SettingsFile::takeOver (legacySettingsFile(), settingsOptions().getDefaultFile()));
    const auto size = restoredSize();
    // Both start equal. applyZoom may then shrink unzoomedSize to suit the screen, while
    // rememberedSize keeps the restored value for the next opening.
    unzoomedSize = rememberedSize = { size.getWidth(), size.getHeight() };
    zoomPercent = restoredZoom();
    applyZoom();
    // Set only after applyZoom, so the resizes made while opening are neither recorded in the
    // state by layoutContent nor taken for a size the user chose.
    sizeRestored = true;

    // 15-16: order caption, pages.
    lastEffectOrder = (int) processor.parameters.getRawParameterValue ("effectOrder")->load();
    orderButton.setButtonText (orderCaption (lastEffectOrder));
    showMainPage();
    showModSubPage (0);
    updateContextVisibility();
    updateSourceDisplays();
    applyNoteDisplay();

    // 17: the MIDI-learn notice line, shown on demand.
    midiLearnNotice.setInterceptsMouseClicks (false, false);
    // The notice lies over other controls, so clicks pass through it to whatever is beneath.
    midiLearnNotice.setJustificationType (juce::Justification::centred);
    midiLearnNotice.setColour (juce::Label::backgroundColourId, juce::Colour (0xEE0B0B10));
    midiLearnNotice.setColour (juce::Label::textColourId, juce::Colour (0xFF75D7FF));
    midiLearnNotice.setColour (juce::Label::outlineColourId, juce::Colour (0xFF45C9FF));
    midiLearnNotice.setFont (juce::Font (12.0f, juce::Font::bold));
    content.addChildComponent (midiLearnNotice);

    // 18: right-click learning on every learnable knob.
    setUpMidiLearn();

    // 19-20.
    applyHelpTooltips();
    // Opaque promises that paint covers the whole area, which its fillAll with a solid colour
    // does. If paint ever left a part undrawn, stale pixels would show there.
    setOpaque (true);
    // About 30 ticks a second. It starts last because timerCallback uses the master knobs and the
    // quality switch without null checks.
    startTimer (33);
}

// First cuts the ties through which others could still call into the editor (timer, processor
// listener, key listener), then stores size and zoom, in both the plug-in state and the settings
// file.
TessaranAudioProcessorEditor::~TessaranAudioProcessorEditor()
{
    stopTimer();
    processor.cancelMidiLearn();
    // The namer is a member of the editor, so the processor must drop its pointer before the
    // members are destroyed.
    processor.removeListener (&undoStepNamer);
    // The owner pointer turns null by itself when that window is deleted first, in which case
    // there is nothing to remove.
    if (zoomKeysOwner != nullptr)
        zoomKeysOwner->removeKeyListener (&zoomKeys);

    // A ValueTree copy refers to the same data, so writing to root changes the processor's state.
    // The null undo manager keeps these writes out of the undo history.
    auto root = processor.parameters.state;
    root.setProperty (uiWidthKey, rememberedSize.x, nullptr);
    root.setProperty (uiHeightKey, rememberedSize.y, nullptr);
    root.setProperty (uiZoomKey, rememberedZoom, nullptr);
    root.setProperty (uiSizeVersionKey, sizeVersion, nullptr);

    // A settings file that exists but cannot be read is never overwritten.
    if (settingsFile != nullptr && settingsFile->isValidFile())
    {
        settingsFile->setValue ("editorWidth", rememberedSize.x);
        settingsFile->setValue ("editorHeight", rememberedSize.y);
        settingsFile->setValue ("editorZoom", rememberedZoom);
        settingsFile->setValue ("editorSizeVersion", sizeVersion);
        settingsFile->saveIfNeeded();
    }

    // The look and feel is a member too; it has to be detached before it is destroyed.
    setLookAndFeel (nullptr);
}

// Three sources in rising priority: the defaults, the settings file, the plug-in state. The state
// can override one side only: with just a stored width, the height still comes from the file or
// the default. The result is then clamped, so an absurd stored number gives the nearest limit.
juce::Rectangle<int> TessaranAudioProcessorEditor::restoredSize()
{
    int width = defaultWidth, height = defaultHeight;
    // A file without the version entry reads as 0 and is passed over.
    if (settingsFile != nullptr && settingsFile->isValidFile() && settingsFile->getIntValue ("editorSizeVersion", 0) >= sizeVersion)
    {
        width = settingsFile->getIntValue ("editorWidth", defaultWidth);
        height = settingsFile->getIntValue ("editorHeight", defaultHeight);
    }
    const auto root = processor.parameters.state;
    if ((int) root.getProperty (uiSizeVersionKey, 0) >= sizeVersion)
    {
        if (root.hasProperty (uiWidthKey))
            width = (int) root.getProperty (uiWidthKey);
        if (root.hasProperty (uiHeightKey))
            height = (int) root.getProperty (uiHeightKey);
    }
    return { juce::jlimit (minWidth, maxWidth, width), juce::jlimit (minHeight, maxHeight, height) };
}

// Runs on each layout once the size is restored. It writes the remembered values and not the
// current ones, so a size fitted to a small screen does not get into the saved state.
void TessaranAudioProcessorEditor::recordSize()
{
    auto root = processor.parameters.state;
    root.setProperty (uiWidthKey, rememberedSize.x, nullptr);
    root.setProperty (uiHeightKey, rememberedSize.y, nullptr);
    root.setProperty (uiZoomKey, rememberedZoom, nullptr); // a loaded preset carries no zoom
}

//==============================================================================
// The zoom follows the size's rules: the user's last zoom from the settings file, overridden by
// the one saved with the plug-in state. Both are outside files: anything but a sane number gives
// 100 %, and a step too large for this screen gives the largest that fits.
int TessaranAudioProcessorEditor::restoredZoom()
{
    // The file's zoom is read first and replaced if the state holds one. The state wins even when
    // its text is not a number: that gives 100, not the file's value.
    int zoom = 100;
    if (settingsFile != nullptr && settingsFile->isValidFile() && settingsFile->getIntValue ("editorSizeVersion", 0) >= sizeVersion)
        zoom = zoomFromSetting (settingsFile->getValue ("editorZoom", "100"));
    const auto root = processor.parameters.state;
    if ((int) root.getProperty (uiSizeVersionKey, 0) >= sizeVersion && root.hasProperty (uiZoomKey))
        zoom = zoomFromSetting (root.getProperty (uiZoomKey));
    rememberedZoom = zoom; // a smaller screen this time makes it smaller for now only
    return largestZoomFitting (zoom);
}

// Walks down the list one step at a time until a zoom fits. The given zoom must be an entry of
// zoomSteps, because the next lower step is found by position. The smallest step is returned even
// if it does not fit either.
int TessaranAudioProcessorEditor::largestZoomFitting (int zoom) const
{
    // Stopping at the first entry also keeps the "- 1" below from going before the start of the
    // list.
    while (zoom > zoomSteps.front() && ! zoomFitsScreen (zoom))
        zoom = *(std::find (zoomSteps.begin(), zoomSteps.end(), zoom) - 1);
    return zoom;
}

// Only ever lowers the zoom. rememberedZoom and rememberedSize are left alone, so the user's
// choice comes back when the editor is next opened on a larger screen.
void TessaranAudioProcessorEditor::fitZoomToScreen()
{
    const int fitting = largestZoomFitting (zoomPercent);
    if (fitting == zoomPercent)
        return;
    zoomPercent = fitting;
    applyZoom();
}

// Turns a stored or requested value into an entry of zoomSteps. Numbers from half the smallest
// step to twice the largest go to the nearest step, with a tie going to the one listed first;
// anything else gives 100.
int TessaranAudioProcessorEditor::zoomFromSetting (const juce::var& value)
{
    // The whole text must be one number: "150abc" and "" are not.
    const auto text = value.toString().trim();
    // A named copy is needed: strtod leaves end pointing into this string, and the check below
    // compares the two.
    const auto utf8 = text.toStdString();
    char* end = nullptr;
    // strtod stops at the first character it cannot use, so trailing text shows as end lying short
    // of the string's end. It also accepts words such as "inf" and "nan", which is why the result
    // is tested with isfinite as well.
    const double percent = utf8.empty() ? 0.0 : std::strtod (utf8.c_str(), &end);
    if (utf8.empty() || end != utf8.c_str() + utf8.size() || ! std::isfinite (percent)
        || percent < zoomSteps.front() / 2.0 || percent > zoomSteps.back() * 2.0)
        return 100;
    return *std::min_element (zoomSteps.begin(), zoomSteps.end(),
                              [percent] (int a, int b) { return std::abs (a - percent) < std::abs (b - percent); });
}

// Asks whether the smallest allowed editor would fit, not the current one, since applyZoom can
// shrink the window down to that minimum. The half pixel of slack absorbs rounding.
bool TessaranAudioProcessorEditor::zoomFits (int percent, juce::Rectangle<int> screenArea, float hostScale)
{
    // Editor units to screen units: 150 % in a host that scales by 2 gives 3, so the screen must
    // be three times minWidth wide.
    const double scale = percent / 100.0 * hostScale;
    return minWidth * scale <= screenArea.getWidth() + 0.5 && minHeight * scale <= screenArea.getHeight() + 0.5;
}

// Takes and returns editor units. A screen 1920 wide at 150 % and host scale 1 has room for 1280
// units, so a width of 1400 becomes 1280. The inner jmax keeps the upper limit from falling below
// the minimum, which jlimit requires; on a very small screen the minimum size wins.
juce::Point<int> TessaranAudioProcessorEditor::sizeFittingScreen (juce::Point<int> size, int percent, juce::Rectangle<int> screenArea, float hostScale)
{
    const double scale = percent / 100.0 * hostScale;
    return { juce::jlimit (minWidth, juce::jmax (minWidth, (int) (screenArea.getWidth() / scale)), size.x),
             juce::jlimit (minHeight, juce::jmax (minHeight, (int) (screenArea.getHeight() / scale)), size.y) };
}

juce::Rectangle<int> TessaranAudioProcessorEditor::screenArea() const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    // Before the editor is on screen, as in the constructor, its position means nothing yet, so
    // the primary display stands in.
    const auto* display = isShowing() ? displays.getDisplayForRect (getScreenBounds()) : displays.getPrimaryDisplay();
    if (display == nullptr)
        return {};
    // In a window of its own (the Standalone app's), what the window adds around the editor (title
    // bar, notice strip, frame) must fit on the screen too.
    auto area = display->userArea;
    // A top-level component that is the editor itself has nothing around it, so nothing is taken
    // off.
    if (auto* top = getTopLevelComponent(); top != nullptr && top != this && top->isOnDesktop())
    {
        const auto outer = tessaran::editor::outerBounds (*top);
        // The editor's bounds in the window's own coordinates, so that they can be compared with
        // the window's outer size.
        const auto mine = top->getLocalArea (this, getLocalBounds());
        // Subtracts only the extra around the editor. If the window measures 820 x 660 outside and
        // the editor in it 800 x 600, a 1920 x 1040 area becomes 1900 x 980.
        area.setSize (juce::jmax (0, area.getWidth() - juce::jmax (0, outer.getWidth() - mine.getWidth())),
                      juce::jmax (0, area.getHeight() - juce::jmax (0, outer.getHeight() - mine.getHeight())));
    }
    return area;
}

bool TessaranAudioProcessorEditor::zoomFitsScreen (int percent) const
{
    const auto area = screenArea();
    if (area.isEmpty())
        return true; // no screen to go by (a host rendering off screen)
    // The factor is that of the editor, not of content. The zoom is a transform on content, so it
    // is not in this factor and is counted once, through percent.
    return zoomFits (percent, area, getApproximateScaleFactorForComponent (this));
}

// Snaps the request to a step and drops it if nothing would change or if a larger step does not
// fit. A smaller step is always accepted, so the user can get back from a zoom that is too large
// for the current screen.
void TessaranAudioProcessorEditor::setZoom (int percent)
{
    const int step = zoomFromSetting (percent);
    if (step == zoomPercent || (step > zoomPercent && ! zoomFitsScreen (step)))
        return;
    zoomPercent = step;
    applyZoom();
    // The user's own zoom, and the size it leaves, are the ones remembered.
    rememberedZoom = zoomPercent;
    // Taken after applyZoom, which may have reduced unzoomedSize to fit the new zoom.
    rememberedSize = unzoomedSize;
    processor.parameters.state.setProperty (uiZoomKey, rememberedZoom, nullptr);
}

// Direction is 1, -1 or 0; zero selects the third entry of zoomSteps. At either end the clamp
// gives the current step again, which setZoom ignores.
void TessaranAudioProcessorEditor::stepZoom (int direction)
{
    const auto current = std::find (zoomSteps.begin(), zoomSteps.end(), zoomPercent) - zoomSteps.begin();
    const auto next = direction == 0 ? 2 : juce::jlimit (0, (int) zoomSteps.size() - 1, (int) current + direction);
    setZoom (zoomSteps[(size_t) next]);
}

// The editor takes the zoomed size and limits, so that the host's window, the standalone window's
// border and the resize corner all work in real pixels; the content keeps the editor's own units.
void TessaranAudioProcessorEditor::applyZoom()
{
    // While this is true, resized does not work out a new unzoomedSize from the pixels, so the
    // resizes caused below cannot feed rounding errors back into it. The old value returns when
    // the method ends.
    const juce::ScopedValueSetter<bool> settingSize (zooming, true);
    // Zoomed in, a large window is made smaller rather than pushed off the screen (at 100 % and
    // below the size is the one remembered).
    if (const auto area = screenArea(); zoomPercent > 100 && ! area.isEmpty())
        unzoomedSize = sizeFittingScreen (unzoomedSize, zoomPercent, area, getApproximateScaleFactorForComponent (this));
    const double z = zoomPercent / 100.0;
    auto scaled = [z] (int n) { return juce::roundToInt (n * z); };
    // The limits scale with the zoom and are set first, so that the new size is judged by the new
    // limits and not by those of the previous zoom.
    setResizeLimits (scaled (minWidth), scaled (minHeight), scaled (maxWidth), scaled (maxHeight));
    setSize (scaled (unzoomedSize.x), scaled (unzoomedSize.y));
    // Called directly because setSize triggers no resized() when the pixel size happens to stay
    // the same, and the transform must still follow the zoom.
    placeContent();
}

void TessaranAudioProcessorEditor::placeContent()
{
    const float z = (float) zoomPercent / 100.0f;
    content.setTransform (zoomPercent == 100 ? juce::AffineTransform() : juce::AffineTransform::scale (z));
    // These bounds are in units before the transform: 800 x 600 at 150 % covers 1200 x 900 pixels
    // of the editor. Children of content can thus be laid out without knowing the zoom.
    content.setBounds (0, 0, unzoomedSize.x, unzoomedSize.y);
}

// Returns true only for the zoom shortcuts, so other keys go on to whoever else wants them. The
// command modifier is Ctrl on Windows and Linux and Cmd on macOS.
bool TessaranAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    if (! key.getModifiers().isCommandDown())
        return false;
    const auto c = key.getTextCharacter();
    const int code = key.getKeyCode();
    // The equals sign counts as plus because on many keyboards the two share a key. Character and
    // key code are both tested, as the character may differ or be absent while the modifier is
    // held.
    if (c == '+' || c == '=' || code == '=' || code == juce::KeyPress::numberPadAdd)
        stepZoom (1);
    else if (c == '-' || code == '-' || code == juce::KeyPress::numberPadSubtract)
        stepZoom (-1);
    else if (c == '0' || code == '0' || code == juce::KeyPress::numberPad0)
        stepZoom (0);
    else
        return false;
    return true;
}

// Keeps zoomKeys registered with the window that currently holds the editor. The call comes on
// changes anywhere up the parent chain, so an unchanged window returns early, and a new one gets
// the listener only after the old one has lost it.
void TessaranAudioProcessorEditor::parentHierarchyChanged()
{
    auto* top = getTopLevelComponent();
    if (top == zoomKeysOwner.getComponent())
        return;
    if (zoomKeysOwner != nullptr)
        zoomKeysOwner->removeKeyListener (&zoomKeys);
    // With no parent the editor is its own top level; it then needs no listener, since its own
    // keyPressed handles the keys.
    zoomKeysOwner = top != this ? top : nullptr;
    if (zoomKeysOwner != nullptr)
        zoomKeysOwner->addKeyListener (&zoomKeys);
}

// A right-click on the editor's background (not on a control) offers the zoom steps.
void TessaranAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        showZoomMenu (e.getScreenPosition());
}

void TessaranAudioProcessorEditor::showZoomMenu (juce::Point<int> screenPosition)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    menu.addSectionHeader ("ZOOM  (Ctrl + / - / 0)");
    // The percentage doubles as the item ID, so the chosen ID can go straight to setZoom. Steps up
    // to the current one stay enabled even when they do not fit, to match what setZoom accepts.
    for (int step : zoomSteps)
        menu.addItem (step, juce::String (step) + " %", step <= zoomPercent || zoomFitsScreen (step), step == zoomPercent);
    // The editor as target gives the menu its zoom; it opens where the click was.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withTargetScreenArea ({ screenPosition.x, screenPosition.y, 1, 1 }),
                        [safe = juce::Component::SafePointer<TessaranAudioProcessorEditor> (this)] (int chosen)
                        {
                            // The menu is asynchronous and may close after the editor has been
                            // deleted, hence the guarded pointer. An ID of 0 means the menu was
                            // dismissed.
                            if (safe != nullptr && chosen > 0)
                                safe->setZoom (chosen);
                        });
}

//==============================================================================
void TessaranAudioProcessorEditor::createMainPage()
{
    content.addAndMakeVisible (ringCard);
    content.addAndMakeVisible (amCard);
    for (int row = 0; row < 20; ++row)
    {
        const auto& r = stageKnobRows[row];
        // The row number is passed as the modulation destination index, so the loop covers
        // destinations 0 to 19.
        auto knob = std::make_unique<KnobControl> (processor, r.id, r.caption, suffixForParam (r.id), row, r.frequency);
        (row < 10 ? ringCard : amCard).addAndMakeVisible (*knob);
        (row < 10 ? ringKnobs : amKnobs).push_back (std::move (knob));
        // Rows 9 and 19 are the last knobs of their cards; the waveform selector is added right
        // after them. Only the AM one gets the AM form of the preview.
        if (row == 9 || row == 19)
        {
            auto wave = std::make_unique<ChoiceKnobControl> (processor, row == 9 ? "ringWave" : "amWave", "WAVEFORM",
                                                             TessaranAudioProcessor::carrierWaveNames());
            wave->enableWaveformPreview (row == 19);
            (row == 9 ? ringCard : amCard).addAndMakeVisible (*wave);
            (row == 9 ? ringWaveKnob : amWaveKnob) = std::move (wave);
        }
    }
    // Destinations 20 and 21 continue the numbering of the stage knobs.
    masterMixKnob = std::make_unique<KnobControl> (processor, "masterMix", "MASTER MIX", " %", 20, false);
    masterOutputKnob = std::make_unique<KnobControl> (processor, "masterOutput", "OUTPUT", " dB", 21, false);
    content.addAndMakeVisible (*masterMixKnob);
    content.addAndMakeVisible (*masterOutputKnob);
    content.addAndMakeVisible (ringDisplay);
    content.addAndMakeVisible (amDisplay);
    // Added last, so it lies over the master knobs' empty middle, where it sits.
    qualitySwitch = std::make_unique<QualitySwitch> (processor);
    content.addAndMakeVisible (*qualitySwitch);
}

// Left and right click differ only in alternate; what is randomised depends on the page shown and,
// on the modulation page, on its sub-page.
void TessaranAudioProcessorEditor::pageDice (bool alternate)
{
    if (! modulationPageActive)
    {
        if (alternate)
            processor.randomiseEffectsOrderLfosAndMatrix();
        else
            processor.randomiseEffectParameters();
        refreshAfterStateOperation();
        return;
    }
    // No full refresh follows here: the next tick renews the generators' readouts, the
    // context-dependent controls and the source displays.
    switch (modulationPage.getSubPage())
    {
        case 0:  processor.randomiseLfoTiming (alternate); break;
        case 1:  processor.randomiseWanderTiming (alternate); break;
        default:
            if (alternate)
                processor.scrambleMatrixRoutes();
            else
                processor.randomiseMatrixAssignments();
            break;
    }
}

void TessaranAudioProcessorEditor::openPresetBrowser (bool forLoading)
{
    presetBrowser.setBounds (content.getLocalBounds());
    const auto folder = TessaranAudioProcessor::getUserPresetFolder();
    if (forLoading)
        presetBrowser.openForLoading (folder);
    else
        presetBrowser.openForSaving (folder);
}

void TessaranAudioProcessorEditor::openAbout()
{
    aboutOverlay.setBounds (content.getLocalBounds());
    // The text view keeps its scroll position between openings, so it is sent back to the
    // beginning each time.
    aboutOverlay.getTextView().moveCaretToTop (false);
    aboutOverlay.setVisible (true);
    aboutOverlay.toFront (false);
}

void TessaranAudioProcessorEditor::undoOrRedo (bool redo)
{
    // The processor reports whether a step was really taken; with nothing to undo or redo the
    // screen is left as it is.
    if (redo ? processor.performRedo() : processor.performUndo())
        refreshAfterStateOperation();
}

// A control's attachment opens an unnamed step just before it starts its gesture; the step takes
// the parameter's name there and then. The program's own actions name their steps before their
// gestures and run within one message: a named step opened since the last tick is theirs. Gestures
// from other threads (a host, the audio thread) are left alone.
void TessaranAudioProcessorEditor::UndoStepNamer::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    auto& history = editor.processor.undoManager;
    // The thread test stands first, so a gesture from another thread returns before the undo
    // history is touched. Gestures that undo or redo itself causes must not rename anything
    // either.
    if (! juce::MessageManager::existsAndIsCurrentThread() || history.isPerformingUndoRedo()
        || editor.processor.namedTransactionCount.load() != namedStepsSeen)
        return;
    // An index out of range gives a null parameter and the step stays unnamed. The name is cut at
    // 64 characters.
    if (auto* parameter = editor.processor.getParameters()[index])
        history.setCurrentTransactionName (parameter->getName (64));
}

// What the undo button offers: the step a click undoes and the one a right-click redoes.
juce::String TessaranAudioProcessorEditor::describeUndoSteps() const
{
    // Up to two lines, undo before redo, with "Edit" in place of a missing name. With neither
    // available the result is empty, and the button's tooltip then shows the help text alone.
    auto& history = processor.undoManager;
    auto named = [] (const juce::String& name) { return name.isNotEmpty() ? name : juce::String ("Edit"); };
    juce::StringArray lines;
    if (history.canUndo())
        lines.add ("Undo: " + named (history.getUndoDescription()));
    if (history.canRedo())
        lines.add ("Right-click to redo: " + named (history.getRedoDescription()));
    return lines.joinIntoString ("\n");
}

void TessaranAudioProcessorEditor::initialise()
{
    // Reached from a click on the Init button and from a right-click on the load button; both
    // replace the whole set of values, so the full refresh follows.
    processor.resetToInit();
    refreshAfterStateOperation();
}

void TessaranAudioProcessorEditor::setMainPageVisible (bool visible)
{
    for (juce::Component* c : { (juce::Component*) &ringCard, (juce::Component*) &amCard, (juce::Component*) masterMixKnob.get(),
                                (juce::Component*) masterOutputKnob.get(), (juce::Component*) qualitySwitch.get(), (juce::Component*) &ringDisplay,
                                (juce::Component*) &amDisplay })
        if (c != nullptr)
            c->setVisible (visible);
}

void TessaranAudioProcessorEditor::showMainPage()
{
    // The flag comes first because layoutContent and paintContent choose the page by it.
    modulationPageActive = false;
    modulationPage.setVisible (false);
    setMainPageVisible (true);
    // Without notification, since a toggle that notified would run onClick and so come back into
    // this method.
    mainPageButton.setToggleState (true, juce::dontSendNotification);
    modulationPageButton.setToggleState (false, juce::dontSendNotification);
    layoutContent();
    repaint();
}

void TessaranAudioProcessorEditor::showModulationPage()
{
    modulationPageActive = true;
    modulationPage.setVisible (true);
    setMainPageVisible (false);
    mainPageButton.setToggleState (false, juce::dontSendNotification);
    modulationPageButton.setToggleState (true, juce::dontSendNotification);
    layoutContent();
    repaint();
}

void TessaranAudioProcessorEditor::showModSubPage (int page) { modulationPage.showSubPage (page); }
void TessaranAudioProcessorEditor::updateContextVisibility() { modulationPage.updateContextVisibility(); }
void TessaranAudioProcessorEditor::updateSourceDisplays() { modulationPage.updateSourceDisplays(); }

// Touches only the knobs whose mode differs from the selected one, which makes it cheap enough to
// call on every tick.
void TessaranAudioProcessorEditor::applyNoteDisplay()
{
    const bool asNote = frequencyDisplayBox.getSelectedId() == 2;
    for (auto* list : { &ringKnobs, &amKnobs })
        for (auto& knob : *list)
            if (knob->showAsNote != asNote)
            {
                knob->showAsNote = asNote;
                knob->refreshText();
            }
}

// Places the cards, their knobs and the bottom strip in content's units. With a content of 1000 x
// 700, w0 is 976 and h0 602; the strip takes 150, an 8 pixel gap follows, and the cards are 444
// high. Each width is taken from what is left, so in a tiny window sizes fall to zero and not
// below.
void TessaranAudioProcessorEditor::layoutMain()
{
    // A layout may be asked for before createMainPage has run, and the code below indexes ten
    // knobs per card and dereferences both waveform knobs.
    if (masterMixKnob == nullptr || masterOutputKnob == nullptr || ringWaveKnob == nullptr || amWaveKnob == nullptr
        || ringKnobs.size() < 10 || amKnobs.size() < 10)
        return;

    // The margins are 12 on the left, right and bottom and 86 at the top, which makes 24 across
    // and 98 down.
    const int W = content.getWidth(), H = content.getHeight();
    const int w0 = juce::jmax (0, W - 24), h0 = juce::jmax (0, H - 98);
    const int bh = juce::jmin (h0, 150);
    const int h1 = h0 - bh;
    const int cardsH = h1 - juce::jmin (h1, 8);

    // Continuing the example, each card is 483 wide with a gap of 10 between them. An odd leftover
    // pixel goes to the right card.
    const int leftW = juce::jmin (w0, (w0 - 10) / 2);
    const int cardGap = juce::jmin (w0 - leftW, 10);
    const int rightW = juce::jmax (0, w0 - leftW - cardGap);
    // Reads the parameter and not lastEffectOrder, which refreshAfterStateOperation sets to -1
    // just before it asks for a layout.
    const bool ringFirst = (int) processor.parameters.getRawParameterValue ("effectOrder")->load() == 0;
    auto& leftCard = ringFirst ? ringCard : amCard;
    auto& rightCard = ringFirst ? amCard : ringCard;
    leftCard.setBounds (12, 86, leftW, cardsH);
    rightCard.setBounds (12 + leftW + cardGap, 86, rightW, cardsH);

    // Six cells in the upper row (knobs 0-4 and the waveform), five in the lower (knobs 5-9), in
    // the card's own coordinates. The knobs stay with their card, so swapping the stages moves
    // only the cards.
    auto layoutCard = [] (EffectCard& card, std::vector<std::unique_ptr<KnobControl>>& knobs, ChoiceKnobControl& wave)
    {
        const int iw = juce::jmax (0, card.getWidth() - 20), ih = juce::jmax (0, card.getHeight() - 64);
        const int r1 = ih / 2;
        const int c6 = juce::jmax (1, iw / 6), c5 = juce::jmax (1, iw / 5);
        int x = 10, left = iw;
        auto take = [&left] (int n) { const int w = juce::jmax (0, juce::jmin (n, left)); left -= w; return w; };
        for (int i = 0; i < 5; ++i)
        {
            const int w = take (c6);
            knobs[(size_t) i]->setBounds (x, 54, w, r1);
            x += w;
        }
        // The last cell takes all that is left, so integer division leaves no gap. In a card 483
        // wide, iw is 463 and c6 is 77: five knobs use 385 and the waveform gets 78.
        wave.setBounds (x, 54, take (left), r1);
        x = 10;
        left = iw;
        for (int i = 5; i < 9; ++i)
        {
            const int w = take (c5);
            knobs[(size_t) i]->setBounds (x, 54 + r1, w, ih - r1);
            x += w;
        }
        // The same in the lower row: c5 is 92, four knobs use 368 and the last gets 95.
        knobs[9]->setBounds (x, 54 + r1, take (left), ih - r1);
    };
    layoutCard (ringCard, ringKnobs, *ringWaveKnob);
    layoutCard (amCard, amKnobs, *amWaveKnob);

    // Bottom strip: first stage's display, the master knobs, the second stage's display.
    const int sw = juce::jmax (0, W - 40), sh = juce::jmax (0, bh - 16);
    // The middle block takes 30 % of the strip, held between 300 and 380. At a content width of
    // 1000, sw is 960 and 30 % is 288, so mw becomes 300 and each display gets (960 - 300 - 20) /
    // 2 = 320.
    const int mw = juce::jlimit (300, 380, (int) (sw * 0.3));
    int left = sw;
    auto take = [&left] (int n) { const int w = juce::jmax (0, juce::jmin (n, left)); left -= w; return w; };
    const int dw = take (juce::jmin (sw, juce::jmax (150, (sw - mw - 20) / 2)));
    const int gap1 = take (10);
    const int masterWidth = take (mw);
    const int gap2 = take (10);
    const int rightDisplay = take (left);
    auto& leftDisplay = ringFirst ? ringDisplay : amDisplay;
    auto& otherDisplay = ringFirst ? amDisplay : ringDisplay;
    // The strip starts at 86 + h1, where paintContent draws its panel; 94 puts the displays 8
    // pixels inside it.
    leftDisplay.setBounds (20, h1 + 94, dw, sh);
    otherDisplay.setBounds (20 + dw + gap1 + masterWidth + gap2, h1 + 94, rightDisplay, sh);

    const int mi = juce::jmax (0, masterWidth - 28);
    const int mx = 20 + dw + gap1 + 14;
    const int mh = juce::jmax (0, bh - 24);
    masterMixKnob->setBounds (mx, h1 + 98, mi / 2, mh);
    // The second knob gets the odd pixel when mi does not divide evenly.
    masterOutputKnob->setBounds (mx + mi / 2, h1 + 98, mi - mi / 2, mh);

    // The quality switch stands between the two master knobs, where neither draws anything: its
    // caption on their captions' line, its segments beside their dials. Nothing else moves.
    if (qualitySwitch != nullptr)
    {
        // Works out the dial size from the space of one master knob. In the 1000 x 700 example mh
        // is 126 and mi 272, so d is the smaller of 84 and 128. The block then starts at y 552 and
        // is centred on x 500, the seam between the two knobs.
        const int d = juce::jlimit (20, 118, juce::jmin (mh - 42, mi / 2 - 8));
        const int blockTop = h1 + 98 + mh / 2 - (d + 39) / 2;
        const int centre = mx + mi / 2;
        qualitySwitch->setBounds (centre - QualitySwitch::preferredWidth / 2, blockTop, QualitySwitch::preferredWidth, 17 + d);
    }
}

void TessaranAudioProcessorEditor::refreshAfterStateOperation()
{
    // No order has the value -1, so the next tick sees a change and renews the caption, and the
    // main page's layout if that page is showing.
    lastEffectOrder = -1;
    updateContextVisibility();
    updateSourceDisplays();
    applyNoteDisplay();
    layoutContent();
    repaint();
}

//==============================================================================
void TessaranAudioProcessorEditor::timerCallback()
{
    // Steps named up to now are counted as seen; from here the user's next gesture can again give
    // its name to an unnamed step.
    undoStepNamer.namedStepsSeen = processor.namedTransactionCount.load();
    applyNoteDisplay();

    const int order = (int) effectOrderValue->load();
    if (order != lastEffectOrder)
    {
        lastEffectOrder = order;
        const auto caption = orderCaption (order);
        // lastEffectOrder may have been reset without the order changing, so the text is compared
        // before the button is repainted.
        if (orderButton.getButtonText() != caption)
        {
            orderButton.setButtonText (caption);
            orderButton.repaint();
        }
        // On the modulation page the cards are hidden; showMainPage lays them out again with the
        // current order.
        if (! modulationPageActive)
            layoutMain();
    }

    for (auto* list : { &ringKnobs, &amKnobs })
        for (auto& knob : *list)
            knob->refreshText();
    // A readout that is being typed into is left alone, since a refresh would replace the user's
    // text.
    for (auto* wave : { ringWaveKnob.get(), amWaveKnob.get() })
        if (wave != nullptr && ! wave->getReadout().isBeingEdited())
        {
            wave->refreshReadout();
            wave->refreshTooltip();
        }
    masterMixKnob->refreshText();
    masterOutputKnob->refreshText();
    qualitySwitch->refresh();
    modulationPage.refreshReadouts();

    updateContextVisibility();
    updateSourceDisplays();
    ringDisplay.refresh();
    amDisplay.refresh();
    updateMidiLearnVisuals();
}

//==============================================================================
// A new size from outside (the host, the window's border, the resize corner) is a new size in the
// editor's own units; the zoom's own resizes keep the one they were made from, and only the
// user's own sizes (not one fitted to the screen) are remembered.
void TessaranAudioProcessorEditor::resized()
{
    const double z = zoomPercent / 100.0;
    // A size that equals the scaled unzoomedSize is the editor's own and is ignored, because
    // converting it back could lose a unit: at 50 %, 801 units make 400 or 401 pixels, which would
    // return as 800 or 802.
    if (! zooming && (juce::roundToInt (unzoomedSize.x * z) != getWidth() || juce::roundToInt (unzoomedSize.y * z) != getHeight()))
    {
        unzoomedSize = { juce::roundToInt (getWidth() / z), juce::roundToInt (getHeight() / z) };
        // A window made smaller to fit this screen keeps the size to open at on a larger one.
        if (sizeRestored && ! tessaran::editor::isFittingToScreen())
            rememberedSize = unzoomedSize;
    }
    // Runs for the zoom's own resizes too, so content always matches the current size and zoom.
    placeContent();
}

void TessaranAudioProcessorEditor::layoutContent()
{
    // During construction sizeRestored is still false, so a layout made then cannot overwrite the
    // stored values before they are read.
    if (sizeRestored)
        recordSize();
    layoutTopBar();
    // The same rectangle that paintContent uses for this page: 12 at the sides and bottom, 86 at
    // the top.
    if (modulationPageActive)
        modulationPage.setBounds (12, 86, juce::jmax (0, content.getWidth() - 24), juce::jmax (0, content.getHeight() - 98));
    else
        layoutMain();
    // Both overlays follow the size even while hidden. A visible one is raised again above the
    // page, without taking the focus, and the about overlay comes last, so it ends on top.
    for (auto* overlay : { (juce::Component*) &presetBrowser, (juce::Component*) &aboutOverlay })
    {
        overlay->setBounds (content.getLocalBounds());
        if (overlay->isVisible())
            overlay->toFront (false);
    }
}

void TessaranAudioProcessorEditor::layoutTopBar()
{
    const int W = content.getWidth(), H = content.getHeight();
    const int tw = juce::jmax (0, W - 28);
    // The bar is 74 high at most, which leaves 54 here; text cells are then 50 high and start at y
    // 12.
    const int th = juce::jmax (0, juce::jmin (H, 74) - 20);

    int x = 14;
    int left = tw;
    // x and left are shared by the helpers below: each cell takes its width from left and moves x
    // on. Both blocks reset the two before placing their first cell.
    auto take = [&left] (int n) { const int w = juce::jmax (0, juce::jmin (n, left)); left -= w; return w; };
    auto textCell = [&] (juce::Component& c, int width)
    {
        const int w = take (width);
        c.setBounds (x + 2, 12, juce::jmax (0, w - 4), juce::jmax (0, th - 4));
        x += w;
    };
    // Centres a 44 x 44 button in its cell; in a cell 46 wide that leaves one pixel on each side.
    auto squareCell = [&] (juce::Component& c, int width)
    {
        const int w = take (width);
        c.setBounds (x + w / 2 - 22, th / 2 - 12, 44, 44);
        x += w;
    };
    auto gap = [&] (int n) { x += take (n); };

    // Right block first: it keeps its width; the left part gets the rest.
    const int rb = juce::jmin (tw, 432);
    // 432 is the exact sum of the cells and gaps in the right block (128 + 6 + 46 + 2 + 46 + 2 +
    // 66 + 2 + 66 + 2 + 66). Changing one of them means changing this number as well.
    const int leftWidth = tw - rb;
    {
        left = rb;
        x = 14 + leftWidth;
        textCell (limiterModeBox, 128);
        gap (6);
        squareCell (helpButton, 46);
        gap (2);
        if (undoRedoButton != nullptr)
            squareCell (*undoRedoButton, 46);
        gap (2);
        textCell (saveButton, 66);
        gap (2);
        textCell (loadButton, 66);
        gap (2);
        textCell (initButton, juce::jmin (66, left));
    }
    {
        // The left cells and gaps add up to 738. With the right block and the two margins of 14,
        // they all get their full width from a content width of 1198 upwards.
        left = leftWidth;
        x = 14;
        const int logoWidth = take (244);
        logoLabel.setBounds (14, 6, logoWidth, th);
        x += logoWidth;
        gap (4);
        textCell (mainPageButton, 76);
        textCell (modulationPageButton, 104);
        gap (4);
        textCell (orderButton, 160);
        gap (4);
        textCell (frequencyDisplayBox, 92);
        if (diceButton != nullptr)
        {
            gap (4);
            squareCell (*diceButton, 46);
        }
    }

}

//==============================================================================
// Only what the zoomed content leaves uncovered (a fraction of a pixel at its edges).
void TessaranAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF171719));
}

// Draws what lies behind the controls. The numbers repeat those of layoutTopBar, layoutMain and
// layoutContent, so a margin changed in one place must be changed in the other.
void TessaranAudioProcessorEditor::paintContent (juce::Graphics& g)
{
    const int W = content.getWidth(), H = content.getHeight();
    const int B = juce::jmin (H, 74);
    g.fillAll (juce::Colour (0xFF171719));

    g.setColour (juce::Colour (0xFF101012));
    g.fillRect (0, 0, W, B);
    topBarGrid.draw (g, juce::Rectangle<int> (0, 0, W, B).toFloat(), 0.2f, 0.75f);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xB845C9FF), 0.0f, 0.0f, juce::Colour (0xB82F7CFF), (float) W, 0.0f, false));
    g.fillRect (0, B - 2, W, 2);

    paintLogo (g);

    const int aw = juce::jmax (0, W - 24), ah = juce::jmax (0, H - 98);
    const juce::Colour outline (0xFF7D7D86);
    if (modulationPageActive)
    {
        const int hh = juce::jmin (ah, 54);
        const juce::Rectangle<float> header (12.0f, 86.0f, (float) aw, (float) hh);
        g.setColour (juce::Colour (0xFF141416));
        g.fillRoundedRectangle (header, 6.0f);
        tessaran::editor::drawFineGrid (g, header, outline, 0.125f, 20.0f);
        g.setColour (juce::Colour (0x667D7D86));
        g.drawRoundedRectangle (13.0f, 87.0f, (float) (aw - 2), (float) (hh - 2), 6.0f, 1.0f);
        // The matrix rows have no frames of their own, unlike the LFO and Wander panels, so their
        // common background is drawn here.
        if (modulationPage.getSubPage() == 2)
        {
            // At a content height of 700, ah is 602 and r is 548; after the gap of 5 the panel
            // runs from y 145 to 688, 12 above the lower edge.
            const int r = ah - hh, gapHeight = juce::jmin (r, 5);
            const juce::Rectangle<float> panel (12.0f, (float) (86 + hh + gapHeight), (float) aw, (float) (r - gapHeight));
            g.setColour (juce::Colour (0xFF141416));
            g.fillRoundedRectangle (panel, 7.0f);
            pageGrid.draw (g, panel.reduced (2.0f), 0.245f, 0.16f);
            g.setColour (juce::Colour (0x707D7D86));
            g.drawRoundedRectangle (panel.reduced (1.0f), 7.0f, 1.0f);
        }
    }
    else
    {
        const int bh = juce::jmin (ah, 150);
        const juce::Rectangle<float> bottom (12.0f, (float) (H - 12 - bh), (float) aw, (float) bh);
        g.setColour (juce::Colour (0xFF121214));
        g.fillRoundedRectangle (bottom, 7.0f);
        pageGrid.draw (g, bottom, 0.2f, 0.75f);
        g.setColour (juce::Colour (0x597D7D86));
        g.drawRoundedRectangle (bottom.reduced (1.0f), 7.0f, 1.0f);
    }
}

// Draws a dark plate with the logo over it, stretched to the label's bounds. The scaled copy is
// cached in scaledLogo and made anew only when its size in device pixels changes, for example
// after a zoom.
void TessaranAudioProcessorEditor::paintLogo (juce::Graphics& g)
{
    if (! logoImage.isValid())
        return;
    const auto bounds = logoLabel.getBounds().toFloat();
    g.setColour (juce::Colour (0xFF07070A));
    g.fillRoundedRectangle (bounds.getX() + 1.0f, bounds.getY() + 1.5f, juce::jmax (0.0f, bounds.getWidth() - 2.0f),
                            juce::jmax (0.0f, bounds.getHeight() - 3.0f), 4.0f);

    const juce::Rectangle<float> target (bounds.getX(), bounds.getY() + 0.5f, bounds.getWidth(), bounds.getHeight() - 1.0f);
    if (target.isEmpty())
        return;

    // Resample once per device-pixel size; ordinary repaints draw the cached image.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Size in real pixels: a target of 244 x 53 at a scale of 1.5 needs an image of 366 x 80.
    const int pw = juce::jmax (1, juce::roundToInt (target.getWidth() * scale));
    const int ph = juce::jmax (1, juce::roundToInt (target.getHeight() * scale));
    if (! scaledLogo.isValid() || scaledLogo.getWidth() != pw || scaledLogo.getHeight() != ph)
    {
        if (logoImage.getWidth() == pw && logoImage.getHeight() == ph)
        {
            // Images share their pixels by reference, so this copies nothing and skips a needless
            // resampling.
            scaledLogo = logoImage;
        }
        else
        {
            // The image has no alpha channel and starts out black, so transparent parts of the
            // logo come out black.
            scaledLogo = juce::Image (juce::Image::RGB, pw, ph, true);
            juce::Graphics sg (scaledLogo);
            sg.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            sg.drawImageTransformed (logoImage, juce::AffineTransform::scale ((float) pw / (float) logoImage.getWidth(),
                                                                              (float) ph / (float) logoImage.getHeight()));
        }
    }
    // Maps the cached pixels back to the target's units. At a scale of 1.5 the factor across is
    // 244 / 366, which the context's own scale cancels, so each cached pixel lands on about one
    // device pixel.
    g.drawImageTransformed (scaledLogo, juce::AffineTransform::scale (target.getWidth() / (float) pw, target.getHeight() / (float) ph)
                                            .translated (target.getX(), target.getY()));
}
