#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

#include "support/WindowManagerAtoms.h"

int main (int argc, char** argv)
{
    // Everything the code under test writes per user (presets, settings) lands in a throwaway
    // home, never in the real one of whoever runs the tests.
    char pattern[] = "/tmp/tessaran-test-home-XXXXXX";
    const char* home = mkdtemp (pattern);
    if (home == nullptr)
        return 1;
    setenv ("HOME", home, 1);
    for (auto* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DOCUMENTS_DIR" })
        unsetenv (name);

    const WindowManagerAtoms atoms;

    int result = 0;
    {
        // Timers and the message loop need the framework initialised; no display is required.
        juce::ScopedJuceInitialiser_GUI juceInit;
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }
    juce::File (home).deleteRecursively();
    return result;
}
