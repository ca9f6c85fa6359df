/*
 * Brings the processor to the settings asked for on the command line before anything is rendered.
 * Preset and state files first pass a check of their type, size and access, then go to the
 * processor; single settings follow. Any failure leaves by throwing Failure, so later steps do not
 * run.
 */
#include "SettingsFiles.h"

#include "ParameterSettings.h"

#include "processor/PluginProcessor.h"
#include "processor/PresetStorage.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace tessaran::render
{
void checkSettingsFile (const juce::File& file, const juce::String& what, juce::int64 maxBytes)
{
    const auto fail = [&] (const juce::String& why)
    { throw Failure { settingsProblem, "cannot use " + what + " " + file.getFullPathName() + ": " + why }; };

    struct stat info {};
    // stat follows symbolic links, so the checks below judge the target. It also opens nothing,
    // which matters for a named pipe: opening one could block.
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        fail (errno == ENOENT ? juce::String ("no such file") : juce::String (std::strerror (errno)));
    if (S_ISDIR (info.st_mode))
        fail ("it is a folder, not a file");
    if (! S_ISREG (info.st_mode))
        fail ("not a regular file");
    if ((juce::int64) info.st_size > maxBytes)
        fail ("larger than " + juce::String (maxBytes >> 20) + " MB, far more than any " + what + " holds");
    if (! file.hasReadAccess())
        fail ("permission denied");
}

void loadSettings (TessaranAudioProcessor& processor, const Arguments& a)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    if (a.presetFile.isNotEmpty())
    {
        // Relative paths start at the working directory; an absolute path is taken as it is.
        const auto file = cwd.getChildFile (a.presetFile);
        checkSettingsFile (file, "preset", tessaran::presets::maxFileBytes);
        if (! tessaran::presets::audition (processor, file))
            throw Failure { settingsProblem, "cannot use preset " + file.getFullPathName() + ": damaged or not a Tessaran preset; nothing rendered" };
    }
    if (a.stateFile.isNotEmpty())
    {
        const auto file = cwd.getChildFile (a.stateFile);
        checkSettingsFile (file, "state", tessaran::presets::maxFileBytes);
        juce::MemoryBlock data;
        if (! file.loadFileAsData (data) || ! processor.loadStateBlock (data.getData(), (int) data.getSize()))
            throw Failure { settingsProblem, "cannot use state " + file.getFullPathName() + ": damaged or not a Tessaran state; nothing rendered" };
    }
    // Applied last so that a single setting overrides the value a file gave it; if an ID is
    // repeated, the later one wins.
    for (const auto& setting : a.settings)
        applySetting (processor, setting);
}
}
