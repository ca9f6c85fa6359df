#pragma once

#include <juce_core/juce_core.h>

namespace tessaran::editor
{
// The folder for per-user settings: $XDG_CONFIG_HOME when it is an absolute path, ~/.config
// otherwise (the XDG rule: an empty or relative value, "~/..." included, is ignored).
juce::File configHome();
}
