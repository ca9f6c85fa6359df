#include "AudioSettingsFile.h"

#include "ConfigHome.h"
#include "processor/CheckedFileWrite.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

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

juce::File AudioSettingsFile::setAside (const juce::File& file)
{
    const auto from = file.getFullPathName();
    for (int n = 1; n <= 100; ++n)
    {
        const auto aside = file.getSiblingFile (file.getFileName() + ".unreadable" + (n > 1 ? "-" + juce::String (n) : juce::String()));
        const auto to = aside.getFullPathName();
        // Never over what is there already: a link planted under that name, another instance's.
        if (::renameat2 (AT_FDCWD, from.toRawUTF8(), AT_FDCWD, to.toRawUTF8(), RENAME_NOREPLACE) == 0)
            return aside;
        if (errno == EEXIST)
            continue;
        if (errno != EINVAL && errno != ENOSYS)
            return {};
        // A file system without that rename: a second name (never over an existing one), then the
        // first removed. A folder takes no second name and stays.
        if (::link (from.toRawUTF8(), to.toRawUTF8()) != 0)
        {
            if (errno == EEXIST)
                continue;
            return {};
        }
        if (::unlink (from.toRawUTF8()) == 0)
            return aside;
        ::unlink (to.toRawUTF8());
        return {};
    }
    return {};
}

std::unique_ptr<SettingsFile> AudioSettingsFile::open (const juce::File& file, juce::String& notice)
{
    notice.clear();
    auto settings = std::make_unique<SettingsFile> (file, maxBytes, millisecondsBeforeSaving);
    if (settings->isValidFile())
        return settings;

    const auto reason = SettingsFile::describe (settings->getProblem());
    const auto leftAlone = "The audio settings file " + file.getFullPathName() + " could not be used (" + reason
                           + "). Tessaran starts with default audio settings and leaves the file as it is, so settings changed now are not kept.";
    // A file that only failed to open or read (its permissions, a passing fault) is no hostile
    // one: it is left where it is, for the next start.
    if (settings->getProblem() == SettingsFile::Problem::unreadable)
    {
        notice = leftAlone;
        return settings;
    }
    // The name itself moves (a link stays a link, a pipe is never opened).
    const auto aside = setAside (file);
    if (aside != juce::File())
    {
        notice = "The audio settings file " + file.getFullPathName() + " could not be used (" + reason
                 + "). It was renamed " + aside.getFileName() + ", and Tessaran starts with default audio settings.";
        return std::make_unique<SettingsFile> (file, maxBytes, millisecondsBeforeSaving);
    }
    // Another instance starting at the same time set it aside first: the name is free.
    if (! tessaran::hasEntry (file))
    {
        notice = "The audio settings file " + file.getFullPathName() + " could not be used (" + reason
                 + "). It was set aside, and Tessaran starts with default audio settings.";
        return std::make_unique<SettingsFile> (file, maxBytes, millisecondsBeforeSaving);
    }
    notice = leftAlone;
    return settings;
}
}
