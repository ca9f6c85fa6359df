/*
 * Builds whole editors on real processors and checks what they restore, record, lay out and
 * trigger. Size and zoom are kept in two places: the user's settings file, which these tests
 * share, and the ui properties in the processor's state tree. Both are read while an editor is
 * constructed, and the file is written when it closes. The order therefore matters: prepare the
 * file and state first, then build the editor, and let its scope end before looking at what it
 * saved. Tests of behaviour driven by messages pump the message loop until the result shows.
 */
#include "TestHelpers.h"

#include "processor/PresetStorage.h"

#include "editor/PluginEditor.h"

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>

using Editor = TessaranAudioProcessorEditor;
using namespace testing_support;

namespace
{
juce::File settingsFile() { return Editor::settingsOptions().getDefaultFile(); }

// Opening a PropertiesFile loads what is already on disk, so it is cleared first and no key of an
// earlier case, such as a zoom, survives. The save happens here, before an editor reads the file.
void writeSettings (int version, int width, int height)
{
    juce::PropertiesFile file (Editor::settingsOptions());
    file.clear();
    file.setValue ("editorSizeVersion", version);
    file.setValue ("editorWidth", width);
    file.setValue ("editorHeight", height);
    file.saveIfNeeded();
}

}

TEST (EditorFrame, RestoresItsSizeFromSettingsAndState)
{
    // Sentinels leave things out: a file version of -1 means no file at all, a state version of 0
    // sets no marker, and a state width or height of -1 sets no such property.
    struct Case { const char* name; int fileVersion, fileW, fileH; int stateVersion, stateW, stateH; int expectW, expectH; };
    // State and file are merged per dimension: with 1300 in the state and 1500 x 700 in the file
    // the editor opens at 1300 x 700. The result is then held within 1200 to 1800 wide and 560 to
    // 1100 high, so 2000 x 300 becomes 1800 x 560.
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
        // The editor of the previous case wrote its own size on closing, which would otherwise
        // leak into this one.
        settingsFile().deleteFile();
        if (c.fileVersion >= 0)
            writeSettings (c.fileVersion, c.fileW, c.fileH);
        TessaranAudioProcessor p;
        // A ValueTree is a handle to shared data, so setting properties on this copy changes the
        // processor's own state. The null undo manager keeps the setup out of the history.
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
    // The recorded height differs from the default 620, so an in-between size written during
    // construction would show up as a changed value.
    p.parameters.state.setProperty ("uiSizeVersion", 3, nullptr);
    p.parameters.state.setProperty ("uiHeight", 900, nullptr);
    {
        Editor editor (p);
        // The resizes while the editor is built do not record their in-between sizes.
        EXPECT_EQ ((int) p.parameters.state.getProperty ("uiHeight"), 900);
        // With the marker taken away, its absence after the resize and its return after the scope
        // show that closing writes it, not resizing.
        p.parameters.state.removeProperty ("uiSizeVersion", nullptr);
        editor.setSize (1400, 700);
        EXPECT_EQ ((int) p.parameters.state.getProperty ("uiWidth"), 1400);
        EXPECT_EQ ((int) p.parameters.state.getProperty ("uiHeight"), 700);
        EXPECT_FALSE (p.undoManager.canUndo());
        EXPECT_FALSE (p.parameters.state.hasProperty ("uiSizeVersion"));
        // Arms a learn so that closing the editor has something to cancel; the check on the slot
        // proves it really was armed.
        p.requestMidiLearn ("ringMix");
        EXPECT_GE (p.midiLearnSlot.load(), 0);
    }
    EXPECT_EQ ((int) p.parameters.state.getProperty ("uiSizeVersion"), 3);
    EXPECT_EQ (p.midiLearnSlot.load(), -1); // closing cancels an armed learn
    EXPECT_EQ (p.midiLearnTarget, -1);

    // Opened after the editor's scope has ended, because the file is loaded once, here, and must
    // already hold what closing wrote.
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
        // Gives the editor a new size it would normally save on closing, so the unchanged text
        // below shows that saving was held back and not merely unneeded.
        editor.setSize (1500, 800);
    }
    EXPECT_EQ (file.loadFileAsString(), "<<< not a settings file");
    file.deleteFile();
}

