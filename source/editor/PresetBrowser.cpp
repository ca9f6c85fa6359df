/*
 * Runs one overlay panel in two modes, saving a named preset or browsing a folder of them, with
 * the mode deciding which controls show, how the panel is laid out and which actions respond.
 * Opening for loading begins a session before any row can be chosen; selecting a row auditions
 * that file at once, so LOAD only commits what is already sounding, while CANCEL asks the session
 * to put the earlier sound back. Saving needs no session and commits it on opening. The exits
 * through LOAD, SAVE and CANCEL settle the session before the panel closes.
 */
#include "PresetBrowser.h"

#include "ZorvLookAndFeel.h"
#include "processor/PluginProcessor.h"

namespace tessaran::editor
{
PresetBrowser::PresetBrowser (TessaranAudioProcessor& p) : processor (p), session (p)
{
    setVisible (false);
    setAlwaysOnTop (true);

    styleLabel (titleLabel, 19.0f, juce::Justification::centredLeft);
    titleLabel.setFont (juce::Font (19.0f, juce::Font::bold));
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (0xFF45C9FF));
    styleLabel (subtitleLabel, 11.5f, juce::Justification::centredLeft);
    subtitleLabel.setColour (juce::Label::textColourId, juce::Colour (0xB8E9E9ED));
    styleLabel (statusLabel, 11.0f, juce::Justification::centredLeft);
    statusLabel.setColour (juce::Label::textColourId, juce::Colour (0xC2E9E9ED));

    nameEditor.setTextToShowWhenEmpty ("Preset name", juce::Colour (0x4CE9E9ED));
    nameEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xFF111114));
    nameEditor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x7A45C9FF));
    nameEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xFF45C9FF));
    nameEditor.onReturnKey = [this] { if (mode == saving) saveNamedPreset(); };

    presetList.setColour (juce::ListBox::backgroundColourId, juce::Colour (0xFF111114));
    presetList.setColour (juce::ListBox::outlineColourId, juce::Colour (0x7A7D7D86));
    presetList.setOutlineThickness (1);
    presetList.setRowHeight (30);

    // The button is shared by both modes, so the choice is made at click time. While closed it
    // falls to saveNamedPreset(), whose own mode check rejects it.
    actionButton.onClick = [this] { mode == loading ? commitSelectedPreset() : saveNamedPreset(); };
    cancelButton.onClick = [this] { cancel(); };
    refreshButton.onClick = [this] { refreshPresetList(); };

    for (juce::Component* c : { (juce::Component*) &titleLabel, (juce::Component*) &subtitleLabel, (juce::Component*) &statusLabel,
                                (juce::Component*) &nameEditor, (juce::Component*) &presetList, (juce::Component*) &actionButton,
                                (juce::Component*) &cancelButton, (juce::Component*) &refreshButton })
        addAndMakeVisible (c);
}

void PresetBrowser::openForSaving (const juce::File& presetFolder)
{
    folder = presetFolder;
    folder.createDirectory();
    mode = saving;
    titleLabel.setText ("SAVE TESSARAN PRESET", juce::dontSendNotification);
    subtitleLabel.setText ("Save the complete Tessaran sound, order and modulation state.", juce::dontSendNotification);
    statusLabel.setText (folder.getFullPathName(), juce::dontSendNotification);
    nameEditor.setText ("Tessaran Preset", false);
    actionButton.setButtonText ("SAVE");
    nameEditor.setVisible (true);
    presetList.setVisible (false);
    refreshButton.setVisible (false);
    session.commit(); // no snapshot while saving
    // The name field can take keyboard focus only once it is showing, so the panel is made visible
    // before the focus call below.
    setVisible (true);
    toFront (true);
    // Showing the panel does not change its size, so no layout would follow by itself, and the
    // panel height depends on the mode just set.
    resized();
    nameEditor.grabKeyboardFocus();
    nameEditor.selectAll();
}

void PresetBrowser::openForLoading (const juce::File& presetFolder)
{
    folder = presetFolder;
    folder.createDirectory();
    mode = loading;
    session.begin();
    titleLabel.setText ("TESSARAN PRESET BROWSER", juce::dontSendNotification);
    subtitleLabel.setText ("Single-click to audition. LOAD keeps the selection; CANCEL restores the sound from before browsing.",
                           juce::dontSendNotification);
    actionButton.setButtonText ("LOAD");
    nameEditor.setVisible (false);
    presetList.setVisible (true);
    refreshButton.setVisible (true);
    // Needs mode to be loading already, because getNumRows() reports no rows otherwise.
    refreshPresetList();
    setVisible (true);
    toFront (true);
    resized();
}

// Rereads the folder without touching the session, so CANCEL after a refresh still returns to the
// sound from before browsing.
void PresetBrowser::refreshPresetList()
{
    files = presets::list (folder);
    presetList.updateContent();
    // Row numbers index the new file array, so an old selection could now point at a different
    // preset. The change reported for an empty selection carries row -1, which
    // selectedRowsChanged() ignores.
    presetList.deselectAllRows();
    const int n = files.size();
    statusLabel.setText (juce::String (n) + " user preset" + (n == 1 ? "" : "s") + " in  " + folder.getFullPathName(),
                         juce::dontSendNotification);
}

int PresetBrowser::getNumRows() { return mode == loading ? files.size() : 0; }

