/*
 * Writes a WAV file to a temporary neighbour of the target and renames it over the target at the
 * end. Samples pass from write() through the JUCE writer into CheckedStream, which buffers them
 * and records the first system error in the shared Destination. commit() closes the writer, syncs,
 * closes and renames; discard() undoes everything on failure or destruction. The temporary file's
 * folder and name live in globals so that a signal handler can delete it, and changes to them are
 * made with those signals blocked. Because of these globals, only one OutputWav may be open at a
 * time.
 */
#include "OutputWav.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tessaran::render
{
namespace
{
// What the signal handler needs to remove the temporary file: set only with the signals blocked.
volatile sig_atomic_t temporaryExists = 0;
int temporaryFolder = -1;
char temporaryName[NAME_MAX + 1] = {};

// Calls only unlinkat and _exit, which are allowed inside a signal handler; destructors do not
// run. SIGINT, number 2, ends the program with 130.
extern "C" void onInterrupt (int signal)
{
    if (temporaryExists != 0)
        ::unlinkat (temporaryFolder, temporaryName, 0);
    ::_exit (128 + signal);
}

constexpr int interruptions[] = { SIGINT, SIGTERM, SIGHUP };

// Holds off the interruptions while the temporary file comes and goes.
struct SignalsHeld
{
    // Restoring the earlier mask, rather than unblocking, lets these objects nest: a fail() inside
    // a held section runs discard(), which holds the signals again, and they stay blocked until
    // the outer one ends.
    sigset_t previous;
    SignalsHeld()
    {
        sigset_t set;
        sigemptyset (&set);
        for (auto s : interruptions)
            sigaddset (&set, s);
        sigprocmask (SIG_BLOCK, &set, &previous);
    }
    ~SignalsHeld() { sigprocmask (SIG_SETMASK, &previous, nullptr); }
};

// Never longer than the output's own name, nor cut inside a UTF-8 character: "." + as much of the name
// as fits + "." + six random characters.
std::string temporaryNameFor (const std::string& name)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    auto& random = juce::Random::getSystemRandom();
    std::string suffix = ".";
    for (int i = 0; i < 6; ++i)
        suffix += letters[random.nextInt (36)];
    // The dot and the suffix take 8 bytes. A 20-byte name keeps 12 and gives 20 again; "mix.wav"
    // is kept whole and gives 15, as names below 15 bytes are counted as 15.
    size_t keep = std::max<size_t> (name.size(), 15) - 1 - suffix.size();
    keep = std::min (keep, name.size());
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back to the
    // character's first byte.
    while (keep > 0 && keep < name.size() && (name[keep] & 0xC0) == 0x80)
        --keep;
    return "." + name.substr (0, keep) + suffix;
}
}