// The settings file is an outside file: a pipe, a huge file, one nested past any sane depth or
// plain garbage is ignored (the defaults apply and the file stays as it was); a good one is used.
TEST (EditorFrame, AHostileSettingsFileNeverStallsOrCrashesTheEditor)
{
    const auto file = settingsFile();
    // Writes the settings format by hand, so that a case can add to an otherwise valid file. Both
    // values carry the version 3 marker, without which the size would be ignored anyway.
    const auto validText = [] (int width, int height)
    {
        return juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"editorHeight\" val=\"")
             + juce::String (height) + "\"/>\n  <VALUE name=\"editorSizeVersion\" val=\"3\"/>\n  <VALUE name=\"editorWidth\" val=\""
             + juce::String (width) + "\"/>\n</PROPERTIES>\n";
    };
    // The fixed seed gives the same garbage on each run. Codes 32 to 126 keep it printable, so it
    // can be read back and compared as text.
    juce::Random random (17);
    juce::String garbage;
    for (int i = 0; i < 4096; ++i)
        garbage << juce::String::charToString ((juce::juce_wchar) (32 + random.nextInt (95)));

    struct Case { const char* name; juce::String text; bool fifo; int expectW, expectH; };
    // The oversized case begins with a valid 1500 x 700 file and adds a comment of 2097152
    // characters, so an editor that parsed it regardless would open at 1500 and fail. The same
    // goes for the other root, which holds a width of 1500 in the wrong element. An expected width
    // of 1500 also marks the good file in the checks after closing.
    const Case cases[] = {
        { "a pipe", {}, true, 1200, 620 },
        { "nested 100000 deep", "<PROPERTIES>" + juce::String::repeatedString ("<a>", 100000), false, 1200, 620 },
        { "oversized", validText (1500, 700) + "<!--" + juce::String::repeatedString ("x", 2 << 20) + "-->", false, 1200, 620 },
        { "garbage", garbage, false, 1200, 620 },
        { "another root", "<SETTINGS><VALUE name=\"editorWidth\" val=\"1500\"/></SETTINGS>", false, 1200, 620 },
        { "valid", validText (1500, 700), false, 1500, 700 },
    };
    for (const auto& c : cases)
    {
        file.deleteFile();
        file.getParentDirectory().createDirectory();
        if (c.fifo)
            ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
        else
            ASSERT_TRUE (file.replaceWithText (c.text, false, false, "\n"));

        // Should opening ever wait on the pipe, after a generous while a writer opens and closes it
        // (again for each further open) so that the test fails instead of hanging.
        std::mutex mutex;
        std::condition_variable cv;
        bool built = false;
        std::atomic<bool> hadToUnblock { false };
        // Between starting this thread and joining it no fatal assertion may return from the test:
        // destroying a std::thread that is still joinable ends the process.
        std::thread watchdog ([&]
        {
            std::unique_lock<std::mutex> lock (mutex);
            // A timeout counts only for the pipe, since opening a regular file does not wait for a
            // second party. In the other cases the thread ends without touching the file.
            if (cv.wait_for (lock, std::chrono::seconds (60), [&] { return built; }) || ! c.fifo)
                return;
            hadToUnblock = true;
            do
            {
                // Without O_NONBLOCK this open would itself wait for a reader and hang the
                // watchdog. With it, the call fails at once when nobody is reading; when a reader
                // is waiting it succeeds, and closing gives that reader the end of the file.
                const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close (fd);
            } while (! cv.wait_for (lock, std::chrono::milliseconds (100), [&] { return built; }));
        });

        TessaranAudioProcessor p;
        {
            Editor editor (p);
            {
                // Set under the mutex so that the change cannot fall between the watchdog's test
                // of the flag and its wait, where the notification would be lost.
                const std::lock_guard<std::mutex> lock (mutex);
                built = true;
            }
            cv.notify_all();
            // Joined before the flag is checked, so its value is final.
            watchdog.join();
            EXPECT_FALSE (hadToUnblock.load()) << c.name;
            EXPECT_EQ (editor.getWidth(), c.expectW) << c.name;
            EXPECT_EQ (editor.getHeight(), c.expectH) << c.name;
            // A size different from each one expected at opening, so a write on closing can be
            // told from a file left alone.
            editor.setSize (1400, 800);
        }

        // Only the good file is written again; anything else stays untouched.
        if (c.fifo)
        {
            // The pipe is checked by its type alone, as reading it like the other files would wait
            // for a writer. lstat looks at the entry itself without opening it.
            struct stat info {};
            EXPECT_EQ (::lstat (file.getFullPathName().toRawUTF8(), &info), 0);
            EXPECT_TRUE (S_ISFIFO (info.st_mode)) << c.name;
        }
        else if (c.expectW == 1500)
            EXPECT_EQ (juce::PropertiesFile (Editor::settingsOptions()).getIntValue ("editorWidth"), 1400) << c.name;
        else
            EXPECT_EQ (file.loadFileAsString(), c.text) << c.name;
    }
    file.deleteFile();
}

