#include "TestHelpers.h"

#include "editor/PluginEditor.h"

using Editor = TessaranAudioProcessorEditor;
using namespace testing_support;

namespace
{
juce::File settingsFile() { return Editor::settingsOptions().getDefaultFile(); }

void writeSettings (int version, int width, int height)
{
    juce::PropertiesFile file (Editor::settingsOptions());
    file.clear();
    file.setValue ("editorSizeVersion", version);
    file.setValue ("editorWidth", width);
    file.setValue ("editorHeight", height);
    file.saveIfNeeded();
}

void pumpMessages (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }
}

TEST (EditorFrame, RestoresItsSizeFromSettingsAndState)
{
    struct Case { const char* name; int fileVersion, fileW, fileH; int stateVersion, stateW, stateH; int expectW, expectH; };
    const Case cases[] = {
        { "no file", -1, 0, 0, 0, -1, -1, 1200, 620 },
        { "file version 2 ignored", 2, 1500, 700, 0, -1, -1, 1200, 620 },
        { "state overrides the width only", 3, 1500, 700, 3, 1300, -1, 1300, 700 },
        { "state below version 3 ignored", 3, 1500, 700, 2, 1300, 900, 1500, 700 },
        { "too wide, too low", 3, 2000, 300, 0, -1, -1, 1800, 560 },
        { "too narrow, too high", 3, 1000, 2000, 0, -1, -1, 1200, 1100 },
    };
    for (const auto& c : cases)
    {
        settingsFile().deleteFile();
        if (c.fileVersion >= 0)
            writeSettings (c.fileVersion, c.fileW, c.fileH);
        TessaranAudioProcessor p;
        auto root = p.parameters.state;
        if (c.stateVersion > 0)
            root.setProperty ("uiSizeVersion", c.stateVersion, nullptr);
        if (c.stateW >= 0)
            root.setProperty ("uiWidth", c.stateW, nullptr);
        if (c.stateH >= 0)
            root.setProperty ("uiHeight", c.stateH, nullptr);

        Editor editor (p);
        EXPECT_EQ (editor.getWidth(), c.expectW) << c.name;
        EXPECT_EQ (editor.getHeight(), c.expectH) << c.name;
    }
    settingsFile().deleteFile();
}

TEST (EditorFrame, RecordsResizesWithoutUndoAndWritesMarkersOnClose)
{
    settingsFile().deleteFile();
    TessaranAudioProcessor p;
    p.parameters.state.setProperty ("uiSizeVersion", 3, nullptr);
    p.parameters.state.setProperty ("uiHeight", 900, nullptr);
    {
        Editor editor (p);
        // The resizes while the editor is built do not record their in-between sizes.
        EXPECT_EQ ((int) p.parameters.state.getProperty ("uiHeight"), 900);
        p.parameters.state.removeProperty ("uiSizeVersion", nullptr);
        editor.setSize (1400, 700);
        EXPECT_EQ ((int) p.parameters.state.getProperty ("uiWidth"), 1400);
        EXPECT_EQ ((int) p.parameters.state.getProperty ("uiHeight"), 700);
        EXPECT_FALSE (p.undoManager.canUndo());
        EXPECT_FALSE (p.parameters.state.hasProperty ("uiSizeVersion"));
        p.requestMidiLearn ("ringMix");
        EXPECT_GE (p.midiLearnSlot.load(), 0);
    }
    EXPECT_EQ ((int) p.parameters.state.getProperty ("uiSizeVersion"), 3);
    EXPECT_EQ (p.midiLearnSlot.load(), -1); // closing cancels an armed learn
    EXPECT_EQ (p.midiLearnTarget, -1);

    juce::PropertiesFile file (Editor::settingsOptions());
    EXPECT_EQ (file.getIntValue ("editorSizeVersion"), 3);
    EXPECT_EQ (file.getIntValue ("editorWidth"), 1400);
    EXPECT_EQ (file.getIntValue ("editorHeight"), 700);

    // A new editor reopens at the recorded size.
    Editor again (p);
    EXPECT_EQ (again.getWidth(), 1400);
}

TEST (EditorFrame, AnUnreadableSettingsFileIsNeverOverwritten)
{
    const auto file = settingsFile();
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("<<< not a settings file");
    TessaranAudioProcessor p;
    {
        Editor editor (p);
        EXPECT_EQ (editor.getWidth(), 1200);
        editor.setSize (1500, 800);
    }
    EXPECT_EQ (file.loadFileAsString(), "<<< not a settings file");
    file.deleteFile();
}

TEST (EditorFrame, OrderButtonFollowsTheParameterWithinATick)
{
    TessaranAudioProcessor p;
    Editor editor (p);
    EXPECT_EQ (editor.getOrderButton().getButtonText(), "RING  >  AM");
    p.requestOrderSwap();
    pumpMessages (80);
    EXPECT_EQ (editor.getOrderButton().getButtonText(), "AM  >  RING");
    ASSERT_TRUE (p.performUndo());
    pumpMessages (80);
    EXPECT_EQ (editor.getOrderButton().getButtonText(), "RING  >  AM");
}

TEST (EditorFrame, TopBarCellsAt1200By620)
{
    TessaranAudioProcessor p;
    Editor editor (p);
    editor.setSize (1200, 620);
    EXPECT_EQ (editor.getLogoBounds(), juce::Rectangle<int> (14, 6, 244, 54));
    EXPECT_EQ (editor.getOrderButton().getBounds(), juce::Rectangle<int> (448, 12, 156, 50));
}

TEST (EditorFrame, PagesRememberTheSubPage)
{
    TessaranAudioProcessor p;
    Editor editor (p);
    EXPECT_FALSE (editor.isModulationPageActive());
    editor.showModulationPage();
    editor.showModSubPage (1);
    editor.showMainPage();
    editor.showModulationPage();
    EXPECT_TRUE (editor.isModulationPageActive());
    EXPECT_EQ (editor.getModSubPage(), 1);
}
