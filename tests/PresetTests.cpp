#include "TestHelpers.h"

#include "processor/PresetStorage.h"

using P = TessaranAudioProcessor;
using namespace testing_support;
namespace presets = tessaran::presets;

namespace
{
// Points HOME at a fresh folder for one test, so the documents folder starts empty.
struct ScopedHome
{
    juce::TemporaryFile dir;
    juce::String previous;
    ScopedHome() : previous (juce::SystemStats::getEnvironmentVariable ("HOME", {}))
    {
        dir.getFile().createDirectory();
        setenv ("HOME", dir.getFile().getFullPathName().toRawUTF8(), 1);
    }
    ~ScopedHome()
    {
        setenv ("HOME", previous.toRawUTF8(), 1);
        dir.getFile().deleteRecursively();
    }
    juce::File documents() const { return dir.getFile().getChildFile ("Documents"); }
};

std::vector<float> allValues (P& p)
{
    std::vector<float> v;
    for (auto* param : p.getParameters())
        v.push_back (param->getValue());
    return v;
}
}

TEST (Presets, FolderIsCreatedAndLegacyPresetsCopiedOnce)
{
    ScopedHome home;
    const auto legacy = home.documents().getChildFile ("Tessaran/Presets");
    ASSERT_TRUE (legacy.createDirectory());
    legacy.getChildFile ("Old One.tspreset").replaceWithText ("old");
    legacy.getChildFile ("notes.txt").replaceWithText ("not a preset");
    legacy.getChildFile ("sub").createDirectory();
    legacy.getChildFile ("sub/Deep.tspreset").replaceWithText ("deep");

    const auto folder = P::getUserPresetFolder();
    EXPECT_EQ (folder, home.documents().getChildFile ("Glimmerfold Audio/Tessaran/Presets"));
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (folder.getChildFile ("Old One.tspreset").loadFileAsString(), "old");
    EXPECT_FALSE (folder.getChildFile ("notes.txt").exists());
    EXPECT_FALSE (folder.getChildFile ("Deep.tspreset").exists());
    EXPECT_TRUE (legacy.getChildFile ("Old One.tspreset").exists()); // never deleted

    // Once the folder exists the migration never runs again.
    folder.getChildFile ("Old One.tspreset").deleteFile();
    P::getUserPresetFolder();
    EXPECT_FALSE (folder.getChildFile ("Old One.tspreset").exists());
}

TEST (Presets, NamesAreCleanedAndAlwaysStayInTheFolder)
{
    const juce::File folder ("/tmp/tessaran-presets-names");
    const std::string longName (150, 'x');
    struct Case { juce::String typed, fileName; };
    const Case cases[] = {
        { "  a/b:c  ", "a_b_c.tspreset" }, { "a//b", "a_b.tspreset" }, { "", "Tessaran Preset.tspreset" },
        { "   ", "Tessaran Preset.tspreset" }, { "///", "_.tspreset" }, { "Bright.mix", "Bright.tspreset" },
        { "a*b?c\"d<e>f|g\\h", "a_b_c_d_e_f_g_h.tspreset" }, { juce::String (longName), juce::String (std::string (96, 'x')) + ".tspreset" },
        { "..", "Tessaran Preset.tspreset" }, { ".", "Tessaran Preset.tspreset" }, { "...", "Tessaran Preset.tspreset" },
        { "./x", "Tessaran Preset.tspreset" }, { "a/../b", "a_..tspreset" }, { ". . .", "Tessaran Preset.tspreset" },
        { ".hidden", "Tessaran Preset.tspreset" }, { "Grüße 音", "Grüße 音.tspreset" },
    };
    for (const auto& c : cases)
    {
        const auto file = presets::fileForName (folder, c.typed);
        EXPECT_EQ (file.getFileName(), c.fileName) << c.typed;
        EXPECT_EQ (file.getParentDirectory(), folder) << c.typed;
    }
    // 96 characters, not bytes.
    const juce::String wide = juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 120);
    EXPECT_EQ (presets::sanitisedName (wide).length(), 96);
}

TEST (Presets, SavedFilesCarryTheSoundButNoMappings)
{
    ScopedHome home;
    const auto folder = P::getUserPresetFolder();
    P p;
    setPlain (p, "ringFrequency", 777.0f);
    p.setMidiCcSlot (0, { 10, 0, 0, false, true });
    const auto file = presets::save (p, folder, "Mine");
    ASSERT_EQ (file, folder.getChildFile ("Mine.tspreset"));
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const juce::String text (juce::CharPointer_UTF8 (static_cast<const char*> (bytes.getData()) + 8), bytes.getSize() - 9);
    EXPECT_FALSE (text.contains ("MidiCcMappings"));
    EXPECT_TRUE (text.contains ("zorvStateVersion=\"2\""));
    EXPECT_TRUE (text.contains ("<PARAM id=\"ringFrequency\" value=\"777"));

    // Saving again replaces silently.
    setPlain (p, "ringFrequency", 999.0f);
    EXPECT_EQ (presets::save (p, folder, "Mine"), file);
    P q;
    ASSERT_TRUE (presets::audition (q, file));
    EXPECT_NEAR (getPlain (q, "ringFrequency"), 999.0f, 1.0e-3f);

    // A folder that cannot be written: no file, reported as failure.
    EXPECT_EQ (presets::save (p, juce::File ("/proc/tessaran-nope"), "X"), juce::File());
}

