#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

// A per-user settings file in the framework's XML properties format
// (<PROPERTIES><VALUE name=".." val=".."/></PROPERTIES>): the editor's (last size and zoom) and the
// Standalone app's (audio and MIDI devices, window position, the last state). The file is an
// outside file: it is read only when it is a regular file of modest size whose text passes the
// state pre-scan, so a pipe, a huge file or a deeply nested one never stalls or crashes the program.
// A file that exists but cannot be used is ignored and never overwritten.
class SettingsFile : public juce::PropertySet
{
public:
    // The editor's settings file is a few hundred bytes.
    static constexpr juce::int64 maxBytes = 64 << 10;

    // Why a file that exists was not used.
    enum class Problem { none, notRegular, tooLarge, unreadable, malformed };

    // millisecondsBeforeSaving > 0 saves that long after the last change (on the message thread);
    // otherwise only saveIfNeeded() writes.
    explicit SettingsFile (const juce::File& file, juce::int64 maxFileBytes = maxBytes, int millisecondsBeforeSaving = 0);
    ~SettingsFile() override;

    // True when the file was missing or read whole; only then is it ever written.
    bool isValidFile() const noexcept { return valid; }
    Problem getProblem() const noexcept { return problem; }
    static juce::String describe (Problem);
    const juce::File& getFile() const noexcept { return file; }
    // Writes the values when one has changed since the last load or save; false if that write
    // failed. The first failure (of the timer's saves or a direct one) calls onSaveFailed, once.
    bool saveIfNeeded();
    std::function<void()> onSaveFailed;

    // Moves a settings file from where an earlier version kept it to where it belongs now, once:
    // only when nothing is at the new place yet and the old file reads as a settings file (bounded
    // and pre-scanned, as every settings file). The old file is removed once its copy is in place,
    // then its folder, if that now holds nothing else. Gives the file to use: the new one, or the
    // old one where no copy could be written at the new place (the next start tries again).
    static juce::File takeOver (const juce::File& oldFile, const juce::File& newFile);

protected:
    void propertyChanged() override;

private:
    juce::File file;
    juce::int64 maxFileBytes;
    bool valid = false, changed = false, saveFailureReported = false;
    Problem problem = Problem::none;
    struct SaveTimer : juce::Timer
    {
        explicit SaveTimer (SettingsFile& s) : owner (s) {}
        void timerCallback() override
        {
            stopTimer();
            owner.saveIfNeeded();
        }
        SettingsFile& owner;
    };
    SaveTimer saveTimer { *this };
    int saveDelay = 0;

    Problem load();
    static Problem parse (const juce::MemoryBlock&, juce::StringPairArray* into);
};
