#include "CheckedFileWrite.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace tessaran
{
namespace
{
// Hidden, short (the target's own name may already be near the file system's limit), and not
// ending in a preset's extension, so one a crash leaves behind never shows up as a preset.
juce::File temporaryBeside (const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        const auto candidate = folder.getChildFile (".tessaran-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())
                                                    + ".part");
        if (! hasEntry (candidate))
            return candidate;
    }
    return {};
}

bool writeAndCheck (const juce::File& file, const void* data, size_t size)
{
    {
        juce::FileOutputStream out (file);
        if (out.failedToOpen())
            return false;
        bool ok = size == 0 || out.write (data, size);
        out.flush(); // also syncs the file to the disk
        // A short write leaves the stream's status alone, so the length is checked on its own below.
        if (! ok || ! out.getStatus().wasOk())
            return false;
    }
    return file.getSize() == (juce::int64) size;
}

bool moveIntoPlace (const juce::File& from, const juce::File& to, ExistingFile existing)
{
    const auto source = from.getFullPathName(), target = to.getFullPathName();
    if (existing == ExistingFile::replace)
        return std::rename (source.toRawUTF8(), target.toRawUTF8()) == 0;

    // A hard link never replaces anything, so nothing that appears meanwhile is lost.
    if (::link (source.toRawUTF8(), target.toRawUTF8()) == 0)
    {
        from.deleteFile();
        return true;
    }
    if (errno == EEXIST)
        return false;
    // A file system without hard links: the name is checked just before the move instead.
    return ! hasEntry (to) && std::rename (source.toRawUTF8(), target.toRawUTF8()) == 0;
}
}

bool hasEntry (const juce::File& file)
{
    return file.getFullPathName().isNotEmpty() && (file.exists() || file.isSymbolicLink());
}

bool writeFileChecked (const juce::File& target, const void* data, size_t size, ExistingFile existing)
{
    if (target.getFullPathName().isEmpty() || (data == nullptr && size > 0))
        return false;
    const auto temporary = temporaryBeside (target);
    if (temporary == juce::File())
        return false;
    const bool ok = writeAndCheck (temporary, data, size) && moveIntoPlace (temporary, target, existing);
    if (! ok)
        temporary.deleteFile();
    return ok;
}
}
