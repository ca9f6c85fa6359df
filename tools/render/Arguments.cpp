/*
 * Turns the command line into an Arguments value and supplies the help text. One pass over the
 * list handles each argument in turn: options store their setting at once, and whatever is left
 * counts as a file name, so options and files may be mixed in any order. Checks that concern
 * several arguments together wait until the pass is over. Bad input leaves by way of a thrown
 * Failure, so a caller gets either a complete result or none.
 */
#include "Arguments.h"

namespace tessaran::render
{
namespace
{
// Never returns, and the callers rely on that: after a failed check they go straight on to
// dereference the optional number.
[[noreturn]] void usage (const juce::String& message)
{
    throw Failure { usageError, message + "\nTry 'tessaran-render --help'." };
}

// A number that is the whole argument, nothing before or after it.
std::optional<double> wholeNumber (const juce::String& text)
{
    // Kept in a local because `end` points into this string's own bytes and is read after the
    // conversion.
    const auto s = text.trim();
    // Without this test an empty argument would pass as 0: strtod would stop at once, right on the
    // terminating zero.
    if (s.isEmpty())
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod (s.toRawUTF8(), &end);
    // "12x" stops at the x and is refused; "inf", "nan" and an overflowing "1e999" convert
    // completely but are not finite.
    if (end == nullptr || *end != '\0' || ! std::isfinite (value))
        return std::nullopt;
    return value;
}
}

// A repeated option overwrites its earlier value, while each --set is kept.
Arguments parseArguments (const juce::StringArray& args)
{
    Arguments a;
    juce::StringArray positional;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Takes the next argument whatever it looks like, even with a leading dash, and moves the
        // loop's own index past it. With --block 256 in.wav, i goes from 0 to 1 here and the loop
        // goes on at 2.
        const auto value = [&] (const char* what) -> juce::String
        {
            if (i + 1 >= args.size())
                usage (arg + " needs " + what);
            return args[++i];
        };

        if (arg == "--help" || arg == "-h")
            a.showHelp = true;
        else if (arg == "--list-params")
            a.listParameters = true;
        else if (arg == "--preset")
            a.presetFile = value ("a .tspreset file");
        else if (arg == "--state")
            a.stateFile = value ("a state file");
        else if (arg == "--midi")
            a.midiFile = value ("a Standard MIDI File");
        else if (arg == "--set")
        {
            const auto setting = value ("ID=VALUE");
            // The ID may not be empty, but the value may: "=5" is refused, "x=" passes.
            if (! setting.containsChar ('=') || setting.startsWithChar ('='))
                usage ("--set needs ID=VALUE, got '" + setting + "'");
            a.settings.add (setting);
        }
        else if (arg == "--block")
        {
            const auto n = wholeNumber (value ("a block size"));
            // Parsed as a double, so "512.0" and "1e3" are accepted and "512.5" is not; the upper
            // limit also keeps the cast to int exact.
            if (! n || *n != std::floor (*n) || *n < 1 || *n > 65536)
                usage ("--block must be a whole number of samples from 1 to 65536");
            a.blockSize = (int) *n;
        }
        else if (arg == "--tempo")
        {
            const auto bpm = wholeNumber (value ("a tempo in BPM"));
            if (! bpm || *bpm < 1.0 || *bpm > 999.0)
                usage ("--tempo must be a number of BPM from 1 to 999");
            a.tempo = *bpm;
        }
        else if (arg == "--tail")
        {
            const auto seconds = wholeNumber (value ("a length in seconds"));
            if (! seconds || *seconds < 0.0 || *seconds > 3600.0)
                usage ("--tail must be a number of seconds from 0 to 3600");
            a.tailSeconds = *seconds;
        }
        else if (arg == "--quality")
        {
            const auto q = value ("standard or clean").toLowerCase();
            if (q != "standard" && q != "clean")
                usage ("--quality must be standard or clean");
            // Choosing standard stores false, which is distinct from leaving the option out.
            a.clean = q == "clean";
        }
        else if (arg == "--play")
            a.play = true;
        else if (arg == "--keep-latency")
            a.keepLatency = true;
        else if (arg == "--float")
            a.floatOutput = true;
        else if (arg == "--quiet" || arg == "-q")
            a.quiet = true;
        else if (arg.startsWith ("-") && arg.length() > 1)
            usage ("unknown option " + arg);
        else
            positional.add (arg);
    }

    // Returns before the file count is checked, so --help works alone; an unknown option beside it
    // has already thrown in the loop.
    if (a.showHelp || a.listParameters)
        return a;
    if (positional.size() != 2)
        usage (positional.size() < 2 ? "needs an input and an output file" : "too many files: " + positional.joinIntoString (" "));
    // Tested by content, so an empty file name counts as not given.
    if (a.presetFile.isNotEmpty() && a.stateFile.isNotEmpty())
        usage ("--preset and --state cannot be used together");
    a.input = positional[0];
    a.output = positional[1];
    return a;
}

juce::String helpText()
{
    // Printed exactly as laid out here. The defaults and exit codes are plain text, so a change to
    // blockSize's 512, for instance, has to be repeated by hand.
    return R"(tessaran-render: run audio files through the Tessaran effect, offline.

Usage:
  tessaran-render IN OUT [options]
  tessaran-render --list-params

IN is a WAV, AIFF or FLAC file, mono or stereo, told by its content (a pipe such as
/dev/stdin works too). Only the frames it really holds are rendered: data cut short
renders what is there, with a warning giving both lengths.
OUT is a WAV file with the same channel count and sample rate, 24-bit by default.
The output is aligned with the input: the limiter's 1.5 ms look-ahead is removed.

Options:
  --preset FILE      start from a preset (.tspreset)
  --state FILE       start from a saved plug-in state
  --set ID=VALUE     set a parameter to a plain value (repeatable; applied after
                     --preset/--state); choices take their index or their name
  --block N          processing block size in samples (default 512)
  --tempo BPM        host tempo for synced LFOs and Wanders (default 120 with --play)
  --play             a playing transport from sample 0, so synced LFOs lock to it
  --midi FILE.mid    feed a Standard MIDI File's events at their times (mod wheel,
                     velocity, aftertouch, learned controllers)
  --tail SECONDS     render this much silence after the input (echoes, releases)
  --keep-latency     keep the look-ahead delay: the output starts with it and
                     runs that much longer
  --quality Q        standard or clean: the stages and clippers oversampled
                     with band-limited carriers, without aliasing (more CPU;
                     the output stays aligned with the input). Default: the
                     quality the preset or state holds, else standard
  --float            write 32-bit float instead of 24-bit integer
  --quiet, -q        no progress bar
  --list-params      print every parameter: ID, name, range and default
  --help, -h         this text

Examples:
  tessaran-render drums.wav drums-ring.wav --set ringFrequency=220
  tessaran-render voice.aiff out.wav --preset "Bell Tower.tspreset" --set masterMix=60
  tessaran-render loop.wav out.wav --set lfo1Sync=1 --set mod1Enabled=1 \
      --set mod1Source=1 --set mod1Destination=10 --set mod1Depth=80 --tempo 98 --play
  tessaran-render pad.wav pad-fx.wav --midi gestures.mid --tail 2 --float

Exit codes:
  0 done, 1 rendering failed, 2 bad options or parameter settings,
  3 input audio missing, unreadable, unsupported or without audio, 4 preset, state
  or MIDI file missing or damaged, 5 output cannot be written (a file already under
  its name is left as it was), 130 / 143 / 129 interrupted by Ctrl-C / SIGTERM /
  SIGHUP.
)";
}
}
