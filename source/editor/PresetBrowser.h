/*
 * Lets one panel switch between saving and loading, with mode holding which of the two is open, or
 * closed. The panel is also the model of its own list, so the list asks it for rows and reports
 * selections and double clicks back to it, while files and session carry the state between those
 * calls.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "RightClickable.h"
#include "processor/PresetStorage.h"

class TessaranAudioProcessor;

namespace tessaran::editor
{
// The panel over the editor for saving the sound as a preset and for browsing presets, where a
// click auditions a preset and CANCEL returns to the sound from before browsing.
class PresetBrowser : public juce::Component, public juce::ListBoxModel
{
public:
    enum Mode { closed = 0, saving = 1, loading = 2 };

    explicit PresetBrowser (TessaranAudioProcessor& processor);

    std::function<void()> onStateChanged;

    void openForSaving (const juce::File& folder);
    void openForLoading (const juce::File& folder);
    void refreshPresetList();
    void commitSelectedPreset();
    void saveNamedPreset();
    void cancel();

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void setHelpTexts (const juce::String& name, const juce::String& list, const juce::String& action,
                       const juce::String& cancel, const juce::String& refresh);

    int getMode() const noexcept { return mode; }
    juce::Label& getStatus() noexcept { return statusLabel; }
    juce::TextEditor& getNameEditor() noexcept { return nameEditor; }
    juce::ListBox& getList() noexcept { return presetList; }
    // Refers to the live array, so later changes show through it, and it lasts no longer than the
    // browser.
    const juce::Array<juce::File>& getFiles() const noexcept { return files; }
    juce::Rectangle<int> getPanelBounds() const noexcept { return panel; }
    bool hasAuditioned() const noexcept { return session.hasAuditioned(); }

private:
    void close();

    // Held by reference, so the processor must outlive the browser.
    TessaranAudioProcessor& processor;
    int mode = closed;
    juce::File folder;
    juce::Array<juce::File> files;
    presets::BrowsingSession session;
    juce::Rectangle<int> panel;
    juce::Label titleLabel, subtitleLabel, statusLabel;
    juce::TextEditor nameEditor;
    // Receives this object as its model while the browser is still being constructed. As a member
    // it is destroyed before the ListBoxModel base it points to.
    juce::ListBox presetList { "TessaranPresetList", this };
    PlainTextButton actionButton { "SAVE" }, cancelButton { "CANCEL" }, refreshButton { "REFRESH" };
};
}
