#include "TestHelpers.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "editor/PluginEditor.h"
#include "editor/WindowPlacement.h"

using Editor = TessaranAudioProcessorEditor;
using tessaran::editor::movedInto;

namespace
{
const auto ctrl = juce::ModifierKeys::commandModifier;

// The Standalone app's window as the app builds it: the framework's window around the plug-in,
// kept on screen. The plug-in is created as the app creates it (as a standalone one).
struct StandaloneWindow
{
    StandaloneWindow()
    {
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
        window = std::make_unique<juce::StandaloneFilterWindow> ("Tessaran", juce::Colours::black, nullptr, false);
        onScreen = std::make_unique<tessaran::editor::KeepOnScreen> (*window);
    }
    ~StandaloneWindow()
    {
        onScreen = nullptr;
        window = nullptr;
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;
    }
    Editor& editor() { return *dynamic_cast<Editor*> (window->getAudioProcessor()->getActiveEditor()); }
    juce::Rectangle<int> outer() { return tessaran::editor::outerBounds (*window); }
    juce::Point<int> frame() { return { window->getWidth() - editor().getWidth(), window->getHeight() - editor().getHeight() }; }

    std::unique_ptr<juce::StandaloneFilterWindow> window;
    std::unique_ptr<tessaran::editor::KeepOnScreen> onScreen;
};

juce::Rectangle<int> screen() { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea; }
}

