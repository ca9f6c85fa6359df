#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The editor's per-user settings (last size and zoom), in the framework's XML properties format
// (<PROPERTIES><VALUE name=".." val=".."/></PROPERTIES>). The file is an outside file: it is read
// only when it is a regular file of modest size whose text passes the state pre-scan, so a pipe,
// a huge file or a deeply nested one never stalls or crashes the editor. A file that exists but
// cannot be used is ignored and never overwritten.
class SettingsFile : public juce::PropertySet
{
public:
    // A settings file is a few hundred bytes.
    static constexpr juce::int64 maxBytes = 64 << 10;

    explicit SettingsFile (const juce::File& file);

    // True when the file was missing or read whole; only then is it ever written.
    bool isValidFile() const noexcept { return valid; }
    // Writes the values when one has changed since the last load or save; false if that write failed.
    bool saveIfNeeded();

protected:
    void propertyChanged() override { changed = true; }

private:
    juce::File file;
    bool valid = false, changed = false;

    bool load();
};
