#pragma once

#include "RenderFailure.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tessaran::render
{
// An input file read front to back in large reads: a regular file, a pipe or a terminal alike.
// Nothing is trusted about its length; the end is where a read returns nothing.
class InputFile
{
public:
    // Throws Failure (inputProblem) for a missing file, a folder or one that cannot be opened.
    explicit InputFile (const juce::File& file);
    ~InputFile();
    InputFile (const InputFile&) = delete;
    InputFile& operator= (const InputFile&) = delete;

    const juce::File& file() const noexcept { return source; }
    // The size of a regular file; nothing for a pipe.
    std::optional<uint64_t> size() const noexcept { return regularSize; }
    bool canSeek() const noexcept { return regularSize.has_value(); }
    uint64_t position() const noexcept { return offset; }

    // Up to n bytes from one read (n at most from bytes put back); 0 at the end. Throws on a read error.
    size_t readSome (void* dest, size_t n);
    // As many of n bytes as there are before the end.
    size_t read (void* dest, size_t n);
    // Skips n bytes; false when the end comes first.
    bool skip (uint64_t n);
    // Only where canSeek(); false past the end.
    bool seek (uint64_t position);
    // Bytes read but not used, given back to be read again (the start of the file, after its type is known).
    void putBack (const void* data, size_t n);

    [[noreturn]] void fail (const juce::String& why) const;

private:
    juce::File source;
    int fd = -1;
    std::optional<uint64_t> regularSize;
    uint64_t offset = 0;
    std::vector<char> pending;
    size_t pendingAt = 0;
};
}
