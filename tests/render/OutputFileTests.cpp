// The renderer's output: no success without every byte on disk, no temporary file left behind.
#include "RenderFixture.h"

#include <csignal>
#include <dlfcn.h>
#include <sys/stat.h>

#if TESSARAN_RENDER_ASAN
 #include <sanitizer/asan_interface.h>
#endif

using namespace render_test;

// LD_PRELOAD for the signal shim. A renderer linked with the shared ASan runtime refuses to start
// unless that runtime comes first among the loaded libraries, so it goes ahead of the shim: the one
// this test program runs with, as the renderer is built alongside it. (A runtime linked in
// statically, as clang's is, needs nothing.)
static juce::String signalShimPreload()
{
    const juce::String shim (TESSARAN_RENDER_SIGNAL_SHIM);
#if TESSARAN_RENDER_ASAN
    Dl_info info {};
    if (::dladdr ((void*) &__asan_address_is_poisoned, &info) != 0 && info.dli_fname != nullptr
        && juce::File (info.dli_fname).getFileName().startsWith ("libasan"))
        return juce::String (info.dli_fname) + ":" + shim;
#endif
    return shim;
}

TEST_F (RenderTool, FullDiskAtAnyPointFailsAndKeepsTheOriginal)
{
    // `ulimit -f` stands in for a full disk: a write past the limit fails. With SIGXFSZ ignored, as
    // a shell can start a program, or at its default, which the renderer sets aside itself.
    const juce::String limited = "ulimit -f \"$1\"; shift; exec \"$0\" \"$@\"";
    const juce::String limitedIgnoring = "trap '' XFSZ; " + limited;

    // Under the stream's 64 KiB buffer (the last write is the only one) and well over it.
    for (const int frames : { 1000, 40000 })
    {
        const auto in = writeWav ("in.wav", noise (2, frames, 0.3f));
        const auto out = file ("out.wav");
        ASSERT_EQ (run ({ in.getFullPathName(), file ("whole.wav").getFullPathName(), "--quiet" }).code, 0);
        juce::MemoryBlock whole;
        file ("whole.wav").loadFileAsData (whole);
        const auto size = (juce::int64) whole.getSize();
        ASSERT_NE (size % 1024, 0) << "the last kibibyte must be a partial one";
        const auto kib = size / 1024;

        // Nothing at all, the header, half-way, and each of the last kibibytes.
        for (const auto limit : { (juce::int64) 0, (juce::int64) 1, kib / 2, kib - 2, kib - 1, kib })
            for (const auto& script : { limited, limitedIgnoring })
            {
                out.replaceWithText ("keep me");
                const auto result = runShell (script, { juce::String (limit), in.getFullPathName(), out.getFullPathName(), "--quiet" });
                const auto what = juce::String (frames) + " frames, limit " + juce::String (limit) + " KiB, " + script;
                EXPECT_EQ (result.code, 5) << what << "\n" << result.output;
                EXPECT_TRUE (result.output.contains ("cannot write " + out.getFullPathName() + ": File too large (out.wav is left as it was)"))
                    << what << "\n" << result.output;
                EXPECT_EQ (out.loadFileAsString(), "keep me") << what;
                EXPECT_TRUE (onlyTheseFilesExist ({ "in.wav", "whole.wav", "out.wav" })) << what;
            }

        // One kibibyte more and the whole file fits: the same bytes as without a limit.
        const auto result = runShell (limitedIgnoring, { juce::String (kib + 1), in.getFullPathName(), out.getFullPathName(), "--quiet" });
        EXPECT_EQ (result.code, 0) << result.output;
        juce::MemoryBlock written;
        out.loadFileAsData (written);
        EXPECT_TRUE (written == whole);
        out.deleteFile();
        file ("whole.wav").deleteFile();
    }
}

