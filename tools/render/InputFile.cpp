/*
 * Reads a file or pipe through a POSIX descriptor, with a small store of returned bytes in front
 * of it. Reads go through readSome(), which empties that store before touching the descriptor,
 * while skip() and seek() jump where the input is a regular file. The offset counts what the
 * caller has consumed, so it lies behind the descriptor's own position while returned bytes are
 * waiting. Failures leave as exceptions built by fail().
 */
#include "InputFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaran::render
{
InputFile::InputFile (const juce::File& file) : source (file)
{
    const auto path = file.getFullPathName();
    struct stat info {};
    if (::stat (path.toRawUTF8(), &info) != 0)
        fail (errno == ENOENT ? juce::String ("no such file") : juce::String (std::strerror (errno)));
    // Checked here because opening a folder read-only succeeds and would only fail at the first
    // read.
    if (S_ISDIR (info.st_mode))
        fail ("it is a folder");

    // Opening a pipe can wait for its writer, and a signal may interrupt that wait.
    do
        fd = ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        fail (errno == EACCES ? juce::String ("permission denied") : juce::String (std::strerror (errno)));

    // A regular file can be sought in; anything else (a pipe, a terminal, a device) is read once through.
    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode))
        regularSize = (uint64_t) info.st_size;
}

InputFile::~InputFile()
{
    if (fd >= 0)
        ::close (fd);
}

void InputFile::fail (const juce::String& why) const
{
    throw Failure { inputProblem, "cannot read " + source.getFullPathName() + ": " + why };
}

size_t InputFile::readSome (void* dest, size_t n)
{
    if (n == 0)
        return 0;
    // Returned bytes are not topped up from the descriptor, so the count may be below n with more
    // to come.
    if (pendingAt < pending.size())
    {
        const auto count = std::min (n, pending.size() - pendingAt);
        std::memcpy (dest, pending.data() + pendingAt, count);
        pendingAt += count;
        offset += count;
        return count;
    }
    for (;;)
    {
        const auto got = ::read (fd, dest, n);
        if (got >= 0)
        {
            offset += (uint64_t) got;
            return (size_t) got;
        }
        if (errno != EINTR)
            fail ("read error: " + juce::String (std::strerror (errno)));
    }
}

size_t InputFile::read (void* dest, size_t n)
{
    size_t done = 0;
    // A pipe may give fewer bytes than asked for, so only a read of 0 ends the loop early.
    while (done < n)
    {
        const auto got = readSome (static_cast<char*> (dest) + done, n - done);
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

bool InputFile::skip (uint64_t n)
{
    // With 12 returned bytes waiting, a skip of 20 takes those 12 and leaves 8 for the seek or the
    // reads below.
    const auto fromPending = std::min<uint64_t> (n, pending.size() - pendingAt);
    pendingAt += (size_t) fromPending;
    offset += fromPending;
    n -= fromPending;
    if (n == 0)
        return true;
    if (canSeek())
        return seek (offset + n);
    char scratch[65536];
    while (n > 0)
    {
        const auto got = readSome (scratch, (size_t) std::min<uint64_t> (n, sizeof (scratch)));
        if (got == 0)
            return false;
        n -= got;
    }
    return true;
}

bool InputFile::seek (uint64_t target)
{
    // A target equal to the size is allowed: it is the end, where the next read gives 0. On
    // failure the position and the returned bytes stay as they were.
    if (! canSeek() || target > *regularSize || ::lseek (fd, (off_t) target, SEEK_SET) < 0)
        return false;
    // These bytes belong to the old position and would otherwise be read before those at the
    // target.
    pending.clear();
    pendingAt = 0;
    offset = target;
    return true;
}

void InputFile::putBack (const void* data, size_t n)
{
    const auto* bytes = static_cast<const char*> (data);
    // The used part goes first, then the new bytes are placed ahead of any still unread, which
    // keeps file order. n may not exceed the current offset.
    pending.erase (pending.begin(), pending.begin() + (std::ptrdiff_t) pendingAt);
    pending.insert (pending.begin(), bytes, bytes + n);
    pendingAt = 0;
    offset -= n;
}
}