void installSignalHandlers()
{
    for (auto s : interruptions)
    {
        struct sigaction current {};
        // An ignored signal, as under nohup, is left alone.
        if (sigaction (s, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = onInterrupt;
        sigemptyset (&action.sa_mask);
        sigaction (s, &action, nullptr);
    }
    // With these two ignored, the write itself returns an error, which drain() records.
    std::signal (SIGXFSZ, SIG_IGN);
    std::signal (SIGPIPE, SIG_IGN);
}

// The stream the writer fills: every write(2) is checked and short writes are finished. The
// destination outlives the stream, which the writer deletes.
class OutputWav::CheckedStream final : public juce::OutputStream
{
public:
    explicit CheckedStream (Destination& d) : destination (d) { buffer.resize (1 << 16); }
    ~CheckedStream() override { drain(); }

    void flush() override { drain(); }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        // Buffered bytes belong to the old position and must go out before the move. The writer
        // comes back this way to complete the header.
        drain();
        if (destination.error == 0 && ::lseek (destination.fd, (off_t) newPosition, SEEK_SET) < 0)
            destination.error = errno;
        position = newPosition;
        return destination.error == 0;
    }

    // True means accepted, not written: an error may show only at a later drain, so commit() looks
    // at destination.error once the stream is gone.
    bool write (const void* data, size_t n) override
    {
        const auto* bytes = static_cast<const char*> (data);
        while (n > 0 && destination.error == 0)
        {
            if (used == buffer.size())
                drain();
            const auto count = std::min (n, buffer.size() - used);
            std::memcpy (buffer.data() + used, bytes, count);
            used += count;
            bytes += count;
            n -= count;
            position += (juce::int64) count;
        }
        return destination.error == 0;
    }

private:
    Destination& destination;
    std::vector<char> buffer;
    size_t used = 0;
    juce::int64 position = 0;

    void drain()
    {
        size_t done = 0;
        while (done < used && destination.error == 0)
        {
            const auto n = ::write (destination.fd, buffer.data() + done, used - done);
            // A short write continues from where it stopped. A result of 0 counts as an error,
            // since retrying it could loop for ever.
            if (n > 0)
                done += (size_t) n;
            else if (n == 0)
                destination.error = EIO;
            else if (errno != EINTR)
                destination.error = errno;
        }
        // Emptied after an error too; the error stays set, so nothing more is written and the file
        // is given up.
        used = 0;
    }
};

OutputWav::OutputWav (const juce::File& file, double sampleRate, int channels, bool floatSamples) : target (file)
{
    if (file.isDirectory())
        fail ("it is a folder");
    const auto folder = file.getParentDirectory();
    if (! folder.isDirectory())
        fail ("the folder " + folder.getFullPathName() + " does not exist");

    {
        const SignalsHeld held;
        // Names relative to the folder: the temporary name has to fit only where the output's name fits.
        temporaryFolder = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (temporaryFolder < 0)
            fail (std::strerror (errno));
        const std::string name = file.getFileName().toStdString();
        for (int attempt = 0; attempt < 100 && destination.fd < 0; ++attempt)
        {
            const auto candidate = temporaryNameFor (name);
            // O_EXCL makes sure that an existing file is never opened; a name already taken leads
            // to another attempt, and other errors end the loop.
            destination.fd = ::openat (temporaryFolder, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (destination.fd >= 0)
            {
                // The name is complete before the flag is set, since the flag tells the handler to
                // use it.
                std::strncpy (temporaryName, candidate.c_str(), sizeof (temporaryName) - 1);
                temporaryExists = 1;
            }
            else if (errno != EEXIST)
                break;
        }
        if (destination.fd < 0)
            fail (errno == EACCES ? juce::String ("permission denied") : juce::String (std::strerror (errno)));
    }

    auto stream = std::make_unique<CheckedStream> (destination);
    juce::WavAudioFormat wav;
    // The framework writes 32-bit WAV data as float.
    writer.reset (wav.createWriterFor (stream.get(), sampleRate, (unsigned) channels, floatSamples ? 32 : 24, {}, 0));
    if (writer == nullptr)
        fail ("the WAV writer refused the format");
    // The writer owns the stream from here on. Until it exists the unique_ptr does, so a refused
    // format does not leak it.
    stream.release();
    if (destination.error != 0)
        fail (std::strerror (destination.error));
}

OutputWav::~OutputWav()
{
    discard();
}

// Can be called in any state and more than once, as each handle is reset after use. After a
// successful commit() it finds nothing to do, so the finished file stays.
void OutputWav::discard()
{
    // Goes first, because deleting the writer still writes to the descriptor closed below.
    writer.reset();
    const SignalsHeld held;
    if (destination.fd >= 0)
        ::close (destination.fd);
    destination.fd = -1;
    if (temporaryExists != 0)
        ::unlinkat (temporaryFolder, temporaryName, 0);
    temporaryExists = 0;
    if (temporaryFolder >= 0)
        ::close (temporaryFolder);
    temporaryFolder = -1;
}

// Cleans up itself, because a constructor that throws gets no destructor call. Callers turn errno
// into text before this runs, so the cleanup cannot change the message.
void OutputWav::fail (const juce::String& why)
{
    const auto kept = target.existsAsFile() ? " (" + target.getFileName() + " is left as it was)" : juce::String (" (nothing was written)");
    discard();
    throw Failure { outputProblem, "cannot write " + target.getFullPathName() + ": " + why + kept };
}

// Needs a live writer, so it may not be called after commit() or after a failure.
void OutputWav::write (const juce::AudioBuffer<float>& buffer, int start, int n)
{
    if (n > 0 && ! writer->writeFromAudioSampleBuffer (buffer, start, n))
        fail (std::strerror (destination.error != 0 ? destination.error : EIO));
}

void OutputWav::commit()
{
    // The writer's last act is the header with the final lengths; the stream then empties its buffer.
    writer.reset();
    // Read only after the reset, as the last buffered bytes may be the ones that fail.
    int error = destination.error;
    // A file system that cannot sync (EINVAL) has nothing further to report.
    if (error == 0 && ::fsync (destination.fd) != 0 && errno != EINVAL)
        error = errno;
    // Closing can report a late write error, so it is checked too, but an earlier error takes
    // precedence.
    if (::close (destination.fd) != 0 && error == 0)
        error = errno;
    // Cleared before fail(), or discard() would close the same number again.
    destination.fd = -1;
    if (error != 0)
        fail (std::strerror (error));

    const SignalsHeld held;
    // Within one folder the rename replaces an existing target in a single step, so other programs
    // see either the old file or the complete new one.
    if (::renameat (temporaryFolder, temporaryName, temporaryFolder, target.getFileName().toRawUTF8()) != 0)
        fail (std::strerror (errno));
    temporaryExists = 0;
    ::close (temporaryFolder);
    temporaryFolder = -1;
}
}