// Moved only: the right and bottom edges come in first, then the left and top ones, so a window
// larger than the area keeps its top-left corner (the title bar) inside.
TEST (WindowPlacement, MovedIntoTheArea)
{
    const juce::Rectangle<int> area (0, 0, 1920, 1200), second (1920, 0, 1280, 1024);
    struct Case { const char* name; juce::Rectangle<int> window, area; juce::Point<int> expect; };
    const Case cases[] = {
        { "inside", { 359, 261, 1208, 684 }, area, { 359, 261 } },
        { "touching every edge", { 0, 0, 1920, 1200 }, area, { 0, 0 } },
        { "past the right and bottom edges", { 359, 261, 1808, 994 }, area, { 112, 206 } },
        { "one pixel past the right edge", { 713, 0, 1208, 684 }, area, { 712, 0 } },
        { "past the left and top edges", { -40, -25, 1208, 684 }, area, { 0, 0 } },
        { "far off to the left of the second screen", { 100, 50, 1208, 684 }, second, { 1920, 50 } },
        { "past the second screen's right edge", { 2900, 500, 1208, 684 }, second, { 1992, 340 } },
        { "wider than the area", { 500, 100, 2000, 684 }, area, { 0, 100 } },
        { "taller than the area", { 500, 700, 1208, 1300 }, area, { 500, 0 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (movedInto (c.window, c.area).getPosition(), c.expect) << c.name;
}

// Zoom in, by the keys or the menu's path, with the window where the app opens it or anywhere near
// a screen edge: the whole window (title bar, notice strip, resize corner) stays on the screen,
// and the editor has the zoomed size inside it. Zooming out never pushes it off either.
TEST (WindowPlacement, ZoomNearTheEdgeKeepsTheStandaloneWindowOnScreen)
{
    const auto area = screen();
    ASSERT_EQ (area, juce::Rectangle<int> (0, 0, 1920, 1200)) << "the tests run on a 1920 x 1200 screen";
    Editor::settingsOptions().getDefaultFile().deleteFile();

    struct Case { const char* name; juce::Point<int> at; bool keys; };
    const Case cases[] = {
        { "where the app opens it, keys", { 359, 261 }, true },
        { "where the app opens it, menu", { 359, 261 }, false },
        { "at the bottom right corner", { 1920 - 1208, 1200 - 684 }, true },
        { "partly past the right edge", { 1500, 300 }, true },
        { "partly past the bottom edge", { 200, 1000 }, false },
        { "partly past the top left corner", { -100, -40 }, true },
        { "at the top left corner", { 0, 0 }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Editor::settingsOptions().getDefaultFile().deleteFile(); // each case from the size it opens at
        StandaloneWindow w;
        w.window->setTopLeftPosition (c.at);
        w.window->setVisible (true);
        auto& editor = w.editor();
        ASSERT_EQ (editor.getZoom(), 100);
        const auto frame = w.frame();
        for (int zoom : { 110, 125, 150 })
        {
            if (c.keys)
                editor.keyPressed ({ '=', ctrl, '=' });
            else
                editor.setZoom (zoom);
            EXPECT_EQ (editor.getZoom(), zoom);
            EXPECT_EQ (editor.getWidth(), juce::roundToInt (1200 * zoom / 100.0));
            EXPECT_EQ (w.frame(), frame) << "the window holds the zoomed editor";
            EXPECT_TRUE (area.contains (w.outer())) << zoom << " %: " << w.outer().toString();
        }
        // 175 % needs a window wider than the screen: not taken, nothing moves.
        const auto at150 = w.outer();
        editor.keyPressed ({ '=', ctrl, '=' });
        EXPECT_EQ (editor.getZoom(), 150);
        EXPECT_EQ (w.outer(), at150);
        for (int zoom : { 125, 110, 100, 90, 75 })
        {
            editor.keyPressed ({ '-', ctrl, '-' });
            EXPECT_EQ (editor.getZoom(), zoom);
            EXPECT_TRUE (area.contains (w.outer())) << zoom << " %: " << w.outer().toString();
        }
        // Made larger from outside (the resize corner) past the screen's edge: kept on it.
        editor.keyPressed ({ '0', ctrl, '0' });
        w.window->setSize (1700, 1100);
        EXPECT_TRUE (area.contains (w.outer())) << w.outer().toString();
    }
    Editor::settingsOptions().getDefaultFile().deleteFile();
}

// A remembered size larger than the screen the window opens on: the window is made to fit, through
// the editor's limits, and placed on it; on a screen smaller than the smallest window, the window
// keeps its smallest size with its title bar on the screen.
TEST (WindowPlacement, ARememberedSizeIsFittedToASmallerScreen)
{
    const auto file = Editor::settingsOptions().getDefaultFile();
    struct Case { const char* name; int zoom; juce::Rectangle<int> area; bool fits; };
    const Case cases[] = {
        { "1280 x 720 at 100 %", 100, { 0, 0, 1280, 720 }, true },
        { "1366 x 768 at 110 %", 110, { 0, 0, 1366, 768 }, true },
        { "a second screen at 1920, 0", 100, { 1920, 0, 1280, 800 }, true },
        { "smaller than the smallest window", 100, { 0, 0, 1000, 500 }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        {
            juce::PropertiesFile settings (Editor::settingsOptions());
            settings.setValue ("editorSizeVersion", 3);
            settings.setValue ("editorWidth", 1800);
            settings.setValue ("editorHeight", 1100);
            settings.setValue ("editorZoom", c.zoom);
            settings.saveIfNeeded();
        }
        StandaloneWindow w;
        auto& editor = w.editor();
        ASSERT_EQ (editor.getZoom(), c.zoom);
        const auto frame = w.frame();
        w.window->setTopLeftPosition (c.area.getPosition() + juce::Point<int> (300, 200));
        tessaran::editor::keepWithin (*w.window, c.area);
        EXPECT_EQ (w.frame(), frame) << "the editor follows the window";
        EXPECT_EQ (editor.getUnzoomedSize(), juce::Point<int> (juce::roundToInt (editor.getWidth() * 100.0 / c.zoom),
                                                               juce::roundToInt (editor.getHeight() * 100.0 / c.zoom)));
        if (c.fits)
        {
            EXPECT_TRUE (c.area.contains (w.outer())) << w.outer().toString();
            EXPECT_GT (editor.getWidth(), c.area.getWidth() - frame.x - 2) << "as large as fits";
        }
        else
        {
            EXPECT_EQ (editor.getUnzoomedSize(), juce::Point<int> (1200, 560));
            EXPECT_EQ (w.outer().getPosition(), c.area.getPosition());
        }
        // Fitted for this screen only: the next start on the large one opens as large as before.
        EXPECT_EQ (editor.getRememberedSize(), juce::Point<int> (1800, 1100));
        EXPECT_EQ (editor.getRememberedZoom(), c.zoom);
        w.window = nullptr;
        juce::PropertiesFile settings (Editor::settingsOptions());
        EXPECT_EQ (settings.getIntValue ("editorWidth"), 1800);
        EXPECT_EQ (settings.getIntValue ("editorHeight"), 1100);
        EXPECT_EQ (settings.getIntValue ("editorZoom"), c.zoom);
    }
    // The user's own resize afterwards is remembered.
    {
        StandaloneWindow w;
        tessaran::editor::keepWithin (*w.window, { 0, 0, 1280, 720 });
        w.window->setSize (w.window->getWidth() - 40, w.window->getHeight() - 30);
        const auto chosen = w.editor().getUnzoomedSize();
        EXPECT_EQ (w.editor().getRememberedSize(), chosen);
        w.window = nullptr;
        juce::PropertiesFile settings (Editor::settingsOptions());
        EXPECT_EQ (settings.getIntValue ("editorWidth"), chosen.x);
        EXPECT_EQ (settings.getIntValue ("editorHeight"), chosen.y);
    }
    file.deleteFile();
}

namespace
{
// The desktop's screen given a smaller free area for the scope (what the editor and the window go by).
struct SmallerScreen
{
    explicit SmallerScreen (juce::Rectangle<int> area)
    {
        auto& display = displays().displays.getReference (0);
        saved = display.userArea;
        display.userArea = area;
    }
    ~SmallerScreen() { displays().displays.getReference (0).userArea = saved; }
    static juce::Displays& displays() { return const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays()); }
    juce::Rectangle<int> saved;
};
}

// A remembered zoom is checked against the screen again once the window, with its title bar and
// notice strip, is on the desktop (as the app places its window): while the editor was made, the
// window's own additions were not known yet.
TEST (WindowPlacement, ARestoredZoomFitsWithTheWindowsFrame)
{
    const auto file = Editor::settingsOptions().getDefaultFile();
    struct Case { const char* name; juce::Rectangle<int> area; int zoom, expect; };
    const Case cases[] = {
        { "1400 x 660 at 110 %", { 0, 0, 1400, 660 }, 110, 100 },
        { "1400 x 720 at 125 %", { 0, 0, 1400, 720 }, 125, 110 },
        { "1920 x 1200 at 150 %: room for it", { 0, 0, 1920, 1200 }, 150, 150 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        {
            juce::PropertiesFile settings (Editor::settingsOptions());
            settings.setValue ("editorSizeVersion", 3);
            settings.setValue ("editorWidth", 1200);
            settings.setValue ("editorHeight", 560);
            settings.setValue ("editorZoom", c.zoom);
            settings.saveIfNeeded();
        }
        const SmallerScreen screenArea (c.area);
        StandaloneWindow w;
        w.window->setVisible (true);
        w.editor().fitZoomToScreen();
        tessaran::editor::keepOnScreen (*w.window);
        EXPECT_EQ (w.editor().getZoom(), c.expect);
        EXPECT_TRUE (c.area.contains (w.outer())) << w.outer().toString();
        EXPECT_EQ (w.editor().getRememberedZoom(), c.zoom) << "the zoom to open at on a larger screen";
    }
    file.deleteFile();
}

// In a host the editor's parent is the host's: the zoom only asks for the new size, as a resize,
// and moves nothing.
TEST (WindowPlacement, InAHostTheZoomOnlyAsksForTheSize)
{
    Editor::settingsOptions().getDefaultFile().deleteFile();
    TessaranAudioProcessor p;
    juce::Component hostWindow;
    Editor editor (p);
    hostWindow.addAndMakeVisible (editor);
    hostWindow.setBounds (1500, 700, editor.getWidth(), editor.getHeight());
    hostWindow.addToDesktop (0);
    hostWindow.setVisible (true);
    editor.keyPressed ({ '=', ctrl, '=' });
    EXPECT_EQ (editor.getZoom(), 110);
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 1320, 682));
    EXPECT_EQ (hostWindow.getPosition(), juce::Point<int> (1500, 700));
    hostWindow.removeChildComponent (&editor);
    Editor::settingsOptions().getDefaultFile().deleteFile();
}