TEST (EditorFrame, OrderButtonFollowsTheParameterWithinATick)
{
    TessaranAudioProcessor p;
    Editor editor (p);
    EXPECT_EQ (editor.getOrderButton().getButtonText(), "RING  >  AM");
    // The swap changes the parameter, not the button, so the label is awaited while messages run.
    // Undo must reach the button the same way.
    p.requestOrderSwap();
    EXPECT_TRUE (pumpUntil ([&] { return editor.getOrderButton().getButtonText() == "AM  >  RING"; }));
    ASSERT_TRUE (p.performUndo());
    EXPECT_TRUE (pumpUntil ([&] { return editor.getOrderButton().getButtonText() == "RING  >  AM"; }));
}

TEST (EditorFrame, TopBarCellsAt1200By620)
{
    TessaranAudioProcessor p;
    Editor editor (p);
    editor.setSize (1200, 620);
    // Rectangles are x, y, width, height. The four controls to the right of the logo share the
    // centre line y = 37: 12 + 25 for those 50 high, 15 + 22 for those 44 high.
    EXPECT_EQ (editor.getLogoBounds(), juce::Rectangle<int> (14, 6, 244, 54));
    EXPECT_EQ (editor.getOrderButton().getBounds(), juce::Rectangle<int> (448, 12, 156, 50));
    EXPECT_EQ (editor.getFrequencyDisplayBox().getBounds(), juce::Rectangle<int> (612, 12, 88, 50));
    EXPECT_EQ (editor.getDiceButton().getBounds(), juce::Rectangle<int> (707, 15, 44, 44));
    EXPECT_EQ (editor.getUndoRedoButton().getBounds(), juce::Rectangle<int> (937, 15, 44, 44));

    // Wider windows give the extra width to the space between the dice and the limiter box.
    editor.setSize (1800, 620);
    EXPECT_EQ (editor.getDiceButton().getBounds(), juce::Rectangle<int> (707, 15, 44, 44));
    // All 600 extra pixels lie to the left of this button, so it moves from 937 to 1537.
    EXPECT_EQ (editor.getUndoRedoButton().getX(), 937 + 600);
}

TEST (EditorFrame, PageDiceAndUndoRedo)
{
    TessaranAudioProcessor p;
    Editor editor (p);
    // The full randomisation covers the LFOs but must leave these two switches as they are, so
    // their values are taken beforehand.
    const float syncBefore = getPlain (p, "lfo2Sync"), unipolarBefore = getPlain (p, "lfo2Unipolar");
    editor.pageDice (true); // MAIN, right click: the full randomisation, one step
    EXPECT_EQ (p.undoManager.getUndoDescription(), "Randomise effects + order + LFOs + matrix");
    EXPECT_EQ (getPlain (p, "lfo2Sync"), syncBefore);
    EXPECT_EQ (getPlain (p, "lfo2Unipolar"), unipolarBefore);
    ASSERT_TRUE (p.undoManager.undo());
    EXPECT_FALSE (p.undoManager.canUndo()); // everything came back in that one step
    TessaranAudioProcessor fresh;
    // Compares with an untouched processor instead of a snapshot, which works because nothing was
    // edited before the dice.
    for (int i = 0; i < 195; ++i)
        EXPECT_EQ (p.getParameters()[i]->getValue(), fresh.getParameters()[i]->getValue()) << i;

    editor.pageDice (false);
    EXPECT_EQ (p.undoManager.getUndoDescription(), "Randomise effect parameters");
    // The same dice acts on the page in view: a right-click on this sub-page randomises Wander
    // timing and mode and leaves the step name to tell so.
    editor.showModulationPage();
    editor.showModSubPage (1);
    editor.pageDice (true);
    EXPECT_EQ (p.undoManager.getUndoDescription(), "Randomise Wander timing + mode");

    // A learned mapping goes away with the undo that removes it.
    p.setMidiCcSlot (0, { 5, 0, 9, false, true });
    // Separates the second mapping from the first, so that one undo takes back slot 1 alone. An
    // empty slot reads as cc -1.
    p.undoManager.beginNewTransaction ("MIDI Learn: ringMix");
    p.setMidiCcSlot (1, { 6, 0, 10, false, true });
    editor.undoOrRedo (false);
    EXPECT_EQ (p.getMidiCcSlot (1).cc, -1);
    editor.undoOrRedo (true);
    EXPECT_EQ (p.getMidiCcSlot (1).cc, 6);
}

