#include "TestHelpers.h"

#include "editor/AudioSettingsFile.h"
#include "editor/PluginEditor.h"

#include <sys/stat.h>

#include <cstdlib>
#include <unistd.h>

using Editor = TessaranAudioProcessorEditor;

namespace
{
juce::File home() { return juce::File::getSpecialLocation (juce::File::userHomeDirectory); }

// Sets XDG_CONFIG_HOME (or unsets it, for nullptr) for the scope.
struct ConfigHome
{
    explicit ConfigHome (const char* value)
    {
        if (value != nullptr)
            ::setenv ("XDG_CONFIG_HOME", value, 1);
        else
            ::unsetenv ("XDG_CONFIG_HOME");
    }
    ~ConfigHome() { ::unsetenv ("XDG_CONFIG_HOME"); }
};

juce::String settingsText (int width, int height)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"editorHeight\" val=\"" + juce::String (height)
         + "\"/>\n  <VALUE name=\"editorSizeVersion\" val=\"3\"/>\n  <VALUE name=\"editorWidth\" val=\"" + juce::String (width)
         + "\"/>\n</PROPERTIES>\n";
}

void clean()
{
    home().getChildFile ("Glimmerfold").deleteRecursively();
    home().getChildFile (".config/Glimmerfold").deleteRecursively();
    home().getChildFile ("elsewhere").deleteRecursively();
}
}

// Where Linux keeps a program's settings: under $XDG_CONFIG_HOME when it is an absolute path (the
// XDG rule: a relative one is ignored), under ~/.config otherwise; never a folder of its own in
// the home.
TEST (SettingsLocation, TheEditorsFileIsUnderTheConfigHome)
{
    struct Case { const char* name; const char* configHome; juce::String expect; };
    const Case cases[] = {
        { "unset", nullptr, home().getFullPathName() + "/.config/Glimmerfold/Tessaran.settings" },
        { "empty", "", home().getFullPathName() + "/.config/Glimmerfold/Tessaran.settings" },
        { "relative", "conf", home().getFullPathName() + "/.config/Glimmerfold/Tessaran.settings" },
        { "relative to the home", "~/cfg", home().getFullPathName() + "/.config/Glimmerfold/Tessaran.settings" },
        { "the home", "~", home().getFullPathName() + "/.config/Glimmerfold/Tessaran.settings" },
        { "relative with a dot", "./cfg", home().getFullPathName() + "/.config/Glimmerfold/Tessaran.settings" },
        { "absolute", "/tmp/xdg-config-test", "/tmp/xdg-config-test/Glimmerfold/Tessaran.settings" },
        { "absolute with a slash at the end", "/tmp/xdg-config-test/", "/tmp/xdg-config-test/Glimmerfold/Tessaran.settings" },
    };
    for (const auto& c : cases)
    {
        const ConfigHome env (c.configHome);
        EXPECT_EQ (Editor::settingsOptions().getDefaultFile().getFullPathName(), c.expect) << c.name;
        // The Standalone's audio settings follow the same rule, next to the editor's folder.
        EXPECT_EQ (tessaran::editor::AudioSettingsFile::defaultFile().getFullPathName(),
                   c.expect.replace ("/Glimmerfold/Tessaran.settings", "/Tessaran.settings")) << c.name;
    }
    EXPECT_EQ (Editor::legacySettingsFile().getFullPathName(), home().getFullPathName() + "/Glimmerfold/Tessaran.settings");

    // The editor writes it there and nowhere else.
    clean();
    const ConfigHome env ((home().getFullPathName() + "/elsewhere").toRawUTF8());
    {
        TessaranAudioProcessor p;
        Editor editor (p);
        editor.setSize (1400, 700);
    }
    const auto written = home().getChildFile ("elsewhere/Glimmerfold/Tessaran.settings");
    EXPECT_TRUE (written.existsAsFile());
    EXPECT_EQ (juce::PropertiesFile (Editor::settingsOptions()).getIntValue ("editorWidth"), 1400);
    EXPECT_FALSE (home().getChildFile ("Glimmerfold").exists());
    EXPECT_FALSE (home().getChildFile (".config/Glimmerfold").exists());
    clean();
}