TEST_F (RenderTool, InterruptionRemovesTheTemporaryFileAndEndsWithTheSignal)
{
    // The longest name a folder takes: the temporary one has to fit beside it.
    const auto name = juce::String::repeatedString ("n", 251) + ".wav";
    const auto out = file (name);
    const auto header = "RIFF" + le (0xFFFFFFFF, 4) + "WAVE" + fmtChunk (1, 2, 16) + "data" + le (0xFFFFFFFF, 4);
    const auto audio = pcm16 (noise16 (2, 2000));

    // Input through a pipe that stays open: the render waits, part-written, until it is signalled.
    const auto fifo = file ("in.wav");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto previousPipeHandler = std::signal (SIGPIPE, SIG_IGN);
    for (const int signal : { SIGINT, SIGTERM, SIGHUP })
    {
        writeBytes (name, "keep me"); // by hand: the framework's own replacing needs a longer name
        const auto pid = spawn ({ fifo.getFullPathName(), out.getFullPathName(), "--quiet" }, file ("log.txt"));
        const int writer = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY);
        ASSERT_GE (writer, 0);
        ASSERT_EQ (::write (writer, header.data(), header.size()), (ssize_t) header.size());
        ASSERT_EQ (::write (writer, audio.data(), audio.size()), (ssize_t) audio.size());

        juce::File temporary;
        for (int waited = 0; waited < 60000 && temporary == juce::File(); waited += 10)
        {
            for (const auto& f : dir.findChildFiles (juce::File::findFiles, false))
                if (f.getFileName().startsWithChar ('.'))
                    temporary = f;
            juce::Thread::sleep (10);
        }
        ASSERT_NE (temporary, juce::File()) << "no temporary output appeared";
        EXPECT_LE (temporary.getFileName().getNumBytesAsUTF8(), name.getNumBytesAsUTF8());

        ::kill (pid, signal);
        const auto ending = waitFor (pid);
        ::close (writer);
        EXPECT_EQ (ending.code, 128 + signal) << file ("log.txt").loadFileAsString();
        EXPECT_FALSE (temporary.exists()) << signal;
        EXPECT_EQ (out.loadFileAsString(), "keep me") << signal;
        EXPECT_TRUE (onlyTheseFilesExist ({ "in.wav", "log.txt", name })) << signal;
    }
    std::signal (SIGPIPE, previousPipeHandler);

    // Left to finish, the same render takes that name.
    fifo.deleteFile();
    writeBytes ("in.wav", header + audio);
    const auto result = run ({ fifo.getFullPathName(), out.getFullPathName(), "--quiet" });
    EXPECT_EQ (result.code, 0) << result.output;
    EXPECT_EQ (readWav (out).samples.getNumSamples(), 2000);
}

TEST_F (RenderTool, InterruptionDuringTheFinalRenameLeavesOneWholeFile)
{
    // The signal comes inside the rename itself: the output is then either the whole render or the
    // file from before, and no temporary file stays behind either way.
    const auto in = writeWav ("in.wav", noise (2, 4000, 0.3f));
    const auto whole = file ("whole.wav");
    ASSERT_EQ (run ({ in.getFullPathName(), whole.getFullPathName(), "--quiet" }).code, 0);
    juce::MemoryBlock expected;
    whole.loadFileAsData (expected);
    const auto out = file ("out.wav");
    for (const int signal : { SIGINT, SIGTERM, SIGHUP })
    {
        out.replaceWithText ("keep me");
        const auto result = runShell ("SHIM_SIGNAL=$2 LD_PRELOAD=\"$1\" exec \"$0\" \"${@:3}\"",
                                      { signalShimPreload(), juce::String (signal), in.getFullPathName(), out.getFullPathName(), "--quiet" });
        ASSERT_TRUE (result.output.contains ("shim: signal " + juce::String (signal) + " raised in renameat")) << result.output;
        // Renamed already when the signal is let through: the render has succeeded.
        EXPECT_EQ (result.code, 0) << signal << "\n" << result.output;
        juce::MemoryBlock written;
        out.loadFileAsData (written);
        EXPECT_TRUE (written == expected) << signal;
        EXPECT_TRUE (onlyTheseFilesExist ({ "in.wav", "whole.wav", "out.wav" })) << signal;
    }
}