TEST (EditorFrame, ScrambleMatrixRoutesPermutesInPlace)
{
    TessaranAudioProcessor p;
    // Rows count from 0 while the parameter names count from 1, so row 3 is checked below as mod4.
    auto route = [&] (int row, float source, float destination, float depth)
    {
        p.setParameterPlain (TessaranAudioProcessor::modID (row, "Enabled"), 1.0f);
        p.setParameterPlain (TessaranAudioProcessor::modID (row, "Source"), source);
        p.setParameterPlain (TessaranAudioProcessor::modID (row, "Destination"), destination);
        p.setParameterPlain (TessaranAudioProcessor::modID (row, "Depth"), depth);
    };
    route (3, 2.0f, 5.0f, 40.0f);
    p.undoManager.beginNewTransaction ("Before");
    p.scrambleMatrixRoutes(); // one route: nothing changes
    EXPECT_EQ (getPlain (p, "mod4Source"), 2.0f);
    EXPECT_EQ (getPlain (p, "mod4Destination"), 5.0f);

    route (9, 7.0f, 12.0f, -20.0f);
    route (17, 11.0f, 20.0f, 75.0f);
    std::multiset<float> sources, destinations, depths;
    bool moved = false;
    // A single shuffle may happen to leave row 3 with its own source, so it is enough that one of
    // ten runs moves it. The other checks must hold after each run, because the runs build on one
    // another.
    for (int run = 0; run < 10; ++run)
    {
        p.scrambleMatrixRoutes();
        EXPECT_EQ (p.undoManager.getUndoDescription(), "Scramble matrix routes");
        std::multiset<float> s, d, k;
        for (int row : { 3, 9, 17 })
        {
            EXPECT_EQ (getPlain (p, TessaranAudioProcessor::modID (row, "Enabled")), 1.0f);
            s.insert (getPlain (p, TessaranAudioProcessor::modID (row, "Source")));
            d.insert (getPlain (p, TessaranAudioProcessor::modID (row, "Destination")));
            // Depths pass through the normalised range and can come back slightly off, while the
            // multisets compare exactly, hence the rounding.
            k.insert (std::round (getPlain (p, TessaranAudioProcessor::modID (row, "Depth"))));
        }
        // The multisets ignore which row holds what and catch a value lost or duplicated. Sources,
        // destinations and depths are compared separately, so the test does not demand that they
        // travel together.
        EXPECT_EQ (s, (std::multiset<float> { 2.0f, 7.0f, 11.0f }));
        EXPECT_EQ (d, (std::multiset<float> { 5.0f, 12.0f, 20.0f }));
        EXPECT_EQ (k, (std::multiset<float> { 40.0f, -20.0f, 75.0f }));
        moved |= getPlain (p, "mod4Source") != 2.0f;
    }
    EXPECT_TRUE (moved);
}

TEST (EditorFrame, PagesRememberTheSubPage)
{
    TessaranAudioProcessor p;
    Editor editor (p);
    EXPECT_FALSE (editor.isModulationPageActive());
    editor.showModulationPage();
    // Sub-page 1 is not the one to expect by default, so finding it again after the trip to the
    // main page shows that it was remembered.
    editor.showModSubPage (1);
    editor.showMainPage();
    editor.showModulationPage();
    EXPECT_TRUE (editor.isModulationPageActive());
    EXPECT_EQ (editor.getModSubPage(), 1);
}

