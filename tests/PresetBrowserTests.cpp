#include "TestHelpers.h"

#include "editor/PluginEditor.h"

using Editor = TessaranAudioProcessorEditor;
using namespace testing_support;

TEST (PresetBrowser, BrowsesAuditionsAndCancelsBackToTheSound)
{
    TessaranAudioProcessor p;
    Editor editor (p);
    auto& browser = editor.getPresetBrowser();
    const auto folder = TessaranAudioProcessor::getUserPresetFolder();
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*.tspreset"))
        f.deleteFile();

    editor.openPresetBrowser (true);
    EXPECT_EQ (browser.getStatus().getText(), "0 user presets in  " + folder.getFullPathName());
    browser.cancel();

    // Save three presets (the last one twice: it replaces the file).
    for (const auto& [name, wave] : { std::pair<const char*, float> { "a10", 3.0f }, { "A2", 5.0f }, { "a1", 8.0f }, { "a1", 9.0f } })
    {
        p.setParameterPlain ("ringWave", wave);
        editor.openPresetBrowser (false);
        EXPECT_EQ (browser.getMode(), 1);
        browser.getNameEditor().setText (name);
        browser.saveNamedPreset();
        EXPECT_EQ (browser.getMode(), 0);
        EXPECT_EQ (browser.getStatus().getText(), juce::String ("SAVED:  ") + name);
    }

    // The list shows the folder (its order and the audition's rules are the preset tests'); each
    // row selected auditions its file, and cancel goes back to the sound before browsing.
    p.setParameterPlain ("ringWave", 1.0f);
    editor.openPresetBrowser (true);
    EXPECT_EQ (browser.getStatus().getText(), "3 user presets in  " + folder.getFullPathName());
    ASSERT_EQ (browser.getFiles().size(), 3);

    browser.commitSelectedPreset();
    EXPECT_EQ (browser.getStatus().getText(), "Select a preset first.");
    EXPECT_EQ (browser.getMode(), 2);

    for (int row = 0; row < 3; ++row)
    {
        const auto name = browser.getFiles()[row].getFileNameWithoutExtension();
        const float wave = name == "a1" ? 9.0f : name == "A2" ? 5.0f : 3.0f; // what each was saved with
        browser.getList().selectRow (row);
        EXPECT_EQ (browser.getStatus().getText(), "AUDITIONING:  " + name);
        EXPECT_EQ (getPlain (p, "ringWave"), wave) << name;
    }
    browser.cancel();
    EXPECT_EQ (getPlain (p, "ringWave"), 1.0f);
    EXPECT_FALSE (browser.isVisible());

    // Commit keeps the auditioned sound; the file saved twice holds the second sound.
    editor.openPresetBrowser (true);
    browser.getList().selectRow (0);
    browser.commitSelectedPreset();
    EXPECT_EQ (browser.getMode(), 0);
    EXPECT_EQ (getPlain (p, "ringWave"), 9.0f);
}

TEST (PresetBrowser, PanelSizes)
{
    TessaranAudioProcessor p;
    Editor editor (p);
    auto& browser = editor.getPresetBrowser();
    struct Case { int w, h; bool loading; juce::Rectangle<int> panel; };
    const Case cases[] = { { 1200, 620, true, { 240, 40, 720, 540 } }, { 1200, 620, false, { 240, 195, 720, 230 } },
                           { 1800, 1100, true, { 540, 245, 720, 610 } } };
    for (const auto& c : cases)
    {
        editor.setSize (c.w, c.h);
        editor.openPresetBrowser (c.loading);
        EXPECT_EQ (browser.getPanelBounds(), c.panel) << c.w << "x" << c.h;
        browser.cancel();
    }
}
