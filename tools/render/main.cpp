// tessaran-render: runs audio files through the plug-in's processor, offline. See --help.
#include "Arguments.h"
#include "AudioInput.h"
#include "MidiInput.h"
#include "OutputWav.h"
#include "ParameterSettings.h"
#include "SettingsFiles.h"

#include "processor/PluginProcessor.h"

#include <limits>
#include <unistd.h>

using namespace tessaran::render;

namespace
{
// The transport a host would report: tempo, and with --play a position counted from sample 0.
struct RenderPlayHead : juce::AudioPlayHead
{
    std::optional<double> bpm;
    bool playing = false;
    double sampleRate = 48000.0;
    juce::int64 position = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        // With neither a tempo nor --play the processor gets no position at all, rather than a
        // made-up one.
        if (! bpm && ! playing)
            return {};
        PositionInfo info;
        // Playing without a tempo falls back to 120 BPM.
        const double tempo = bpm.value_or (120.0);
        info.setBpm (tempo);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        info.setIsPlaying (playing);
        info.setTimeInSamples (position);
        info.setTimeInSeconds ((double) position / sampleRate);
        // Quarter notes since sample 0: at 48000 Hz and 120 BPM, sample 24000 is 0.5 s and so 1.0.
        if (playing)
            info.setPpqPosition ((double) position / sampleRate * tempo / 60.0);
        return info;
    }
};

// Draws a bar on stderr, again only when the whole percentage changes. The destructor ends the
// line, also when an exception unwinds, so an error message starts on a line of its own.
class Progress
{
public:
    // At least 1, since update() divides by it.
    Progress (bool enabled, juce::int64 length) : show (enabled), total (std::max<juce::int64> (1, length)) {}

    void update (juce::int64 done)
    {
        // Capped at 100 because the input can outrun its declared length; above that, 40 - filled
        // would turn negative and wrap as a size_t.
        const int percent = (int) (100.0 * (double) std::min (done, total) / (double) total);
        if (! show || percent == last)
            return;
        last = percent;
        const int filled = percent * 40 / 100;
        std::fprintf (stderr, "\r[%s%s] %3d%%", std::string ((size_t) filled, '#').c_str(),
                      std::string ((size_t) (40 - filled), ' ').c_str(), percent);
        std::fflush (stderr);
    }

    ~Progress()
    {
        if (show && last >= 0)
            std::fprintf (stderr, "\n");
    }

private:
    bool show;
    juce::int64 total;
    // -1 lets 0 % be drawn, and tells the destructor that nothing has been.
    int last = -1;
};