// Zoom scales everything inside the editor without moving anything in its own units, and gives
// the editor itself the zoomed size and size limits, so a host window follows it as any resize;
// it follows the keys, sticks to its steps, stops where the screen ends and is remembered like
// the window size.
TEST (EditorFrame, ZoomStepsKeysAndMemory)
{
    settingsFile().deleteFile();
    TessaranAudioProcessor p;
    const auto ctrl = juce::ModifierKeys::commandModifier;
    // The horizontal scale factor of the component's transform, 1 when it has none.
    auto scaleOf = [] (const juce::Component& c) { return c.getTransform().mat00; };
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    int largest = 75; // the largest step whose 1200 x 560 minimum fits the screen, worked out here
    // The last step that fits wins, which relies on the steps being in ascending order. On a free
    // width of 1920, 150 fits since 1200 * 150 = 180000 is at most 192000, while 175 needs 210000.
    for (int step : Editor::zoomSteps)
        if (1200 * step <= screen.getWidth() * 100 && 560 * step <= screen.getHeight() * 100)
            largest = step;
    ASSERT_GE (largest, 150) << "the tests run on a 1920 x 1200 screen";
    {
        juce::Component window;
        Editor editor (p);
        window.addAndMakeVisible (editor);
        EXPECT_EQ (editor.getZoom(), 100);
        EXPECT_TRUE (editor.getTransform().isIdentity());
        EXPECT_TRUE (editor.getContent().getTransform().isIdentity());
        EXPECT_EQ (editor.getContent().getBounds(), editor.getLocalBounds());
        const auto orderAt100 = editor.getOrderButton().getBounds();

        struct Step { juce::KeyPress key; int zoom; };
        // The keys walk the steps 100, 110, 125, 150 and back, Ctrl + 0 returns to 100, and a
        // further minus at 75 stays there. The last entry is a plain "=" without Ctrl, which must
        // change nothing.
        const Step steps[] = {
            { { '=', ctrl, '=' }, 110 }, { { '+', ctrl | juce::ModifierKeys::shiftModifier, '+' }, 125 },
            { { juce::KeyPress::numberPadAdd, ctrl, 0 }, 150 }, { { '-', ctrl, '-' }, 125 }, { { '0', ctrl, '0' }, 100 },
            { { '-', ctrl, '-' }, 90 }, { { '-', ctrl, '-' }, 75 }, { { '-', ctrl, '-' }, 75 }, { { '=', {}, '=' }, 75 },
        };
        for (const auto& s : steps)
        {
            SCOPED_TRACE (s.key.getTextDescription());
            editor.keyPressed (s.key);
            const double z = s.zoom / 100.0;
            EXPECT_EQ (editor.getZoom(), s.zoom);
            // The zoom sits on the content alone. The editor's own transform stays free for the
            // scale a host sets, so the two can be combined.
            EXPECT_TRUE (editor.getTransform().isIdentity());
            EXPECT_FLOAT_EQ (scaleOf (editor.getContent()), (float) z);
            // The editor takes the zoomed size while the content keeps 1200 x 620 and is scaled:
            // at 110 % the editor is 1320 x 682, with limits from 1320 x 616 to 1980 x 1210.
            EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, juce::roundToInt (1200 * z), juce::roundToInt (620 * z)));
            EXPECT_EQ (editor.getContent().getBounds(), juce::Rectangle<int> (0, 0, 1200, 620));
            auto* limits = editor.getConstrainer();
            ASSERT_NE (limits, nullptr);
            EXPECT_EQ (limits->getMinimumWidth(), juce::roundToInt (1200 * z));
            EXPECT_EQ (limits->getMinimumHeight(), juce::roundToInt (560 * z));
            EXPECT_EQ (limits->getMaximumWidth(), juce::roundToInt (1800 * z));
            EXPECT_EQ (limits->getMaximumHeight(), juce::roundToInt (1100 * z));
        }
        // Ctrl + plus stops at the largest step whose smallest window fits the screen.
        for (int i = 0; i < 10; ++i)
            editor.keyPressed ({ '=', ctrl, '=' });
        EXPECT_EQ (editor.getZoom(), largest);
        // Asking for a zoom directly meets the same screen limit as the keys do.
        editor.setZoom (200);
        EXPECT_EQ (editor.getZoom(), largest);

        // Between the steps lands on the nearest; the window holds the scaled editor; the
        // layout inside stays the one of 100 %.
        editor.setZoom (140);
        EXPECT_EQ (editor.getZoom(), 150);
        EXPECT_EQ (editor.getBoundsInParent(), juce::Rectangle<int> (0, 0, 1800, 930));
        EXPECT_EQ (editor.getOrderButton().getBounds(), orderAt100);
        editor.setScaleFactor (2.0f); // a host on a dense screen scales the editor on top of the zoom
        EXPECT_FLOAT_EQ (scaleOf (editor), 2.0f);
        EXPECT_FLOAT_EQ (scaleOf (editor.getContent()), 1.5f);
        EXPECT_EQ (editor.getBounds().getWidth(), 1800);
        editor.setScaleFactor (1.0f);

        // A resize from outside (a host, the window's border) is a new size in the editor's units.
        editor.setSize (1950, 990);
        EXPECT_EQ (editor.getContent().getBounds(), juce::Rectangle<int> (0, 0, 1300, 660));
        EXPECT_EQ (editor.getUnzoomedSize(), juce::Point<int> (1300, 660));
        EXPECT_EQ ((int) p.parameters.state.getProperty ("uiWidth"), 1300);
        EXPECT_FALSE (p.undoManager.canUndo());

        // A preset carries no zoom; once it is loaded, the editor puts its own back.
        const auto preset = tessaran::presets::presetData (p);
        // Loading replaces the state, which drops uiZoom while the open editor still stands at
        // 150. The refresh then writes the editor's value back.
        p.setStateInformation (preset.getData(), (int) preset.getSize());
        EXPECT_FALSE (p.parameters.state.hasProperty ("uiZoom"));
        editor.refreshAfterStateOperation();
        EXPECT_EQ ((int) p.parameters.state.getProperty ("uiZoom"), 150);
        EXPECT_EQ (editor.getZoom(), 150);
        window.removeChildComponent (&editor);
    }
    EXPECT_EQ ((int) p.parameters.state.getProperty ("uiZoom"), 150);
    EXPECT_EQ ((int) p.parameters.state.getProperty ("uiWidth"), 1300);
    EXPECT_EQ (juce::PropertiesFile (Editor::settingsOptions()).getIntValue ("editorZoom"), 150);
    EXPECT_EQ (juce::PropertiesFile (Editor::settingsOptions()).getIntValue ("editorWidth"), 1300);

    // Restored as the size is: the state's zoom over the user's, both only with the size markers.
    // Both come from outside files: whatever is not a sane number gives 100 %.
    struct Case { const char* name; int fileVersion; const char* fileZoom; int stateVersion; const char* stateZoom; int expect; };
    const juce::String tooLarge (Editor::zoomSteps.back());
    // Sane values go to the nearest step: 118 is 7 from 125 and 8 from 110, so it gives 125, and
    // 38 goes up to 75. Insane ones are not clamped but give 100, so 900 does not become the
    // largest step. A bad zoom in the state also gives 100 and does not fall back to the file's
    // 125.
    const Case cases[] = {
        { "the user's last zoom", 3, "125", 0, nullptr, 125 },
        { "the state's zoom wins", 3, "125", 3, "90", 90 },
        { "old settings ignored", 2, "125", 0, nullptr, 100 },
        { "a value between steps", 3, "118", 0, nullptr, 125 },
        { "a fraction", 3, "112.4", 0, nullptr, 110 },
        { "just inside the sane range", 3, "38", 0, nullptr, 75 },
        { "far out of range", 3, "900", 0, nullptr, 100 },
        { "zero", 3, "0", 0, nullptr, 100 },
        { "empty", 3, "", 0, nullptr, 100 },
        { "text", 3, "abc", 0, nullptr, 100 },
        { "a number with text after it", 3, "150abc", 0, nullptr, 100 },
        { "not a number", 3, "NaN", 0, nullptr, 100 },
        { "infinite", 3, "inf", 0, nullptr, 100 },
        { "negative", 3, "-5", 0, nullptr, 100 },
        { "an exponent", 3, "1e3", 0, nullptr, 100 },
        { "huge", 3, "99999999999", 0, nullptr, 100 },
        { "the smallest int", 3, "-2147483648", 0, nullptr, 100 },
        { "the state's zero", 3, "125", 3, "0", 100 },
        { "the state's text", 3, "125", 3, "abc", 100 },
        { "the state's NaN", 3, "125", 3, "NaN", 100 },
        { "the state's huge number", 3, "125", 3, "99999999999", 100 },
        { "the state's smallest int", 3, "125", 3, "-2147483648", 100 },
        { "too large for the screen", 3, "125", 3, "200", largest },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeSettings (c.fileVersion, 1200, 620);
        {
            // A second object loads what writeSettings just saved and adds the zoom to it; the
            // size and its marker stay in place.
            juce::PropertiesFile file (Editor::settingsOptions());
            file.setValue ("editorZoom", c.fileZoom);
            file.saveIfNeeded();
        }
        TessaranAudioProcessor q;
        if (c.stateVersion > 0)
            q.parameters.state.setProperty ("uiSizeVersion", c.stateVersion, nullptr);
        if (c.stateZoom != nullptr)
            q.parameters.state.setProperty ("uiZoom", c.stateZoom, nullptr);
        Editor editor (q);
        EXPECT_EQ (editor.getZoom(), c.expect);
        // The restored zoom widens the editor, for example to 1500 at 125 %, while the content
        // keeps its 1200 units.
        EXPECT_EQ (editor.getWidth(), juce::roundToInt (1200 * c.expect / 100.0));
        EXPECT_EQ (editor.getContent().getWidth(), 1200);
    }
    // The state may hold the zoom as a number of any kind, too.
    for (const auto& [value, expect] : { std::pair<juce::var, int> { 125, 125 }, { 118.0, 125 }, { juce::var (std::numeric_limits<double>::quiet_NaN()), 100 },
                                         { (juce::int64) -2147483648LL, 100 }, { true, 100 } })
        EXPECT_EQ (Editor::zoomFromSetting (value), expect) << value.toString();
    settingsFile().deleteFile();
}

