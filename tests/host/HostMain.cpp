/*
 * Entry point of the host checks, plus the parameter list they compare against. It points HOME at
 * a fresh folder, starts the framework, then runs either the peer comparison or the GoogleTest
 * suite, whose result becomes the exit code. The order matters: the environment is set before the
 * framework starts, and the folder is deleted only after it has shut down.
 */
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cerrno>
#include <cstdlib>
#include <signal.h>
#include <unistd.h>

#include "../support/WindowManagerAtoms.h"

#include "HostFixture.h"
#include "PeerComparison.h"

juce::StringArray hostcheck::expectedParameterNames()
{
    // Order counts here, not just content. The total is 26 + 4 x 9 + 4 x 9 + 24 x 4 + 1 = 195, the
    // number of values the LV2 buffer test waits for.
    juce::StringArray names { "Ring Carrier Frequency", "Ring Fine Tune", "Ring Phase", "Ring Stereo Phase", "Ring Feedback",
                              "Ring Shape", "Ring Drive", "Ring Spread", "Ring Width", "Ring Mix", "AM Modulator Frequency",
                              "AM Depth", "AM Phase", "AM Stereo Phase", "AM Bias", "AM Shape", "AM Drive", "AM Spread",
                              "AM Width", "AM Mix", "Master Mix", "Master Output", "Ring Waveform", "AM Waveform",
                              "Effect Order", "Frequency Display" };
    for (int i = 1; i <= 4; ++i)
        for (auto* end : { " Wave", " Rate", " Sync", " Division", " Phase", " Unipolar", " Retrigger", " Fade In", " Offset" })
            names.add ("LFO " + juce::String (i) + end);
    for (int i = 1; i <= 4; ++i)
        for (auto* end : { " Rate", " Sync", " Period", " Feel", " Smooth", " Range", " Unipolar", " Retrigger", " Offset" })
            names.add ("Wander " + juce::String (i) + end);
    for (int i = 1; i <= 24; ++i)
        for (auto* end : { " Enabled", " Source", " Destination", " Depth" })
            names.add ("Mod " + juce::String (i) + end);
    names.add ("Output Limiter");
    return names;
}

namespace
{
// Throwaway homes live in the build folder, named after the process that made them; a run that
// crashed leaves its home behind, and the next run removes every home whose process is gone.
juce::File makeThrowawayHome()
{
    const juce::File homes (TESSARAN_HOST_HOMES);
    if (! homes.createDirectory())
        return {};
    for (const auto& old : homes.findChildFiles (juce::File::findDirectories, false, "home-*"))
    {
        // "home-1234-5f" gives 1234; a name without a number gives 0, which the check below skips.
        const auto pid = old.getFileName().fromFirstOccurrenceOf ("home-", false, false).upToFirstOccurrenceOf ("-", false, false).getIntValue();
        // Signal 0 delivers nothing and only asks whether the process exists. Other errors, such
        // as EPERM for another user's process, mean it does, so only ESRCH allows deletion.
        if (pid > 0 && kill ((pid_t) pid, 0) != 0 && errno == ESRCH)
            old.deleteRecursively();
    }
    const auto home = homes.getChildFile ("home-" + juce::String ((int) getpid()) + "-" + juce::String::toHexString (juce::Random().nextInt()));
    return home.createDirectory() ? home : juce::File();
}
}

int main (int argc, char** argv)
{
    // A throwaway home: no user-installed copy of the plug-in is found, nothing is written for real.
    const auto home = makeThrowawayHome();
    if (home == juce::File())
        return 1;
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    // These would take precedence over HOME and lead back to the user's real folders.
    for (auto* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_DOCUMENTS_DIR" })
        unsetenv (name);

    const WindowManagerAtoms atoms;

    int result = 0;
    {
        // The inner scope ends the framework before the home is removed.
        juce::ScopedJuceInitialiser_GUI juceInit;
        if (argc > 1 && juce::String (argv[1]) == "--compare-peers")
        {
            result = comparePeers (argc > 2 && juce::String (argv[2]) == "--instructions");
        }
        else
        {
            ::testing::InitGoogleTest (&argc, argv);
            result = RUN_ALL_TESTS();
        }
        hostcheck::managerHolder().reset(); // the formats go before the framework shuts down
    }
    home.deleteRecursively();
    return result;
}