TEST (Presets, AuditionKeepsTheCurrentMappingsAndRefusesBadFiles)
{
    ScopedHome home;
    const auto folder = P::getUserPresetFolder();

    // A file written by other means that does carry mappings.
    P other;
    setPlain (other, "amDepth", 33.0f);
    other.setMidiCcSlot (3, { 50, 0, 4, false, true });
    juce::MemoryBlock full;
    other.getStateInformation (full);
    const auto withMappings = folder.getChildFile ("With Mappings.tspreset");
    withMappings.replaceWithData (full.getData(), full.getSize());

    P p;
    p.setMidiCcSlot (1, { 20, 2, 7, true, false });
    ASSERT_TRUE (presets::audition (p, withMappings));
    EXPECT_NEAR (getPlain (p, "amDepth"), 33.0f, 1.0e-4f);
    EXPECT_EQ (p.getMidiCcSlot (1).cc, 20);
    EXPECT_EQ (p.getMidiCcSlot (3).cc, -1);
    EXPECT_TRUE (p.dspResetPending.load());

    // Unreadable, empty, foreign or truncated files change nothing.
    const auto empty = folder.getChildFile ("Empty.tspreset");
    empty.create();
    const auto foreign = folder.getChildFile ("Foreign.tspreset");
    juce::MemoryBlock foreignBlock;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("SOMETHINGELSE"), foreignBlock);
    foreign.replaceWithData (foreignBlock.getData(), foreignBlock.getSize());
    const auto truncated = folder.getChildFile ("Truncated.tspreset");
    truncated.replaceWithData (full.getData(), full.getSize() / 2);
    const auto directory = folder.getChildFile ("Folder.tspreset");
    directory.createDirectory();
    // Nesting that would overflow the stack of the thread the browser runs on, closed or not, and a
    // file too large to be a preset (a valid state padded with text).
    const auto deep = [&] (const char* name, bool closed)
    {
        std::string xml = "<?xml version=\"1.0\"?><PARAMETERS>";
        for (int i = 0; i < 100000; ++i)
            xml += "<a>";
        for (int i = 0; closed && i < 100000; ++i)
            xml += "</a>";
        xml += closed ? "</PARAMETERS>" : "";
        const auto block = frame (xml);
        const auto file = folder.getChildFile (name);
        file.replaceWithData (block.getData(), block.getSize());
        return file;
    };
    const auto deepClosed = deep ("Deep.tspreset", true), deepOpen = deep ("Deep Open.tspreset", false);
    const auto huge = folder.getChildFile ("Huge.tspreset");
    {
        juce::XmlElement padded (*juce::AudioProcessor::getXmlFromBinary (full.getData(), (int) full.getSize()));
        padded.addTextElement (juce::String::repeatedString ("x", (int) presets::maxFileBytes));
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (padded, block);
        huge.replaceWithData (block.getData(), block.getSize());
    }

    p.undoManager.beginNewTransaction ("Edit");
    p.setParameterPlain ("ringMix", 12.0f);
    p.dspResetPending = false;
    const auto values = allValues (p);
    runOnSmallStack ([&]
    {
        for (const auto& bad : { empty, foreign, truncated, directory, folder.getChildFile ("Missing.tspreset"), deepClosed, deepOpen, huge })
        {
            EXPECT_FALSE (presets::audition (p, bad)) << bad.getFileName();
            EXPECT_EQ (allValues (p), values) << bad.getFileName();
            EXPECT_TRUE (p.undoManager.canUndo());
            EXPECT_FALSE (p.dspResetPending.load());
        }
    });
}

TEST (Presets, CancelAfterAuditionsRestoresSoundAndMappings)
{
    ScopedHome home;
    const auto folder = P::getUserPresetFolder();
    P maker;
    setPlain (maker, "ringWave", 4.0f);
    presets::save (maker, folder, "One");
    setPlain (maker, "ringWave", 7.0f);
    setPlain (maker, "limiterMode", 3.0f);
    presets::save (maker, folder, "Two");

    P p;
    setPlain (p, "masterOutput", -6.0f);
    p.setMidiCcSlot (2, { 30, 0, 9, false, true });
    const auto before = allValues (p);

    tessaran::presets::BrowsingSession session (p);
    session.begin();
    p.setMidiCcSlot (2, {}); // even a mapping change while browsing is undone by cancel
    ASSERT_TRUE (session.audition (folder.getChildFile ("One.tspreset")));
    ASSERT_TRUE (session.audition (folder.getChildFile ("Two.tspreset")));
    ASSERT_TRUE (session.audition (folder.getChildFile ("One.tspreset")));
    EXPECT_EQ (getPlain (p, "ringWave"), 4.0f);
    EXPECT_TRUE (session.cancel());
    EXPECT_EQ (allValues (p), before);
    EXPECT_EQ (p.getMidiCcSlot (2).cc, 30);
    EXPECT_FALSE (p.undoManager.canUndo());
    EXPECT_FALSE (session.isOpen());

    // Commit keeps the auditioned sound; cancel without an audition reloads nothing.
    session.begin();
    session.audition (folder.getChildFile ("Two.tspreset"));
    session.commit();
    EXPECT_EQ (getPlain (p, "ringWave"), 7.0f);
    session.begin();
    EXPECT_FALSE (session.cancel());
    EXPECT_EQ (getPlain (p, "ringWave"), 7.0f);
}