// A file at the old place is taken over once: the editor opens with its size, the file then lives
// at the new place only, and the old folder goes if it holds nothing else. A file already at the
// new place wins, and an old file that is no settings file (read bounded and pre-scanned) is left
// where it is.
TEST (SettingsLocation, TheOldFileIsTakenOverOnce)
{
    const auto oldFile = Editor::legacySettingsFile();
    const auto newFile = Editor::settingsOptions().getDefaultFile();
    struct Case
    {
        const char* name;
        juce::String oldText;      // empty: a pipe
        const char* otherOldEntry; // something else in the old folder, or nullptr
        bool newExists;
        bool takenOver;
        int expectWidth;
    };
    const Case cases[] = {
        { "alone in its folder", settingsText (1500, 700), nullptr, false, true, 1500 },
        { "beside another file", settingsText (1500, 700), "notes.txt", false, true, 1500 },
        { "beside a folder", settingsText (1500, 700), "presets/", false, true, 1500 },
        { "the new file is there already", settingsText (1500, 700), nullptr, true, false, 1300 },
        { "a pipe", {}, nullptr, false, false, 1200 },
        { "nested 100000 deep", "<PROPERTIES>" + juce::String::repeatedString ("<a>", 100000), nullptr, false, false, 1200 },
        { "too large", settingsText (1500, 700) + "<!--" + juce::String::repeatedString ("x", 1 << 20) + "-->", nullptr, false, false, 1200 },
        { "not a settings file", "<SETTINGS/>", nullptr, false, false, 1200 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        clean();
        ASSERT_TRUE (oldFile.getParentDirectory().createDirectory());
        if (c.oldText.isEmpty())
            ASSERT_EQ (::mkfifo (oldFile.getFullPathName().toRawUTF8(), 0600), 0);
        else
            ASSERT_TRUE (oldFile.replaceWithText (c.oldText, false, false, "\n"));
        if (c.otherOldEntry != nullptr)
        {
            const juce::String other (c.otherOldEntry);
            if (other.endsWithChar ('/'))
                ASSERT_TRUE (oldFile.getSiblingFile (other.dropLastCharacters (1)).createDirectory());
            else
                ASSERT_TRUE (oldFile.getSiblingFile (other).replaceWithText ("mine"));
        }
        if (c.newExists)
        {
            ASSERT_TRUE (newFile.getParentDirectory().createDirectory());
            ASSERT_TRUE (newFile.replaceWithText (settingsText (1300, 650), false, false, "\n"));
        }

        TessaranAudioProcessor p;
        {
            Editor editor (p);
            EXPECT_EQ (editor.getWidth(), c.expectWidth);
        }
        if (c.takenOver)
        {
            EXPECT_FALSE (oldFile.exists());
            EXPECT_EQ (oldFile.getParentDirectory().exists(), c.otherOldEntry != nullptr);
            if (c.otherOldEntry != nullptr)
                EXPECT_TRUE (oldFile.getSiblingFile (juce::String (c.otherOldEntry).trimCharactersAtEnd ("/")).exists());
            EXPECT_EQ (juce::PropertiesFile (Editor::settingsOptions()).getIntValue ("editorWidth"), 1500);
        }
        else
        {
            struct stat info {};
            ASSERT_EQ (::lstat (oldFile.getFullPathName().toRawUTF8(), &info), 0) << "the old file stays";
            if (c.oldText.isNotEmpty())
                EXPECT_TRUE (oldFile.loadFileAsString() == c.oldText) << "the old file is as it was";
        }

        // Once: a second editor changes nothing more at the old place.
        const auto oldThere = [&] { struct stat info {}; return ::lstat (oldFile.getFullPathName().toRawUTF8(), &info) == 0; };
        const bool before = oldThere();
        {
            Editor again (p);
        }
        EXPECT_EQ (oldThere(), before);
    }
    clean();
}

// Where the new place cannot be written (here ~/.config is a file, not a folder), the old file is
// still the one read, and written, where it is, until a later start can take it over.
TEST (SettingsLocation, TheOldFileIsUsedWhereItIsWhenTheNewPlaceCannotBeWritten)
{
    clean();
    const ConfigHome env (nullptr);
    const auto oldFile = Editor::legacySettingsFile();
    const auto configHome = home().getChildFile (".config");
    ASSERT_TRUE (oldFile.getParentDirectory().createDirectory());
    ASSERT_TRUE (oldFile.replaceWithText (settingsText (1500, 700), false, false, "\n"));
    ASSERT_TRUE (configHome.replaceWithText ("a file, not a folder"));
    TessaranAudioProcessor p;
    {
        Editor editor (p);
        EXPECT_EQ (editor.getWidth(), 1500);
        editor.setSize (1450, 680);
    }
    EXPECT_TRUE (oldFile.loadFileAsString().contains ("name=\"editorWidth\" val=\"1450\"")) << oldFile.loadFileAsString();
    EXPECT_TRUE (configHome.existsAsFile());

    // Once the place can be written, the file is taken over with the size last used.
    ASSERT_TRUE (configHome.deleteFile());
    {
        Editor editor (p);
        EXPECT_EQ (editor.getWidth(), 1450);
    }
    EXPECT_FALSE (oldFile.exists());
    EXPECT_EQ (juce::PropertiesFile (Editor::settingsOptions()).getIntValue ("editorWidth"), 1450);
    clean();
}
