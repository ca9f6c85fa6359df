#include "TestHelpers.h"

#include "editor/SavedStateFile.h"

#include <sys/stat.h>

#include <atomic>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

using namespace testing_support;

// What the Standalone's "Load a saved state..." reads: a file the app saved loads; anything that
// is not a regular file of a state's size is refused at once, never opened as a pipe or read whole.
TEST (SavedStateFile, ASavedStateLoadsAndAnythingElseIsRefusedAtOnce)
{
    const auto dir = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("saved-state-test");
    dir.deleteRecursively();
    ASSERT_TRUE (dir.createDirectory());
    const auto file = dir.getChildFile ("state.bin");

    TessaranAudioProcessor saved;
    setPlain (saved, "ringMix", 37.0f);
    juce::MemoryBlock block;
    saved.getStateInformation (block);
    ASSERT_TRUE (file.replaceWithData (block.getData(), block.getSize()));
    {
        TessaranAudioProcessor p;
        EXPECT_EQ (tessaran::editor::loadSavedState (p, file), juce::String());
        EXPECT_NEAR (getPlain (p, "ringMix"), 37.0f, 1e-3f);
    }

    struct Case { const char* name; std::function<void()> make; const char* says; };
    const Case cases[] = {
        { "a pipe", [&] { ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0); }, "not a regular file" },
        { "100 MB", [&] { ASSERT_TRUE (file.replaceWithData (block.getData(), block.getSize()));
                          ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), 100 << 20), 0); }, "too large" },
        { "a folder", [&] { ASSERT_TRUE (file.createDirectory()); }, "not a regular file" },
        { "missing", [] {}, "does not exist" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        file.deleteRecursively();
        ::unlink (file.getFullPathName().toRawUTF8());
        c.make();
        // Should the load ever wait on the pipe, a writer opens and closes it after a while, so
        // the test fails instead of hanging.
        std::atomic<bool> done { false }, hadToUnblock { false };
        std::thread watchdog ([&]
        {
            for (int i = 0; i < 200 && ! done; ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (50));
            if (! done)
            {
                hadToUnblock = true;
                const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close (fd);
            }
        });
        TessaranAudioProcessor p;
        const auto problem = tessaran::editor::loadSavedState (p, file);
        done = true;
        watchdog.join();
        EXPECT_FALSE (hadToUnblock.load());
        EXPECT_TRUE (problem.contains (c.says)) << problem;
        EXPECT_TRUE (problem.contains (file.getFullPathName())) << problem;
        TessaranAudioProcessor fresh;
        EXPECT_NEAR (getPlain (p, "ringMix"), getPlain (fresh, "ringMix"), 1e-6f) << "the state is as it was";
    }
    dir.deleteRecursively();
}
