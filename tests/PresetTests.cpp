#include "TestHelpers.h"

#include "editor/PresetBrowser.h"
#include "processor/CheckedFileWrite.h"
#include "processor/PresetStorage.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using P = TessaranAudioProcessor;
using namespace testing_support;
namespace presets = tessaran::presets;

namespace
{
// Points HOME at a fresh folder for one test, so the documents folder starts empty.
struct ScopedHome
{
    // Supplies an unused path; the constructor turns it into a folder.
    juce::TemporaryFile dir;
    juce::String previous;
    ScopedHome() : previous (juce::SystemStats::getEnvironmentVariable ("HOME", {}))
    {
        dir.getFile().createDirectory();
        // The last argument overwrites the existing HOME. Anything that looks up the documents
        // folder must run after this line.
        setenv ("HOME", dir.getFile().getFullPathName().toRawUTF8(), 1);
    }
    ~ScopedHome()
    {
        // HOME goes back first, so it never names a folder that has already been removed.
        setenv ("HOME", previous.toRawUTF8(), 1);
        // Recursive, since tests leave presets, subfolders and links inside.
        dir.getFile().deleteRecursively();
    }
    // Derived from the temporary path rather than from HOME, so a test can compare it with what
    // the processor worked out.
    juce::File documents() const { return dir.getFile().getChildFile ("Documents"); }
};

// Lowers this process's file size limit for a while (its own soft limit, so it can be raised
// again without privileges); a write past it fails with EFBIG or comes up short instead of
// raising SIGXFSZ. The same as a disk that fills up during the write.
struct ScopedFileSizeLimit
{
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &previous);
        // Ignored before the limit drops: the default action of this signal ends the process, and
        // no write may meet the low limit while it applies.
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit lowered = previous;
        // The hard limit stays as it was, which is what lets the destructor raise the soft one
        // again.
        lowered.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &lowered);
    }
    ~ScopedFileSizeLimit()
    {
        // Undone in reverse order, so the signal is still ignored until the limit is back up.
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }
};

// A missing or unreadable file gives an empty block, so comparing with expected bytes also checks
// that the file exists.
juce::MemoryBlock contentsOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

// Normalised values in registration order. Two results can be compared directly to show that not a
// single parameter moved.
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
    // The old folder must be filled before the first call to getUserPresetFolder, as the copy
    // happens when that call creates the new folder.
    ASSERT_TRUE (legacy.createDirectory());
    legacy.getChildFile ("Old One.tspreset").replaceWithText ("old");
    legacy.getChildFile ("notes.txt").replaceWithText ("not a preset");
    // Together with notes.txt this fixes the scope of the copy: preset files at the top level,
    // nothing from subfolders.
    legacy.getChildFile ("sub").createDirectory();
    legacy.getChildFile ("sub/Deep.tspreset").replaceWithText ("deep");

    // Creates the folder and copies into it, besides returning the path.
    const auto folder = P::getUserPresetFolder();
    EXPECT_EQ (folder, home.documents().getChildFile ("Glimmerfold Audio/Tessaran/Presets"));
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (folder.getChildFile ("Old One.tspreset").loadFileAsString(), "old");
    EXPECT_FALSE (folder.getChildFile ("notes.txt").exists());
    EXPECT_FALSE (folder.getChildFile ("Deep.tspreset").exists());
    EXPECT_TRUE (legacy.getChildFile ("Old One.tspreset").exists()); // never deleted

    // Once the folder exists the migration never runs again.
    folder.getChildFile ("Old One.tspreset").deleteFile();
    // Called for its side effect. The old file still exists, so a second copy would bring Old One
    // back.
    P::getUserPresetFolder();
    EXPECT_FALSE (folder.getChildFile ("Old One.tspreset").exists());
}

TEST (Presets, NamesAreCleanedAndAlwaysStayInTheFolder)
{
    // Never created: the test compares paths and touches no disk.
    const juce::File folder ("/tmp/tessaran-presets-names");
    const std::string longName (150, 'x');
    struct Case { juce::String typed, fileName; };
    // A run of separators collapses into one underscore, and text from the last dot on is dropped
    // as an extension. So a/../b ends up as a_. plus .tspreset, and a name with nothing left in
    // front of its dot falls back to the default.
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
        // The file must sit directly in the folder whatever was typed, so separators and dots
        // can't lead to another one.
        EXPECT_EQ (file.getParentDirectory(), folder) << c.typed;
    }
    // 96 characters, not bytes.
    const juce::String wide = juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 120);
    // Each of these characters takes two bytes in UTF-8, so a cut at 96 bytes would leave 48 of
    // them.
    EXPECT_EQ (presets::sanitisedName (wide).length(), 96);
}

