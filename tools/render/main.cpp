// tessaran-render: runs audio files through the plug-in's processor, offline. See --help.
#include "Arguments.h"
#include "AudioFiles.h"
#include "ParameterSettings.h"

#include "processor/PluginProcessor.h"
#include "processor/PresetStorage.h"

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
        if (! bpm && ! playing)
            return {};
        PositionInfo info;
        const double tempo = bpm.value_or (120.0);
        info.setBpm (tempo);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        info.setIsPlaying (playing);
        info.setTimeInSamples (position);
        info.setTimeInSeconds ((double) position / sampleRate);
        if (playing)
            info.setPpqPosition ((double) position / sampleRate * tempo / 60.0);
        return info;
    }
};

// The MIDI file's channel events at their sample positions, in time order.
std::vector<std::pair<juce::int64, juce::MidiMessage>> readMidiFile (const juce::File& file, double sampleRate)
{
    const auto fail = [&] (const juce::String& why)
    { throw Failure { settingsProblem, "cannot use MIDI file " + file.getFullPathName() + ": " + why }; };
    if (! file.existsAsFile())
        fail ("no such file");
    juce::FileInputStream in (file);
    juce::MidiFile midi;
    if (in.failedToOpen())
        fail ("permission denied");
    if (! midi.readFrom (in, true))
        fail ("not a Standard MIDI File");
    midi.convertTimestampTicksToSeconds();

    std::vector<std::pair<juce::int64, juce::MidiMessage>> events;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* e : *midi.getTrack (t))
            if (! e->message.isMetaEvent() && ! e->message.isSysEx() && std::isfinite (e->message.getTimeStamp()))
                events.emplace_back ((juce::int64) std::llround (std::max (0.0, e->message.getTimeStamp()) * sampleRate), e->message);
    std::stable_sort (events.begin(), events.end(), [] (auto& a, auto& b) { return a.first < b.first; });
    return events;
}

void loadSettings (TessaranAudioProcessor& processor, const Arguments& a)
{
    if (a.presetFile.isNotEmpty())
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (a.presetFile);
        if (! file.existsAsFile())
            throw Failure { settingsProblem, "cannot use preset " + file.getFullPathName() + ": no such file" };
        if (! tessaran::presets::audition (processor, file))
            throw Failure { settingsProblem, "cannot use preset " + file.getFullPathName() + ": damaged or not a Tessaran preset; nothing rendered" };
    }
    if (a.stateFile.isNotEmpty())
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (a.stateFile);
        juce::MemoryBlock data;
        if (! file.existsAsFile())
            throw Failure { settingsProblem, "cannot use state " + file.getFullPathName() + ": no such file" };
        if (! file.loadFileAsData (data) || ! processor.loadStateBlock (data.getData(), (int) data.getSize()))
            throw Failure { settingsProblem, "cannot use state " + file.getFullPathName() + ": damaged or not a Tessaran state; nothing rendered" };
    }
    for (const auto& setting : a.settings)
        applySetting (processor, setting);
}

class Progress
{
public:
    Progress (bool enabled, juce::int64 length) : show (enabled), total (std::max<juce::int64> (1, length)) {}

    void update (juce::int64 done)
    {
        const int percent = (int) (100 * std::min (done, total) / total);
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
    const auto midiEvents = a.midiFile.isNotEmpty() ? readMidiFile (cwd.getChildFile (a.midiFile), sampleRate)
                                                    : std::vector<std::pair<juce::int64, juce::MidiMessage>> {};

    RenderPlayHead playHead;
    playHead.bpm = a.tempo;
    playHead.playing = a.play;
    playHead.sampleRate = sampleRate;
    processor.setPlayHead (&playHead);
    processor.setNonRealtime (true);
    processor.prepareToPlay (sampleRate, a.blockSize);

    const juce::int64 latency = processor.getLatencySamples();
    const juce::int64 inputLength = input.lengthInSamples();
    const juce::int64 wanted = inputLength + (juce::int64) std::llround (a.tailSeconds * sampleRate);
    const juce::int64 total = wanted + latency; // the last input sample leaves after the look-ahead
    const juce::int64 skip = a.keepLatency ? 0 : latency;

    OutputWav output (outFile, sampleRate, channels, a.floatOutput);
    Progress progress (! a.quiet && isatty (STDERR_FILENO) && inputLength > (juce::int64) (5.0 * sampleRate), total);

    juce::AudioBuffer<float> buffer (channels, a.blockSize);
    juce::MidiBuffer midi;
    size_t nextEvent = 0;
    for (juce::int64 pos = 0; pos < total; pos += a.blockSize)
    {
        const int n = (int) std::min<juce::int64> (a.blockSize, total - pos);
        buffer.setSize (channels, n, false, false, true);
        input.read (buffer, pos, n);

        midi.clear();
        for (; nextEvent < midiEvents.size() && midiEvents[nextEvent].first < pos + n; ++nextEvent)
            midi.addEvent (midiEvents[nextEvent].second, (int) (midiEvents[nextEvent].first - pos));

        playHead.position = pos;
        processor.processBlock (buffer, midi);

        const juce::int64 from = std::max (pos, skip);
        if (from < pos + n)
            output.write (buffer, (int) (from - pos), (int) (pos + n - from));
        progress.update (pos + n);
    }
    processor.releaseResources();
    processor.setPlayHead (nullptr);
    output.commit();
    return success;
}
}

int main (int argc, char** argv)
{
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
        std::fprintf (stderr, "tessaran-render: %s\n", f.message.toRawUTF8());
        return f.code;
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "tessaran-render: rendering failed: %s\n", e.what());
        return renderFailed;
    }
}
