#include "TestHelpers.h"

#include "editor/AudioSettingsFile.h"

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

using tessaran::editor::AudioSettingsFile;

namespace
{
juce::File testFolder()
{
    auto dir = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("audio-settings-test");
    dir.deleteRecursively();
    dir.createDirectory();
    return dir;
}

// What the framework's own properties file writes: the device setup as an element, the rest as
// attributes.
void writeAsTheFrameworkDoes (const juce::File& file)
{
    juce::PropertiesFile::Options options;
    options.applicationName = file.getFileNameWithoutExtension();
    options.filenameSuffix = file.getFileExtension();
    options.folderName = file.getParentDirectory().getFullPathName();
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    juce::PropertiesFile framework (options);
    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("deviceType", "ALSA");
    setup.setAttribute ("audioOutputDeviceName", "Built-in Audio \"Analog\" & more");
    setup.setAttribute ("audioDeviceRate", 48000.0);
    framework.setValue ("audioSetup", &setup);
    framework.setValue ("shouldMuteInput", true);
    framework.setValue ("windowX", 120);
    framework.setValue ("filterState", juce::String::repeatedString ("QUJD", 20000));
    ASSERT_TRUE (framework.saveIfNeeded());
    ASSERT_EQ (framework.getFile(), file);
}

struct Entry
{
    bool exists = false, fifo = false, directory = false, link = false;
    juce::int64 size = 0;
};

Entry entryAt (const juce::File& f)
{
    struct stat info {};
    Entry e;
    if (::lstat (f.getFullPathName().toRawUTF8(), &info) != 0)
        return e;
    e.exists = true;
    e.fifo = S_ISFIFO (info.st_mode);
    e.directory = S_ISDIR (info.st_mode);
    e.link = S_ISLNK (info.st_mode);
    e.size = (juce::int64) info.st_size;
    return e;
}
}

// A file the framework wrote is read as it wrote it and written back in a form it reads again.
TEST (AudioSettingsFile, ReadsAndWritesTheFrameworksFormat)
{
    const auto dir = testFolder();
    const auto file = dir.getChildFile ("Tessaran.settings");
    writeAsTheFrameworkDoes (file);

    juce::String notice;
    auto settings = AudioSettingsFile::open (file, notice);
    EXPECT_TRUE (notice.isEmpty());
    ASSERT_TRUE (settings->isValidFile());
    const auto setup = settings->getXmlValue ("audioSetup");
    ASSERT_NE (setup, nullptr);
    EXPECT_EQ (setup->getStringAttribute ("audioOutputDeviceName"), "Built-in Audio \"Analog\" & more");
    EXPECT_EQ (setup->getDoubleAttribute ("audioDeviceRate"), 48000.0);
    EXPECT_TRUE (settings->getBoolValue ("shouldMuteInput"));
    EXPECT_EQ (settings->getIntValue ("windowX"), 120);
    EXPECT_EQ (settings->getValue ("filterState").length(), 80000);

    settings->setValue ("windowX", 333);
    ASSERT_TRUE (settings->saveIfNeeded());
    juce::PropertiesFile::Options options;
    options.applicationName = "Tessaran";
    options.filenameSuffix = ".settings";
    options.folderName = dir.getFullPathName();
    juce::PropertiesFile again (options);
    EXPECT_EQ (again.getIntValue ("windowX"), 333);
    EXPECT_EQ (again.getXmlValue ("audioSetup")->getStringAttribute ("deviceType"), "ALSA");
    EXPECT_EQ (again.getValue ("filterState").length(), 80000);
    dir.deleteRecursively();
}