TEST (Presets, ListIsNaturalAndCaseInsensitive)
{
    ScopedHome home;
    const auto folder = home.documents().getChildFile ("Some Presets");
    folder.createDirectory();
    for (auto* name : { "a10", "A2", "a1", "Preset 10", "preset 2" })
        folder.getChildFile (juce::String (name) + ".tspreset").create();
    folder.getChildFile ("readme.txt").create();
    juce::StringArray names;
    for (const auto& f : presets::list (folder))
        names.add (f.getFileNameWithoutExtension());
    EXPECT_EQ (names.joinIntoString (","), "a1,A2,a10,preset 2,Preset 10");
    EXPECT_TRUE (presets::list (folder.getChildFile ("nope")).isEmpty());
}

// Where the factory set goes: once per folder, around whatever the user already has.
TEST (Presets, FactoryPresetsAreGivenOnceAndNeverReplaceAUsersFile)
{
    const auto factory = presets::factoryPresets();
    ASSERT_GE (factory.size(), 30);
    const auto first = factory[0].fileName, second = factory[1].fileName;

    enum Expect { factoryFile, usersFile, absent };
    struct Case
    {
        const char* what;
        bool folderExists;
        const char* marker;      // nullptr: none; "*": names the whole set; "<dir>": a folder of that name
        bool userFileNamedFirst; // a preset of the user's with the first factory preset's name
        bool legacyFileNamedSecond;
        Expect expectFirst, expectSecond, expectOthers;
    };
    const Case cases[] = {
        { "first run: the whole set", false, nullptr, false, false, factoryFile, factoryFile, factoryFile },
        { "a folder that already exists gets the set", true, nullptr, false, false, factoryFile, factoryFile, factoryFile },
        { "a user's file of the same name is kept", true, nullptr, true, false, usersFile, factoryFile, factoryFile },
        { "a preset from the old folder wins", false, nullptr, false, true, factoryFile, usersFile, factoryFile },
        { "a folder given the set before gets nothing back", true, "*", false, false, absent, absent, absent },
        { "a later set adds only the presets new to the folder", true, "first", false, false, absent, factoryFile, factoryFile },
        { "a marker that is not a file leaves the folder alone", true, "<dir>", false, false, absent, absent, absent },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScopedHome home;
        const auto folder = home.documents().getChildFile ("Glimmerfold Audio/Tessaran/Presets");
        const auto marker = folder.getChildFile (presets::factoryMarkerName);
        if (c.folderExists)
            ASSERT_TRUE (folder.createDirectory());
        if (c.marker != nullptr && juce::String (c.marker) == "<dir>")
            marker.createDirectory();
        else if (c.marker != nullptr)
        {
            juce::StringArray names;
            for (const auto& p : factory)
                if (juce::String (c.marker) == "*" || p.fileName == first)
                    names.add (p.fileName);
            marker.replaceWithText (names.joinIntoString ("\n"));
        }
        if (c.userFileNamedFirst)
            folder.getChildFile (first).replaceWithText ("mine");
        if (c.legacyFileNamedSecond)
        {
            const auto legacy = home.documents().getChildFile ("Tessaran/Presets");
            legacy.createDirectory();
            legacy.getChildFile (second).replaceWithText ("mine");
        }

        EXPECT_EQ (P::getUserPresetFolder(), folder);
        auto check = [&] (const juce::String& name, Expect expect, const presets::FactoryPreset& p)
        {
            const auto file = folder.getChildFile (name);
            juce::MemoryBlock bytes;
            file.loadFileAsData (bytes);
            if (expect == absent)
                EXPECT_FALSE (file.exists()) << name;
            else if (expect == usersFile)
                EXPECT_EQ (file.loadFileAsString(), "mine") << name;
            else
                EXPECT_EQ (bytes, juce::MemoryBlock (p.data, (size_t) p.size)) << name;
        };
        for (int i = 0; i < factory.size(); ++i)
            check (factory[i].fileName, i == 0 ? c.expectFirst : i == 1 ? c.expectSecond : c.expectOthers, factory[i]);

        // Deleted presets stay deleted: the folder remembers what it was given.
        for (const auto& f : presets::list (folder))
            f.deleteFile();
        P::getUserPresetFolder();
        EXPECT_TRUE (presets::list (folder).isEmpty());
    }
}