void PresetBrowser::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (mode != loading || row < 0 || row >= files.size())
        return;
    if (selected)
    {
        g.setColour (juce::Colour (0x3D45C9FF));
        g.fillRoundedRectangle (2.0f, 2.0f, (float) width - 4.0f, (float) height - 4.0f, 4.0f);
    }
    else if (row % 2 == 1)
    {
        g.fillAll (juce::Colour (0x06FFFFFF));
    }
    g.setColour (juce::Colour (selected ? 0xFFFFFFFF : 0xD1E9E9ED));
    g.setFont (juce::Font (12.0f, selected ? juce::Font::bold : juce::Font::plain));
    g.drawText (files[row].getFileNameWithoutExtension(), 12, 0, width - 24, height, juce::Justification::centredLeft, true);
}

// Reached by arrow keys as well as clicks, so moving through the list auditions each row it lands
// on. A failed audition leaves the status text alone and sends no onStateChanged.
void PresetBrowser::selectedRowsChanged (int row)
{
    if (mode != loading || row < 0 || row >= files.size())
        return;
    if (! session.audition (files[row]))
        return;
    statusLabel.setText ("AUDITIONING:  " + files[row].getFileNameWithoutExtension(), juce::dontSendNotification);
    if (onStateChanged)
        onStateChanged();
}

// The first click has already selected and auditioned the row; this only commits the list's
// current selection.
void PresetBrowser::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    if (row >= 0 && row < files.size())
        commitSelectedPreset();
}

void PresetBrowser::commitSelectedPreset()
{
    if (mode != loading)
        return;
    if (presetList.getSelectedRow() < 0)
    {
        statusLabel.setText ("Select a preset first.", juce::dontSendNotification);
        return;
    }
    session.commit();
    close();
}

void PresetBrowser::saveNamedPreset()
{
    if (mode != saving)
        return;
    const auto file = presets::save (processor, folder, nameEditor.getText());
    // An empty File means the save failed. The panel stays open with the typed name intact so the
    // user can try again.
    if (file == juce::File())
    {
        statusLabel.setText ("Could not save preset.", juce::dontSendNotification);
        return;
    }
    statusLabel.setText ("SAVED:  " + file.getFileNameWithoutExtension(), juce::dontSendNotification);
    session.commit();
    close();
}

void PresetBrowser::cancel()
{
    // The mode test comes first so that the session is asked to restore only when browsing. The
    // restore must precede the commit, which ends the session in either mode.
    const bool restored = mode == loading && session.cancel();
    session.commit();
    if (restored && onStateChanged)
        onStateChanged();
    close();
}

// Does not settle the session; callers do that first. With mode closed the list reports no rows
// and the load and save actions return early.
void PresetBrowser::close()
{
    mode = closed;
    setVisible (false);
}

void PresetBrowser::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xC2000000));
    const auto p = panel.toFloat();
    g.setColour (juce::Colour (0xFF171719));
    g.fillRoundedRectangle (p, 11.0f);
    drawFineGrid (g, p.reduced (2.0f), juce::Colour (0xFF7D7D86), 0.085f, 24.0f);
    g.setColour (juce::Colour (0xE645C9FF));
    g.drawRoundedRectangle (p.getX() + 0.5f, p.getY() + 0.5f, p.getWidth() - 1.0f, p.getHeight() - 1.0f, 11.0f, 1.4f);
}

void PresetBrowser::resized()
{
    const int W = getWidth(), H = getHeight();
    // The loading panel follows the height with 40 units free above and below, held between 360
    // and 610: a height of 620 gives 540. Saving uses a fixed 230.
    const int ph = mode == loading ? (H < 440 ? 360 : H < 690 ? H - 80 : 610) : 230;
    const int pw = W < 540 ? 460 : W < 800 ? W - 80 : 720;
    const int x0 = W / 2 - pw / 2, y0 = H / 2 - ph / 2;
    panel = { x0, y0, pw, ph };

    const int x = x0 + 22, width = pw - 44;
    // Splits the inner height into title, subtitle, gap, a flexible middle and the button strip.
    // Loading at height 620: 504 - 30 - 38 - 4 - 38 leaves 394 for the middle.
    const int a = juce::jmax (ph - 36, 0);
    const int t = juce::jmin (a, 30);
    titleLabel.setBounds (x, y0 + 18, width, t);
    const int s = juce::jmin (a - t, 38);
    subtitleLabel.setBounds (x, y0 + 18 + t, width, s);
    const int r = a - t - s;
    const int g = juce::jmin (r, 4);
    const int b = juce::jmin (r - g, 38);
    const int m = r - g - b;
    const int yc = y0 + 18 + t + s + g;

    // Centres the buttons in their strip with 3 units above and below, so a strip of 38 gives
    // buttons 32 high.
    const int by = yc + m + 3, bh = b < 7 ? 0 : juce::jmax (b, 6) - 6;
    actionButton.setBounds (x0 + pw - 224, by, 99, bh);
    cancelButton.setBounds (x0 + pw - 119, by, 94, bh);
    refreshButton.setBounds (mode == loading ? juce::Rectangle<int> (x0 + 25, by, 99, bh) : juce::Rectangle<int>());

    // The status line takes the bottom 30 of the middle. The list gets the rest less 4 units at
    // each end, so a middle of 394 gives 356.
    const int sh = juce::jmin (m, 30);
    statusLabel.setBounds (x, yc + m - sh, width, sh);
    if (mode == loading)
        presetList.setBounds (x, yc + 4, width, juce::jmax (m - sh - 8, 0));
    else
        nameEditor.setBounds (x, yc, width, juce::jmin (m - sh, 38));
}

void PresetBrowser::setHelpTexts (const juce::String& name, const juce::String& list, const juce::String& action,
                                  const juce::String& cancel, const juce::String& refresh)
{
    nameEditor.setTooltip (name);
    presetList.setTooltip (list);
    // One text serves both SAVE and LOAD, since the modes share this button.
    actionButton.setTooltip (action);
    cancelButton.setTooltip (cancel);
    refreshButton.setTooltip (refresh);
}
}