TEST (Presets, SavedFilesCarryTheSoundButNoMappings)
{
    ScopedHome home;
    const auto folder = P::getUserPresetFolder();
    P p;
    setPlain (p, "ringFrequency", 777.0f);
    // Gives the processor a mapping to leave out; without one the check on MidiCcMappings below
    // would prove nothing.
    p.setMidiCcSlot (0, { 10, 0, 0, false, true });
    // The window size travels with the sound; the zoom, the user's way of reading the editor,
    // does not.
    p.parameters.state.setProperty ("uiWidth", 1300, nullptr);
    p.parameters.state.setProperty ("uiZoom", 150, nullptr);
    p.parameters.state.setProperty ("uiSizeVersion", 3, nullptr);
    const auto file = presets::save (p, folder, "Mine");
    ASSERT_EQ (file, folder.getChildFile ("Mine.tspreset"));
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    // JUCE puts the XML after a magic number and a length, four bytes each, and ends it with a
    // zero byte. Skipping 8 and taking the size minus 9 leaves just the text.
    const juce::String text (juce::CharPointer_UTF8 (static_cast<const char*> (bytes.getData()) + 8), bytes.getSize() - 9);
    EXPECT_FALSE (text.contains ("MidiCcMappings"));
    EXPECT_TRUE (text.contains ("zorvStateVersion=\"2\""));
    // The value's closing quote is left out, so the match doesn't depend on how many decimals are
    // written.
    EXPECT_TRUE (text.contains ("<PARAM id=\"ringFrequency\" value=\"777"));
    for (auto* key : { "uiWidth=\"1300\"", "uiSizeVersion=\"3\"" })
        EXPECT_TRUE (text.contains (key)) << key;
    EXPECT_FALSE (text.contains ("uiZoom"));
    // Saving must filter a copy: removing the zoom from the live state would reset the user's
    // editor.
    EXPECT_EQ ((int) p.parameters.state.getProperty ("uiZoom"), 150); // the state keeps it

    // Saving again replaces silently.
    setPlain (p, "ringFrequency", 999.0f);
    EXPECT_EQ (presets::save (p, folder, "Mine"), file);
    // A second processor, so that 999 can only have come from the file.
    P q;
    ASSERT_TRUE (presets::audition (q, file));
    EXPECT_NEAR (getPlain (q, "ringFrequency"), 999.0f, 1.0e-3f);

    // A link of the preset's name, pointing somewhere or nowhere, is neither written through nor
    // replaced: a failure.
    const auto outside = home.dir.getFile().getChildFile ("outside.tspreset");
    for (const bool dangling : { true, false })
    {
        SCOPED_TRACE (dangling ? "dangling link" : "link to a file");
        const auto link = folder.getChildFile ("Linked.tspreset");
        // Clears both ends left by the previous round. In the dangling round the target then stays
        // absent.
        link.deleteFile();
        outside.deleteFile();
        if (! dangling)
            ASSERT_TRUE (outside.replaceWithText ("elsewhere"));
        // The file the call is made on is the target; the argument is the link to create.
        ASSERT_TRUE (outside.createSymbolicLink (link, false));
        // An empty File is how save reports failure.
        EXPECT_EQ (presets::save (p, folder, "Linked"), juce::File());
        EXPECT_TRUE (link.isSymbolicLink());
        // In the dangling round, a save that wrote through the link would have created the target.
        EXPECT_EQ (outside.existsAsFile(), ! dangling);
        if (! dangling)
            EXPECT_EQ (outside.loadFileAsString(), "elsewhere");
    }

    // A folder that cannot be written: no file, reported as failure.
    EXPECT_EQ (presets::save (p, juce::File ("/proc/tessaran-nope"), "X"), juce::File());
}

