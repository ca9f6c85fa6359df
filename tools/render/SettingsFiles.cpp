#include "SettingsFiles.h"

#include "ParameterSettings.h"

#include "processor/PluginProcessor.h"
#include "processor/PresetStorage.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace tessaran::render
{
juce::MemoryBlock readSettingsFile (const juce::File& file, const juce::String& what, juce::int64 maxBytes)
{
    const auto fail = [&] (const juce::String& why)
    { throw Failure { settingsProblem, "cannot use " + what + " " + file.getFullPathName() + ": " + why }; };

    struct stat info {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        fail (errno == ENOENT ? juce::String ("no such file") : juce::String (std::strerror (errno)));
    if (S_ISDIR (info.st_mode))
        fail ("it is a folder, not a file");
    if (! S_ISREG (info.st_mode))
        fail ("not a regular file");
    const auto tooLarge = "larger than " + juce::String (maxBytes >> 20) + " MB, far more than any " + what + " holds";
    if ((juce::int64) info.st_size > maxBytes)
        fail (tooLarge);
    if (! file.hasReadAccess())
        fail ("permission denied");

    // What the file holds may differ from what it said a moment ago (a file in /proc, or one that grows).
    juce::MemoryBlock data;
    using tessaran::presets::FileRead;
    if (const auto read = tessaran::presets::readWholeFile (file, data, maxBytes); read != FileRead::ok)
        fail (read == FileRead::tooLarge ? tooLarge
              : read == FileRead::notRegular ? juce::String ("not a regular file")
              : read == FileRead::missing ? juce::String ("no such file")
                                          : juce::String ("it cannot be read"));
    return data;
}

void loadSettings (TessaranAudioProcessor& processor, const Arguments& a)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    if (a.presetFile.isNotEmpty())
    {
        const auto file = cwd.getChildFile (a.presetFile);
        if (! tessaran::presets::audition (processor, readSettingsFile (file, "preset", tessaran::presets::maxFileBytes)))
            throw Failure { settingsProblem, "cannot use preset " + file.getFullPathName() + ": damaged or not a Tessaran preset; nothing rendered" };
    }
    if (a.stateFile.isNotEmpty())
    {
        const auto file = cwd.getChildFile (a.stateFile);
        const auto data = readSettingsFile (file, "state", tessaran::presets::maxFileBytes);
        if (! processor.loadStateBlock (data.getData(), (int) data.getSize()))
            throw Failure { settingsProblem, "cannot use state " + file.getFullPathName() + ": damaged or not a Tessaran state; nothing rendered" };
    }
    for (const auto& setting : a.settings)
        applySetting (processor, setting);
}
}