// Which steps a screen offers: the smallest window at that zoom, times the host's own scale,
// must fit the screen's free area.
TEST (EditorFrame, ZoomStepsFitTheScreen)
{
    struct Case { int zoom; int width, height; float hostScale; bool fits; };
    // The needed area is 1200 x 560 times zoom times host scale. At 200 % that is 2400 x 1120, so
    // a screen one pixel short in either direction fails. At a host scale of 2, 100 % needs 2400
    // and fails on 1920, while 75 % needs 1800 x 840 and fits. The last case shows that even the
    // smallest step can be refused: 900 does not fit 800.
    const Case cases[] = {
        { 150, 1920, 1050, 1.0f, true },  { 175, 1920, 1050, 1.0f, false }, { 200, 1920, 1050, 1.0f, false },
        { 200, 2560, 1400, 1.0f, true },  { 200, 2399, 1400, 1.0f, false }, { 200, 2400, 1119, 1.0f, false },
        { 100, 1920, 1050, 2.0f, false }, { 75, 1920, 1050, 2.0f, true },   { 100, 1200, 560, 1.0f, true },
        { 75, 800, 600, 1.0f, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Editor::zoomFits (c.zoom, { 0, 0, c.width, c.height }, c.hostScale), c.fits)
            << c.zoom << " % on " << c.width << " x " << c.height << " at " << c.hostScale;

    // Zoomed in, a window larger than the screen shrinks to fit it, never below 1200 x 560.
    struct SizeCase { juce::Point<int> size; int zoom; int width, height; float hostScale; juce::Point<int> expect; };
    // Sizes are in unzoomed units, so the screen is divided by zoom and host scale first: 1920 x
    // 1200 at 150 % leaves 1280 x 800. Each dimension shrinks by itself, which turns 1300 x 700
    // into 1280 x 700. At a host scale of 2 the room is 960 x 525, below the minimum, so 1200 x
    // 560 is kept although it does not fit.
    const SizeCase sizes[] = {
        { { 1800, 1100 }, 150, 1920, 1200, 1.0f, { 1280, 800 } },
        { { 1300, 700 }, 150, 1920, 1200, 1.0f, { 1280, 700 } },
        { { 1250, 600 }, 125, 1920, 1200, 1.0f, { 1250, 600 } },
        { { 1800, 1100 }, 100, 1920, 1050, 1.0f, { 1800, 1050 } },
        { { 1800, 1100 }, 100, 1920, 1050, 2.0f, { 1200, 560 } },
        { { 1800, 1100 }, 200, 1000, 500, 1.0f, { 1200, 560 } },
    };
    for (const auto& s : sizes)
        EXPECT_EQ (Editor::sizeFittingScreen (s.size, s.zoom, { 0, 0, s.width, s.height }, s.hostScale), s.expect)
            << s.zoom << " % on " << s.width << " x " << s.height;
}