int render (const Arguments& a)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto outFile = cwd.getChildFile (a.output);
    if (! outFile.hasFileExtension ("wav"))
        throw Failure { usageError, "the output must be a .wav file: " + a.output };

    InputAudio input (cwd.getChildFile (a.input));
    const double sampleRate = input.sampleRate();
    const int channels = input.numChannels();

    TessaranAudioProcessor processor;
    TessaranAudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    layout.outputBuses.add (channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    if (! processor.setBusesLayout (layout))
        throw Failure { renderFailed, "the processor refused a " + juce::String (channels) + "-channel layout" };

    loadSettings (processor, a);
    // Comes after loadSettings, so an explicit choice wins over the loaded settings; unset, it
    // changes nothing.
    if (a.clean)
        processor.setQuality (*a.clean ? TessaranAudioProcessor::Quality::clean : TessaranAudioProcessor::Quality::standard);
    MidiInput midiInput = a.midiFile.isNotEmpty() ? MidiInput (cwd.getChildFile (a.midiFile), sampleRate) : MidiInput();

    RenderPlayHead playHead;
    playHead.bpm = a.tempo;
    playHead.playing = a.play;
    playHead.sampleRate = sampleRate;
    processor.setPlayHead (&playHead);
    processor.setNonRealtime (true);
    processor.prepareToPlay (sampleRate, a.blockSize);

    const juce::int64 latency = processor.getLatencySamples();
    const juce::int64 tail = std::llround (a.tailSeconds * sampleRate);
    // Leading output samples to drop so that the output lines up with the input.
    const juce::int64 skip = a.keepLatency ? 0 : latency;

    // Opened only after the input, settings and MIDI have loaded, so a failure in those creates no
    // output.
    OutputWav output (outFile, sampleRate, channels, a.floatOutput);
    // A header may promise any length: the sum saturates rather than wrapping round.
    const juce::int64 promised = std::max<juce::int64> (0, input.declaredLength().value_or (0));
    const juce::int64 room = std::numeric_limits<juce::int64>::max() - tail - latency;
    // An undeclared length counts as 0 and so shows no bar.
    Progress progress (! a.quiet && isatty (STDERR_FILENO) && promised > (juce::int64) (5.0 * sampleRate),
                       std::min (promised, room) + tail + latency);

    // The input's length is known only once it ends: until then every block is a full one. The last
    // input sample leaves after the look-ahead, then the tail follows.
    bool inputEnded = false;
    // Set when a read comes up short. With 1000 input frames, blocks of 512, latency 100 and no
    // tail, the second read gets 488 and end becomes 1100; the blocks are 512, 512 and 76, and
    // 1000 samples are written after the skip.
    juce::int64 end = 0;
    juce::AudioBuffer<float> buffer (channels, a.blockSize);
    juce::MidiBuffer midi;
    for (juce::int64 pos = 0;; )
    {
        buffer.setSize (channels, a.blockSize, false, false, true);
        if (inputEnded)
            buffer.clear();
        else
        {
            const int got = input.read (buffer, a.blockSize);
            // The buffer still holds the previous block's processed output, so the part that was
            // not read must be silenced.
            buffer.clear (got, a.blockSize - got);
            if (got < a.blockSize)
            {
                inputEnded = true;
                end = input.framesRead() + tail + latency;
            }
        }
        const int n = inputEnded ? (int) std::min<juce::int64> (a.blockSize, end - pos) : a.blockSize;
        if (n <= 0)
            break;
        // Shortens the final block, keeping the samples already in it.
        buffer.setSize (channels, n, true, false, true);

        // Events, transport and audio must all refer to the same pos.
        midiInput.fill (midi, pos, n);
        playHead.position = pos;
        processor.processBlock (buffer, midi);

        // With skip 700 and blocks of 512, the first block writes nothing and the second writes
        // 324 samples from offset 188.
        const juce::int64 from = std::max (pos, skip);
        if (from < pos + n)
            output.write (buffer, (int) (from - pos), (int) (pos + n - from));
        pos += n;
        progress.update (pos);
    }
    processor.releaseResources();
    // playHead is declared after processor and is destroyed before it, so the pointer is cleared
    // here.
    processor.setPlayHead (nullptr);
    output.commit();

    // A warning leaves the exit code at success; the output already has its name.
    if (const auto warning = input.warning(); warning.isNotEmpty())
        std::fprintf (stderr, "tessaran-render: warning: %s\n", warning.toRawUTF8());
    return success;
}
}

int main (int argc, char** argv)
{
    // Installed before any output file can exist.
    installSignalHandlers();

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    juce::ScopedJuceInitialiser_GUI framework;
    try
    {
        const auto a = parseArguments (args);
        if (a.showHelp)
        {
            std::printf ("%s", helpText().toRawUTF8());
            return success;
        }
        if (a.listParameters)
        {
            TessaranAudioProcessor processor;
            std::printf ("%s", parameterList (processor).toRawUTF8());
            return success;
        }
        return render (a);
    }
    catch (const Failure& f)
    {
        // Failure does not derive from std::exception, so it needs its own handler, which passes
        // on its exit code.
        std::fprintf (stderr, "tessaran-render: %s\n", f.message.toRawUTF8());
        return f.code;
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "tessaran-render: rendering failed: %s\n", e.what());
        return renderFailed;
    }
}