// A change is written by itself a while later, as the framework's file did.
TEST (AudioSettingsFile, SavesAWhileAfterAChange)
{
    const auto dir = testFolder();
    const auto file = dir.getChildFile ("Tessaran.settings");
    juce::String notice;
    auto settings = AudioSettingsFile::open (file, notice);
    settings->setValue ("windowY", 77);
    EXPECT_FALSE (file.existsAsFile());
    for (int i = 0; i < 100 && ! file.existsAsFile(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (AudioSettingsFile::open (file, notice)->getIntValue ("windowY"), 77);
    dir.deleteRecursively();
}

// Whatever sits at the file's name that is not a settings file of a sane size is neither waited
// on nor parsed: it is renamed aside as it is (a pipe stays a pipe, a link a link), the app starts
// with default audio settings and says so once, and the next start finds a fresh file.
TEST (AudioSettingsFile, AHostileFileIsSetAsideAndTheDefaultsApply)
{
    const auto dir = testFolder();
    const auto file = dir.getChildFile ("Tessaran.settings");
    const juce::String valueOnly = "<PROPERTIES><VALUE name=\"windowX\" val=\"5\"/>";

    struct Case { const char* name; std::function<void()> make; const char* reason; };
    const Case cases[] = {
        { "a pipe", [&] { ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0); }, "not a regular file" },
        { "100 MB", [&] {
              ASSERT_TRUE (file.replaceWithText (valueOnly + "</PROPERTIES>"));
              ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), 100 << 20), 0); }, "too large" },
        { "100 000 nested elements", [&] {
              ASSERT_TRUE (file.replaceWithText (valueOnly + juce::String::repeatedString ("<a>", 100000))); }, "not a settings file" },
        { "100 000 nested and closed", [&] {
              ASSERT_TRUE (file.replaceWithText ("<PROPERTIES>" + juce::String::repeatedString ("<a>", 100000)
                                                 + juce::String::repeatedString ("</a>", 100000) + "</PROPERTIES>")); }, "not a settings file" },
        { "a folder", [&] { ASSERT_TRUE (file.createDirectory()); }, "not a regular file" },
        { "a link to nowhere", [&] { ASSERT_EQ (::symlink ("nowhere", file.getFullPathName().toRawUTF8()), 0); }, "not a regular file" },
        { "another root", [&] { ASSERT_TRUE (file.replaceWithText ("<SETTINGS><VALUE name=\"windowX\" val=\"5\"/></SETTINGS>")); }, "not a settings file" },
        { "a document type", [&] { ASSERT_TRUE (file.replaceWithText ("<!DOCTYPE x [<!ENTITY a \"aaaa\">]><PROPERTIES/>")); }, "not a settings file" },
        { "garbage", [&] { ASSERT_TRUE (file.replaceWithText ("\x01\x02 not xml at all <<<")); }, "not a settings file" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        dir.deleteRecursively();
        dir.createDirectory();
        c.make();
        const auto before = entryAt (file);
        ASSERT_TRUE (before.exists);

        // Should opening ever wait on the pipe, after a generous while a writer opens and closes
        // it, so that the test fails instead of hanging.
        std::mutex mutex;
        std::condition_variable cv;
        bool opened = false;
        std::atomic<bool> hadToUnblock { false };
        std::thread watchdog ([&]
        {
            std::unique_lock<std::mutex> lock (mutex);
            while (! cv.wait_for (lock, std::chrono::seconds (30), [&] { return opened; }))
            {
                hadToUnblock = true;
                const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close (fd);
            }
        });
        juce::String notice;
        auto settings = AudioSettingsFile::open (file, notice);
        {
            const std::lock_guard<std::mutex> lock (mutex);
            opened = true;
        }
        cv.notify_all();
        watchdog.join();
        EXPECT_FALSE (hadToUnblock.load());

        // Defaults, said once, with the file and the reason.
        ASSERT_NE (settings, nullptr);
        EXPECT_TRUE (settings->isValidFile());
        EXPECT_EQ (settings->getAllProperties().size(), 0);
        EXPECT_EQ (settings->getXmlValue ("audioSetup"), nullptr);
        EXPECT_TRUE (notice.contains (file.getFullPathName())) << notice;
        EXPECT_TRUE (notice.contains (c.reason)) << notice;
        EXPECT_TRUE (notice.contains ("default audio settings")) << notice;

        // Kept aside as it was; the name is free and takes a good file again.
        const auto aside = entryAt (dir.getChildFile ("Tessaran.settings.unreadable"));
        EXPECT_TRUE (aside.exists);
        EXPECT_EQ (aside.fifo, before.fifo);
        EXPECT_EQ (aside.directory, before.directory);
        EXPECT_EQ (aside.link, before.link);
        EXPECT_EQ (aside.size, before.size);
        EXPECT_FALSE (entryAt (file).exists);
        settings->setValue ("windowX", 42);
        EXPECT_TRUE (settings->saveIfNeeded());
        settings = nullptr;
        juce::String second;
        EXPECT_EQ (AudioSettingsFile::open (file, second)->getIntValue ("windowX"), 42);
        EXPECT_TRUE (second.isEmpty()) << second;
    }

    // A second bad file goes beside the first one, which stays.
    dir.deleteRecursively();
    dir.createDirectory();
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE (file.replaceWithText ("bad " + juce::String (i)));
        juce::String notice;
        AudioSettingsFile::open (file, notice);
        EXPECT_FALSE (notice.isEmpty());
    }
    EXPECT_EQ (dir.getChildFile ("Tessaran.settings.unreadable").loadFileAsString(), "bad 0");
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "Tessaran.settings*"), 2); // both kept, under two names
    dir.deleteRecursively();
}