// A write that cannot finish (the disk fills up, a size limit) is a failure: the user's file keeps
// every byte, nothing half-written is left in the folder, and no factory preset is taken as given.
TEST (Presets, WritesThatCannotFinishLeaveEverythingAsItWas)
{
    ScopedHome home;
    // Not the folder getUserPresetFolder returns, so no factory presets arrive here and
    // Mine.tspreset can be counted as the one file.
    const auto folder = home.documents().getChildFile ("Presets");
    ASSERT_TRUE (folder.createDirectory());
    const auto mine = folder.getChildFile ("Mine.tspreset");
    const juce::String original = "the user's own bytes";
    ASSERT_TRUE (mine.replaceWithText (original));
    P p;
    setPlain (p, "ringFrequency", 777.0f);
    // Measured after the parameter change, since the size depends on the state and the last case
    // needs a limit exactly one byte short.
    const auto presetSize = presets::presetData (p).getSize();
    // Keeps the 1000-byte case a partial write; a smaller preset would fit under it.
    ASSERT_GT (presetSize, 1000u);

    struct Case { const char* what; rlim_t limit; };
    const Case cases[] = {
        { "nothing can be written", 0 },               // the write itself fails
        { "the first kilobyte only", 1000 },           // a short write with no error from the stream
        { "all but the last byte", presetSize - 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Named after the limit, so each case starts with an empty folder. Being a folder, it
        // isn't included in the count of files beside Mine.tspreset.
        const auto factoryFolder = folder.getChildFile (juce::String ("Factory ") + juce::String ((juce::int64) c.limit));
        ASSERT_TRUE (factoryFolder.createDirectory());
        // Set up before the limit drops, so that just the writes under test run into it.
        tessaran::editor::PresetBrowser browser (p);
        browser.openForSaving (folder);
        browser.getNameEditor().setText ("Mine");
        // Starts as a non-empty path, so the comparison with an empty File holds only if save
        // really returned one.
        juce::File saved ("/none");
        {
            // The results are checked after this scope because the limit covers every regular file
            // the process writes, including a redirected test log.
            const ScopedFileSizeLimit limit (c.limit);
            saved = presets::save (p, folder, "Mine");
            browser.saveNamedPreset();
            presets::installFactoryPresets (factoryFolder);
        }
        EXPECT_EQ (saved, juce::File());
        EXPECT_EQ (browser.getStatus().getText(), "Could not save preset.");
        // The panel stays in saving mode after a failure, so the typed name isn't lost and the
        // user can try again.
        EXPECT_EQ (browser.getMode(), tessaran::editor::PresetBrowser::saving);
        // Compared as raw bytes, so even a truncated or partly overwritten file would show.
        EXPECT_EQ (contentsOf (mine), juce::MemoryBlock (original.toRawUTF8(), original.getNumBytesAsUTF8()));
        // The pattern takes in every file, so a leftover temporary one would raise the count.
        EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*").size(), 1); // Mine alone
        // The factory set: only presets that fit went in, each whole, and the marker names no more
        // than those (none at all when nothing fit), so the next start gives the rest.
        juce::StringArray written, remembered;
        for (const auto& preset : presets::factoryPresets())
        {
            const auto file = factoryFolder.getChildFile (preset.fileName);
            if (tessaran::hasEntry (file))
            {
                // Whatever is present must be whole; a cut-off factory preset would look like a
                // file of the user's on the next start and be kept.
                EXPECT_EQ (contentsOf (file), juce::MemoryBlock (preset.data, (size_t) preset.size)) << preset.fileName;
                written.add (preset.fileName);
            }
        }
        if (c.limit <= 1000) // smaller than any preset
            EXPECT_TRUE (written.isEmpty());
        // If the marker was never written, this adds no lines and the loop below has nothing to
        // check.
        factoryFolder.getChildFile (presets::factoryMarkerName).readLines (remembered);
        remembered.removeEmptyStrings();
        // One direction matters here: a name in the marker without its file would count as already
        // given, and the user would never get that preset.
        for (const auto& name : remembered)
            EXPECT_TRUE (written.contains (name)) << name;
        // Accounts for each file in the folder: the presets written, plus the marker if there is
        // one. Anything beyond that is a leftover.
        EXPECT_EQ (factoryFolder.findChildFiles (juce::File::findFiles, false, "*").size(),
                   written.size() + (factoryFolder.getChildFile (presets::factoryMarkerName).existsAsFile() ? 1 : 0));
        // The next start, with room on the disk: it must fill the gaps and leave the presets
        // already written intact.
        presets::installFactoryPresets (factoryFolder);
        for (const auto& preset : presets::factoryPresets())
            EXPECT_EQ (contentsOf (factoryFolder.getChildFile (preset.fileName)), juce::MemoryBlock (preset.data, (size_t) preset.size))
                << preset.fileName;
    }

    // Without the limit the same save goes through.
    EXPECT_EQ (presets::save (p, folder, "Mine"), mine);
    // Shows that the limit caused the failures above, not the folder or the name.
    EXPECT_EQ (contentsOf (mine), presets::presetData (p));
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
    // The full state, unlike the output of presets::save, includes the mappings, which makes it
    // the source for a preset that carries them.
    other.getStateInformation (full);
    const auto withMappings = folder.getChildFile ("With Mappings.tspreset");
    withMappings.replaceWithData (full.getData(), full.getSize());

    P p;
    // A different slot from the one in the file, so keeping the current mappings and taking over
    // the file's can be told apart.
    p.setMidiCcSlot (1, { 20, 2, 7, true, false });
    ASSERT_TRUE (presets::audition (p, withMappings));
    EXPECT_NEAR (getPlain (p, "amDepth"), 33.0f, 1.0e-4f);
    EXPECT_EQ (p.getMidiCcSlot (1).cc, 20);
    // No controller assigned. The file has controller 50 in this slot, so a -1 shows that its
    // mappings were ignored.
    EXPECT_EQ (p.getMidiCcSlot (3).cc, -1);
    // A successful audition asks for a DSP reset; the failed ones below must not.
    EXPECT_TRUE (p.dspResetPending.load());

    // Unreadable, empty, foreign or truncated files change nothing.
    const auto empty = folder.getChildFile ("Empty.tspreset");
    empty.create();
    const auto foreign = folder.getChildFile ("Foreign.tspreset");
    juce::MemoryBlock foreignBlock;
    // Framed correctly but with a foreign root tag, so it gets past the binary header and has to
    // be refused by its content.
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("SOMETHINGELSE"), foreignBlock);
    foreign.replaceWithData (foreignBlock.getData(), foreignBlock.getSize());
    const auto truncated = folder.getChildFile ("Truncated.tspreset");
    // The header still promises the full length, while half of the bytes are there.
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
        // With closed false the condition fails at once and the tags stay open, giving a malformed
        // document of the same depth.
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
        // The padding alone is as long as the limit, so with the state around it the file is
        // certainly larger. The state stays valid, which leaves size as the reason to refuse it.
        padded.addTextElement (juce::String::repeatedString ("x", (int) presets::maxFileBytes));
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (padded, block);
        huge.replaceWithData (block.getData(), block.getSize());
    }

    // Opens a transaction so that the edit on the next line can be undone, giving the failed loads
    // a history they could wrongly clear.
    p.undoManager.beginNewTransaction ("Edit");
    p.setParameterPlain ("ringMix", 12.0f);
    // The audition above raised this flag. Cleared here, it can show whether a refused file raises
    // it again.
    p.dspResetPending = false;
    const auto values = allValues (p);
    // Deep recursion that happens to fit on the main thread's stack would overflow here, so a
    // parser that descends before checking depth can't pass by luck.
    runOnSmallStack ([&]
    {
        for (const auto& bad : { empty, foreign, truncated, directory, folder.getChildFile ("Missing.tspreset"), deepClosed, deepOpen, huge })
        {
            EXPECT_FALSE (presets::audition (p, bad)) << bad.getFileName();
            // Checked after each file, so a partial load is pinned on the file that caused it.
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
    // Two also changes a parameter that One leaves at its default, so cancel has more than the
    // wave to put back.
    setPlain (maker, "limiterMode", 3.0f);
    presets::save (maker, folder, "Two");

    P p;
    setPlain (p, "masterOutput", -6.0f);
    p.setMidiCcSlot (2, { 30, 0, 9, false, true });
    // Taken before begin, as the independent record that cancel is measured against.
    const auto before = allValues (p);

    tessaran::presets::BrowsingSession session (p);
    // From here on the session holds the sound and mappings to go back to; later auditions must
    // not replace them.
    session.begin();
    p.setMidiCcSlot (2, {}); // even a mapping change while browsing is undone by cancel
    ASSERT_TRUE (session.audition (folder.getChildFile ("One.tspreset")));
    ASSERT_TRUE (session.audition (folder.getChildFile ("Two.tspreset")));
    // Returning to One shows that each audition loads a whole sound rather than adding to the
    // last: the wave goes 4, 7, 4.
    ASSERT_TRUE (session.audition (folder.getChildFile ("One.tspreset")));
    EXPECT_EQ (getPlain (p, "ringWave"), 4.0f);
    EXPECT_TRUE (session.cancel());
    EXPECT_EQ (allValues (p), before);
    EXPECT_EQ (p.getMidiCcSlot (2).cc, 30);
    // Undo must not lead back into a sound that was just auditioned.
    EXPECT_FALSE (p.undoManager.canUndo());
    EXPECT_FALSE (session.isOpen());

    // Commit keeps the auditioned sound; cancel without an audition reloads nothing.
    session.begin();
    session.audition (folder.getChildFile ("Two.tspreset"));
    session.commit();
    EXPECT_EQ (getPlain (p, "ringWave"), 7.0f);
    session.begin();
    // False means that no earlier sound was put back. Here nothing had been auditioned; further
    // down the restore itself is refused. In both cases the current sound stays.
    EXPECT_FALSE (session.cancel());
    EXPECT_EQ (getPlain (p, "ringWave"), 7.0f);

    // A sound from before browsing that cannot be taken back (an entry no load accepts, put into the
    // live tree by hand): cancel says so, and the auditioned sound stays.
    juce::ValueTree bad ("PARAM");
    bad.setProperty ("value", "loud", nullptr);
    // Must come before begin, so that the sound the session remembers contains the bad entry.
    p.parameters.state.appendChild (bad, nullptr);
    session.begin();
    ASSERT_TRUE (session.audition (folder.getChildFile ("One.tspreset")));
    EXPECT_FALSE (session.cancel());
    EXPECT_EQ (getPlain (p, "ringWave"), 4.0f);
    // The session closes even when the restore fails, so the browser isn't stuck in it.
    EXPECT_FALSE (session.isOpen());
}

TEST (Presets, ListIsNaturalAndCaseInsensitive)
{
    ScopedHome home;
    const auto folder = home.documents().getChildFile ("Some Presets");
    folder.createDirectory();
    // Created out of order and in mixed case. Plain character order would give A2, Preset 10, a1,
    // a10, preset 2: capitals first, and 10 ahead of 2.
    for (auto* name : { "a10", "A2", "a1", "Preset 10", "preset 2" })
        folder.getChildFile (juce::String (name) + ".tspreset").create();
    folder.getChildFile ("readme.txt").create();
    juce::StringArray names;
    for (const auto& f : presets::list (folder))
        names.add (f.getFileNameWithoutExtension());
    EXPECT_EQ (names.joinIntoString (","), "a1,A2,a10,preset 2,Preset 10");
    // A folder that doesn't exist gives an empty list, not an error.
    EXPECT_TRUE (presets::list (folder.getChildFile ("nope")).isEmpty());
}

// Where the factory set goes: once per folder, around whatever the user already has.
TEST (Presets, FactoryPresetsAreGivenOnceAndNeverReplaceAUsersFile)
{
    const auto factory = presets::factoryPresets();
    // Fatal, since the first two presets are picked by index below.
    ASSERT_GE (factory.size(), 30);
    const auto first = factory[0].fileName, second = factory[1].fileName;

    // What a name in the folder must turn out to be after installation: the shipped bytes, the
    // user's text, the user's dangling link, or nothing.
    enum Expect { factoryFile, usersFile, usersLink, absent };
    // States the marker can be in before the call. The last two are links, one with a target and
    // one without.
    enum Marker { none, wholeSet, firstOnly, folderNamedLikeIt, empty, randomBytes, firstAndJunk, linkToFirstOnly, danglingLink };
    enum Entry { noEntry, file, dangling };
    struct Case
    {
        const char* what;
        bool folderExists;
        Marker marker;
        Entry userEntryNamedFirst; // something of the user's with the first factory preset's name
        bool legacyFileNamedSecond;
        // The first and second presets play special parts in some cases; the others must all fare
        // alike.
        Expect expectFirst, expectSecond, expectOthers;
        bool markerLeftAlone;      // else afterwards it names exactly the set's presets it was given
    };
    // The marker lists what the folder was given, not what it holds. With just the first name in
    // it and no files, the first counts as deleted by the user and stays absent, while the second
    // and the others are new and get added.
    const Case cases[] = {
        { "first run: the whole set", false, none, noEntry, false, factoryFile, factoryFile, factoryFile, false },
        { "a folder that already exists gets the set", true, none, noEntry, false, factoryFile, factoryFile, factoryFile, false },
        { "a user's file of the same name is kept", true, none, file, false, usersFile, factoryFile, factoryFile, false },
        { "a user's dangling link of the same name is kept", true, none, dangling, false, usersLink, factoryFile, factoryFile, false },
        { "a preset from the old folder wins", false, none, noEntry, true, factoryFile, usersFile, factoryFile, false },
        { "a folder given the set before gets nothing back", true, wholeSet, noEntry, false, absent, absent, absent, false },
        { "a later set adds only the presets new to the folder", true, firstOnly, noEntry, false, absent, factoryFile, factoryFile, false },
        { "junk lines in the marker are dropped", true, firstAndJunk, noEntry, false, absent, factoryFile, factoryFile, false },
        { "an empty marker brings nothing back", true, empty, noEntry, false, absent, absent, absent, false },
        { "a garbled marker brings nothing back", true, randomBytes, noEntry, false, absent, absent, absent, false },
        { "a marker that is not a file leaves the folder alone", true, folderNamedLikeIt, noEntry, false, absent, absent, absent, true },
        { "a linked marker is never replaced", true, linkToFirstOnly, noEntry, false, absent, absent, absent, true },
        { "a dangling linked marker is never replaced", true, danglingLink, noEntry, false, absent, absent, absent, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new home for each case, so no marker or preset carries over.
        ScopedHome home;
        const auto folder = home.documents().getChildFile ("Glimmerfold Audio/Tessaran/Presets");
        const auto marker = folder.getChildFile (presets::factoryMarkerName);
        // Outside the preset folder, so a write through a linked marker would show up here.
        const auto elsewhere = home.dir.getFile().getChildFile ("elsewhere");
        if (c.folderExists)
            ASSERT_TRUE (folder.createDirectory());
        switch (c.marker)
        {
            case none: break;
            case wholeSet:
            case firstOnly:
            case firstAndJunk:
            {
                // Starts from the real set, so the recorded names match the shipped ones exactly.
                juce::StringArray names;
                for (const auto& p : factory)
                    if (c.marker == wholeSet || p.fileName == first)
                        names.add (p.fileName);
                // A plain word, a path leading out of the folder and an overlong line: none is a
                // factory name, so none may survive in the marker.
                if (c.marker == firstAndJunk)
                    names.addArray ({ "junk", "../../etc/passwd", juce::String (std::string (3000, 'x')) });
                marker.replaceWithText (names.joinIntoString ("\n"));
                break;
            }
            case folderNamedLikeIt: marker.createDirectory(); break;
            case empty: marker.create(); break;
            case randomBytes:
            {
                // A fixed seed gives the same bytes on each run, so a failure can be repeated.
                juce::Random random (300);
                juce::MemoryBlock bytes (300);
                random.fillBitsRandomly (bytes.getData(), bytes.getSize());
                marker.replaceWithData (bytes.getData(), bytes.getSize());
                break;
            }
            case linkToFirstOnly:
                elsewhere.replaceWithText (first + "\n");
                ASSERT_TRUE (elsewhere.createSymbolicLink (marker, false));
                break;
            // The target is never created in this case, which is what makes the link dangle.
            case danglingLink: ASSERT_TRUE (elsewhere.createSymbolicLink (marker, false)); break;
        }
        const auto firstFile = folder.getChildFile (first);
        if (c.userEntryNamedFirst == file)
            firstFile.replaceWithText ("mine");
        else if (c.userEntryNamedFirst == dangling)
            ASSERT_TRUE (home.dir.getFile().getChildFile ("gone").createSymbolicLink (firstFile, false));
        if (c.legacyFileNamedSecond)
        {
            // The old location, copied from when the new folder is created. The case using it
            // therefore starts without that folder.
            const auto legacy = home.documents().getChildFile ("Tessaran/Presets");
            legacy.createDirectory();
            legacy.getChildFile (second).replaceWithText ("mine");
        }
        // Empty when there is no such file, so a write through the dangling link would make the
        // later comparison fail.
        const auto elsewhereBefore = elsewhere.loadFileAsString();

        // The call under test: it creates the folder if needed, copies old presets and then hands
        // out the factory set.
        EXPECT_EQ (P::getUserPresetFolder(), folder);
        // Compares one name in the folder with its expected outcome; the shipped preset is passed
        // along for its bytes.
        auto check = [&] (const juce::String& name, Expect expect, const presets::FactoryPreset& p)
        {
            const auto file = folder.getChildFile (name);
            juce::MemoryBlock bytes;
            file.loadFileAsData (bytes);
            if (expect == absent)
                EXPECT_FALSE (tessaran::hasEntry (file)) << name;
            else if (expect == usersFile)
                EXPECT_EQ (file.loadFileAsString(), "mine") << name;
            else if (expect == usersLink)
                EXPECT_TRUE (file.isSymbolicLink() && ! file.exists()) << name;
            else
                EXPECT_EQ (bytes, juce::MemoryBlock (p.data, (size_t) p.size)) << name;
        };
        // Walks the whole set, so a preset wrongly added or left out is reported by name.
        for (int i = 0; i < factory.size(); ++i)
            check (factory[i].fileName, i == 0 ? c.expectFirst : i == 1 ? c.expectSecond : c.expectOthers, factory[i]);

        // What the marker says afterwards: the set's names and nothing else, or just what it was.
        if (c.markerLeftAlone)
        {
            // A link must still be a link: replacing it with a regular file would break the user's
            // arrangement even with the same contents.
            EXPECT_EQ (marker.isSymbolicLink(), c.marker == linkToFirstOnly || c.marker == danglingLink);
            EXPECT_EQ (marker.isDirectory(), c.marker == folderNamedLikeIt);
            EXPECT_EQ (elsewhere.loadFileAsString(), elsewhereBefore);
        }
        else
        {
            juce::StringArray lines, names;
            marker.readLines (lines);
            lines.removeEmptyStrings();
            for (const auto& p : factory)
                names.add (p.fileName);
            EXPECT_FALSE (marker.isSymbolicLink());
            // Order counts too. With an empty or garbled marker nothing is installed, yet the full
            // set is recorded, so those presets remain absent on later starts.
            EXPECT_EQ (lines, names);
        }
        // No temporary file is left behind.
        EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, ".tessaran-*").size(), 0);

        // Deleted presets stay deleted: the folder remembers what it was given.
        for (const auto& f : presets::list (folder))
            f.deleteFile();
        // The marker is now the one sign that the presets were given. Installing by missing files
        // alone would bring them all back.
        P::getUserPresetFolder();
        EXPECT_TRUE (presets::list (folder).isEmpty());
    }
}

// A factory preset renamed since an earlier version ("Voice - Dalek Grit" became "Voice - Robot
// Grit"): a folder given the earlier set gets the new name once, the user's file of the old name
// (whatever it holds) stays as it is, and the marker goes on remembering both.
TEST (Presets, ARenamedFactoryPresetIsNewAndTheOldFileStays)
{
    const juce::String oldName = "Voice - Dalek Grit.tspreset", newName = "Voice - Robot Grit.tspreset";
    const auto factory = presets::factoryPresets();
    juce::StringArray current;
    for (const auto& p : factory)
        current.add (p.fileName);
    ASSERT_TRUE (current.contains (newName));
    ASSERT_FALSE (current.contains (oldName));
    auto earlier = current;
    earlier.set (earlier.indexOf (newName), oldName);

    for (const bool userDeletedTheOldOne : { false, true })
    {
        SCOPED_TRACE (userDeletedTheOldOne ? "old file deleted" : "old file kept");
        ScopedHome home;
        const auto folder = home.documents().getChildFile ("Glimmerfold Audio/Tessaran/Presets");
        ASSERT_TRUE (folder.createDirectory());
        folder.getChildFile (presets::factoryMarkerName).replaceWithText (earlier.joinIntoString ("\n") + "\n");
        const auto old = folder.getChildFile (oldName);
        if (! userDeletedTheOldOne)
            old.replaceWithText ("the earlier version's bytes, perhaps edited");

        EXPECT_EQ (P::getUserPresetFolder(), folder);
        const auto added = folder.getChildFile (newName);
        const auto& robotGrit = factory[current.indexOf (newName)];
        EXPECT_EQ (contentsOf (added), juce::MemoryBlock (robotGrit.data, (size_t) robotGrit.size));
        if (userDeletedTheOldOne)
            EXPECT_FALSE (tessaran::hasEntry (old));
        else
            EXPECT_EQ (old.loadFileAsString(), "the earlier version's bytes, perhaps edited");
        // Nothing else came back: the rest of the set was given before.
        EXPECT_EQ (presets::list (folder).size(), userDeletedTheOldOne ? 1 : 2);

        juce::StringArray remembered;
        folder.getChildFile (presets::factoryMarkerName).readLines (remembered);
        remembered.removeEmptyStrings();
        EXPECT_TRUE (remembered.contains (oldName));
        EXPECT_TRUE (remembered.contains (newName));

        // Given once: deleted, the new one stays deleted too.
        added.deleteFile();
        P::getUserPresetFolder();
        EXPECT_FALSE (tessaran::hasEntry (added));
    }
}

// Preset files are read whole, so only a regular file of bounded size is read at all: a pipe with no
// writer, a device or a folder (or a link to one) is refused at once, never waited on.
TEST (Presets, OnlyRegularFilesOfBoundedSizeAreRead)
{
    ScopedHome home;
    const auto folder = home.documents();
    folder.createDirectory();
    P maker;
    setPlain (maker, "ringWave", 5.0f);
    const auto good = presets::save (maker, folder, "Good");
    ASSERT_TRUE (good.existsAsFile());
    const auto fifo = folder.getChildFile ("Pipe.tspreset");
    // Nothing ever opens this pipe for writing, so an ordinary blocking open for reading would
    // wait forever.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto sub = folder.getChildFile ("Folder.tspreset");
    sub.createDirectory();
    // Makes a link to any target, existing or not, and returns its path so it can be written
    // straight into the table.
    const auto link = [&] (const char* name, const juce::String& target)
    {
        const auto f = folder.getChildFile (name);
        EXPECT_EQ (::symlink (target.toRawUTF8(), f.getFullPathName().toRawUTF8()), 0);
        return f;
    };
    // Plain text of exactly 1000 bytes, to test both sides of a limit.
    const auto big = folder.getChildFile ("Big.tspreset");
    big.replaceWithText (juce::String::repeatedString ("x", 1000));

    using R = presets::FileRead;
    const struct
    {
        juce::File file;
        // Inclusive: 1000 bytes pass with a limit of 1000 and are too large with 999.
        juce::int64 limit;
        // Links are judged by what they lead to, so one to a pipe is not regular and one to
        // nothing is missing. /dev/zero would never end and /dev/null would read as an empty file,
        // so neither may be opened as a preset.
        R expected;
    } cases[] = {
        { good, presets::maxFileBytes, R::ok },
        { link ("Link To Good.tspreset", good.getFullPathName()), presets::maxFileBytes, R::ok },
        { big, 1000, R::ok },
        { big, 999, R::tooLarge },
        { folder.getChildFile ("Missing.tspreset"), presets::maxFileBytes, R::missing },
        { link ("Dangling.tspreset", folder.getChildFile ("nothing").getFullPathName()), presets::maxFileBytes, R::missing },
        { fifo, presets::maxFileBytes, R::notRegular },
        { link ("Link To Pipe.tspreset", fifo.getFullPathName()), presets::maxFileBytes, R::notRegular },
        { sub, presets::maxFileBytes, R::notRegular },
        { link ("Link To Folder.tspreset", sub.getFullPathName()), presets::maxFileBytes, R::notRegular },
        { juce::File ("/dev/zero"), presets::maxFileBytes, R::notRegular },
        { link ("Link To Zero.tspreset", "/dev/zero"), presets::maxFileBytes, R::notRegular },
        { juce::File ("/dev/null"), presets::maxFileBytes, R::notRegular },
    };
    for (const auto& c : cases)
    {
        // Filled beforehand, so a refused read has to clear the block rather than leave old bytes
        // for the caller to parse.
        juce::MemoryBlock data ("left over", 9);
        EXPECT_EQ (presets::readWholeFile (c.file, data, c.limit), c.expected) << c.file.getFullPathName() << " " << c.limit;
        EXPECT_EQ (data.isEmpty(), c.expected != R::ok) << c.file.getFullPathName();
        P p;
        // Audition applies its own limit, so the rows with another one are expected to fail here:
        // Big can be read, but it is no preset.
        EXPECT_EQ (presets::audition (p, c.file), c.expected == R::ok && c.limit == presets::maxFileBytes) << c.file.getFullPathName();
    }

    // The list shows what can be read through to an end.
    juce::StringArray names;
    for (const auto& f : presets::list (folder))
        names.add (f.getFileNameWithoutExtension());
    // Big appears although it can't be loaded: the list goes by the kind of file, not its
    // contents. The pipe, the folder, the devices and the links to them are left out, as is the
    // dangling link.
    EXPECT_EQ (names.joinIntoString (","), "Big,Good,Link To Good");

    // A factory marker that is a pipe leaves the folder alone rather than waiting for a writer.
    const auto presetFolder = home.documents().getChildFile ("Glimmerfold Audio/Tessaran/Presets");
    ASSERT_TRUE (presetFolder.createDirectory());
    // Takes the marker's place before the folder is first asked for, so installation meets the
    // pipe when it looks for its record.
    ASSERT_EQ (::mkfifo (presetFolder.getChildFile (presets::factoryMarkerName).getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (P::getUserPresetFolder(), presetFolder);
    // Without a readable record nothing can be known to be new, so no factory preset is added.
    EXPECT_TRUE (presets::list (presetFolder).isEmpty());
}

// The mark the LV2 bundle puts on its factory presets makes a state load as the browser loads a
// preset (the live MIDI mappings kept), but only as an LV2 host applies it and only as the bundle
// writes it ("1"): a project's state of any other format, or a mark of any other value, is a
// whole state whose mappings come back with it. Either way the mark is not kept.
TEST (Presets, ThePresetMarkCountsOnlyAsTheLv2BundleWritesIt)
{
    juce::MemoryBlock project;
    {
        P maker;
        maker.setMidiCcSlot (0, { 20, 0, maker.learnableIndexOf ("amDepth"), false, true });
        setPlain (maker, "ringFrequency", 300.0f);
        maker.getStateInformation (project);
    }
    const auto xml = P::getXmlFromBinary (project.getData(), (int) project.getSize());
    ASSERT_NE (xml, nullptr);

    for (const char* mark : { "1", "0", "", " 1", "true" })
        for (auto type : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_Standalone,
                           juce::AudioProcessor::wrapperType_Undefined, juce::AudioProcessor::wrapperType_LV2 })
        {
            SCOPED_TRACE (juce::String ("mark \"") + mark + "\" in " + juce::AudioProcessor::getWrapperTypeDescription (type));
            juce::AudioProcessor::setTypeOfNextNewPlugin (type);
            P p;
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
            p.setMidiCcSlot (1, { 30, 0, p.learnableIndexOf ("ringMix"), false, true });

            auto marked = *xml;
            marked.setAttribute ("loadAsPreset", mark);
            juce::MemoryBlock block;
            P::copyXmlToBinary (marked, block);
            p.setStateInformation (block.getData(), (int) block.getSize());

            EXPECT_NEAR (getPlain (p, "ringFrequency"), 300.0f, 0.01f);
            const bool asPreset = type == juce::AudioProcessor::wrapperType_LV2 && juce::String (mark) == "1";
            EXPECT_EQ (p.getMidiCcForParameter ("amDepth"), asPreset ? -1 : 20);
            EXPECT_EQ (p.getMidiCcForParameter ("ringMix"), asPreset ? 30 : -1);

            juce::MemoryBlock again;
            p.getStateInformation (again);
            const auto saved = P::getXmlFromBinary (again.getData(), (int) again.getSize());
            ASSERT_NE (saved, nullptr);
            EXPECT_FALSE (saved->hasAttribute ("loadAsPreset"));
        }
}
