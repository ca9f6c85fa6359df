#include "ConfigHome.h"

namespace tessaran::editor
{
juce::File configHome()
{
    // Only a leading slash makes it absolute: the framework's own test also takes "~" for one.
    const auto value = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    if (value.startsWithChar ('/'))
        return juce::File (value);
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
}
}