// Whatever already holds the name a bad file would go to (a link to nowhere planted there, a
// regular file, a folder) stays as it is; the bad file takes the next free name.
TEST (AudioSettingsFile, SettingAsideNeverReplacesWhatIsThere)
{
    const auto dir = testFolder();
    const auto file = dir.getChildFile ("Tessaran.settings");
    const auto first = dir.getChildFile ("Tessaran.settings.unreadable");
    struct Case { const char* name; std::function<void()> plant; bool link, directory; };
    const Case cases[] = {
        { "a link to nowhere", [&] { ASSERT_EQ (::symlink ("/nonexistent-target", first.getFullPathName().toRawUTF8()), 0); }, true, false },
        { "a link to a file elsewhere", [&] {
              ASSERT_TRUE (dir.getChildFile ("victim").replaceWithText ("precious"));
              ASSERT_EQ (::symlink (dir.getChildFile ("victim").getFullPathName().toRawUTF8(), first.getFullPathName().toRawUTF8()), 0); }, true, false },
        { "a regular file", [&] { ASSERT_TRUE (first.replaceWithText ("precious")); }, false, false },
        { "a folder", [&] { ASSERT_TRUE (first.createDirectory()); }, false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        dir.deleteRecursively();
        dir.createDirectory();
        c.plant();
        ASSERT_TRUE (file.replaceWithText ("bad"));
        juce::String notice;
        auto settings = AudioSettingsFile::open (file, notice);
        EXPECT_TRUE (settings->isValidFile());
        EXPECT_TRUE (notice.contains ("Tessaran.settings.unreadable-2")) << notice;
        const auto planted = entryAt (first);
        EXPECT_TRUE (planted.exists);
        EXPECT_EQ (planted.link, c.link);
        EXPECT_EQ (planted.directory, c.directory);
        if (! c.link && ! c.directory)
            EXPECT_EQ (first.loadFileAsString(), "precious");
        if (c.link && dir.getChildFile ("victim").exists())
            EXPECT_EQ (dir.getChildFile ("victim").loadFileAsString(), "precious");
        EXPECT_EQ (dir.getChildFile ("Tessaran.settings.unreadable-2").loadFileAsString(), "bad");
        EXPECT_FALSE (entryAt (file).exists);
    }
    dir.deleteRecursively();
}

// A file that only cannot be opened (its permissions) is not a hostile one: left where it is and
// never written; the defaults apply this time.
TEST (AudioSettingsFile, AFileThatCannotBeOpenedIsLeftAlone)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop the superuser";
    const auto dir = testFolder();
    const auto file = dir.getChildFile ("Tessaran.settings");
    ASSERT_TRUE (file.replaceWithText ("<PROPERTIES><VALUE name=\"windowX\" val=\"5\"/></PROPERTIES>"));
    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0), 0);
    juce::String notice;
    auto settings = AudioSettingsFile::open (file, notice);
    EXPECT_FALSE (settings->isValidFile());
    EXPECT_TRUE (notice.contains ("leaves the file as it is")) << notice;
    EXPECT_FALSE (entryAt (dir.getChildFile ("Tessaran.settings.unreadable")).exists);
    settings->setValue ("windowX", 9);
    settings->saveIfNeeded();
    ::chmod (file.getFullPathName().toRawUTF8(), 0600);
    EXPECT_TRUE (file.loadFileAsString().contains ("val=\"5\""));
    dir.deleteRecursively();
}

// A save that fails (here its folder cannot be made: a file holds that name) says so once, from
// the timer's saves and direct ones alike.
TEST (AudioSettingsFile, AFailedSaveIsReportedOnce)
{
    const auto dir = testFolder();
    ASSERT_TRUE (dir.getChildFile ("blocked").replaceWithText ("a file, not a folder"));
    SettingsFile settings (dir.getChildFile ("blocked/Tessaran.settings"), AudioSettingsFile::maxBytes, 20);
    ASSERT_TRUE (settings.isValidFile());
    int reports = 0;
    settings.onSaveFailed = [&] { ++reports; };
    settings.setValue ("windowX", 1);
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return reports > 0; }));
    settings.setValue ("windowX", 2);
    testing_support::pumpMessages (100);
    EXPECT_FALSE (settings.saveIfNeeded());
    EXPECT_EQ (reports, 1);
    dir.deleteRecursively();
}
