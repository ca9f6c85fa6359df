#include "AudioSettingsFile.h"

#include "ConfigHome.h"

#include <cstdio>

namespace tessaran::editor
{
juce::File AudioSettingsFile::defaultFile()
{
#if JUCE_LINUX || JUCE_BSD
    return configHome().getChildFile ("Tessaran.settings");
#else
    juce::PropertiesFile::Options options;
    options.applicationName = "Tessaran";
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    return options.getDefaultFile();
#endif
}

std::unique_ptr<SettingsFile> AudioSettingsFile::open (const juce::File& file, juce::String& notice)
{
    notice.clear();
    auto settings = std::make_unique<SettingsFile> (file, maxBytes, millisecondsBeforeSaving);
    if (settings->isValidFile())
        return settings;

    const auto reason = SettingsFile::describe (settings->getProblem());
    const auto aside = file.getSiblingFile (file.getFileName() + ".unreadable").getNonexistentSibling (false);
    // The name itself moves (a link stays a link, a pipe is never opened).
    if (std::rename (file.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()) == 0)
    {
        notice = "The audio settings file " + file.getFullPathName() + " could not be used (" + reason
                 + "). It was renamed " + aside.getFileName() + ", and Tessaran starts with default audio settings.";
        return std::make_unique<SettingsFile> (file, maxBytes, millisecondsBeforeSaving);
    }
    notice = "The audio settings file " + file.getFullPathName() + " could not be used (" + reason
             + "). Tessaran starts with default audio settings and leaves the file as it is, so settings changed now are not kept.";
    return settings;
}
}
