// Runs the real tessaran-render command on small files made here.
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "../support/LookAhead.h"
#include "processor/PluginProcessor.h"
#include "processor/PresetStorage.h"

#if TESSARAN_RENDER_FLAC
 #include <FLAC/stream_encoder.h>
#endif

namespace
{
constexpr double rate = 48000.0;
constexpr int latency = testing_support::lookAheadAt (rate);

struct Result
{
    int code;
    juce::String output;
};

struct RenderTool : ::testing::Test
{
    juce::TemporaryFile folderName;
    juce::File dir;

    void SetUp() override
    {
        dir = folderName.getFile();
        ASSERT_TRUE (dir.createDirectory());
    }
    void TearDown() override { dir.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return dir.getChildFile (name); }

    Result run (juce::StringArray args) const
    {
        args.insert (0, TESSARAN_RENDER);
        juce::ChildProcess process;
        if (! process.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return { -1, "could not start" };
        const auto text = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        return { (int) process.getExitCode(), text };
    }

    // Writes float WAV data: exact, so comparisons need no quantisation allowance.
    juce::File writeWav (const juce::String& name, const juce::AudioBuffer<float>& audio, double sampleRate = rate) const
    {
        const auto f = file (name);
        f.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (f), sampleRate, (unsigned) audio.getNumChannels(), 32, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        return f;
    }

    struct Audio
    {
        juce::AudioBuffer<float> samples;
        double sampleRate = 0;
        int bits = 0;
        bool isFloat = false;
    };

    static Audio readWav (const juce::File& f)
    {
        Audio a;
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (f.createInputStream().release(), true));
        if (reader == nullptr)
            return a;
        a.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&a.samples, 0, (int) reader->lengthInSamples, 0, true, true);
        a.sampleRate = reader->sampleRate;
        a.bits = (int) reader->bitsPerSample;
        a.isFloat = reader->usesFloatingPointData;
        return a;
    }

    static juce::AudioBuffer<float> noise (int channels, int length, float level, int seed = 7)
    {
        juce::Random random (seed);
        juce::AudioBuffer<float> b (channels, length);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < length; ++i)
                b.setSample (ch, i, level * (2.0f * random.nextFloat() - 1.0f));
        return b;
    }

    static juce::AudioBuffer<float> constant (int length, float value)
    {
        juce::AudioBuffer<float> b (2, length);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (b.getWritePointer (ch), value, length);
        return b;
    }

    static float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        float worst = 0.0f;
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
        return worst;
    }

    bool onlyTheseFilesExist (std::initializer_list<const char*> names) const
    {
        return dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == (int) names.size();
    }
};

// Ring stage holding the carrier at -1 (a 0.1 Hz square half a cycle in), AM stage off, master
// mix 0: the output is d x (1 - 2 x mix), so a mix modulated to 0.5 silences it and 0 passes it.
const juce::StringArray invertingChain { "--set", "ringWave=3", "--set", "ringFrequency=0.1", "--set", "ringPhase=180",
                                         "--set", "amMix=0", "--set", "masterMix=0", "--set", "limiterMode=0",
                                         "--set", "mod1Enabled=1", "--set", "mod1Destination=21", "--set", "mod1Depth=100",
                                         "--float", "--quiet" };
}

TEST_F (RenderTool, OutputIsAlignedWithTheInput)
{
    juce::AudioBuffer<float> impulse (2, 4800);
    impulse.clear();
    impulse.setSample (0, 1000, 0.5f);
    impulse.setSample (1, 1000, 0.5f);
    writeWav ("impulse.wav", impulse);

    ASSERT_EQ (run ({ file ("impulse.wav").getFullPathName(), file ("out.wav").getFullPathName() }).code, 0);
    const auto out = readWav (file ("out.wav"));
    EXPECT_EQ (out.samples.getNumSamples(), 4800);
    EXPECT_EQ (out.bits, 24);
    EXPECT_FALSE (out.isFloat);
    for (int ch = 0; ch < 2; ++ch)
    {
        int peak = 0;
        for (int i = 0; i < 4800; ++i)
            if (std::abs (out.samples.getSample (ch, i)) > std::abs (out.samples.getSample (ch, peak)))
                peak = i;
        EXPECT_EQ (peak, 1000);
        EXPECT_GT (std::abs (out.samples.getSample (ch, peak)), 0.01f);
    }

    // With the look-ahead kept, the impulse comes later and the file is longer by as much.
    ASSERT_EQ (run ({ file ("impulse.wav").getFullPathName(), file ("late.wav").getFullPathName(), "--keep-latency",
                      "--set", "ringMix=0", "--set", "amMix=0", "--float" })
                   .code,
               0);
    const auto late = readWav (file ("late.wav"));
    ASSERT_EQ (late.samples.getNumSamples(), 4800 + latency);
    EXPECT_FLOAT_EQ (late.samples.getSample (0, 1000 + latency), 0.5f);
    EXPECT_FLOAT_EQ (late.samples.getSample (1, 1000 + latency - 1), 0.0f);
}

TEST_F (RenderTool, SettingsPresetsAndStatesReachTheSound)
{
    const auto input = noise (2, 9600, 0.3f);
    writeWav ("noise.wav", input);
    const auto in = file ("noise.wav").getFullPathName();

    // Both stage mixes at 0 give the input back (the limiter leaves 0.3 alone).
    ASSERT_EQ (run ({ in, file ("dry.wav").getFullPathName(), "--set", "ringMix=0", "--set", "amMix=0", "--float" }).code, 0);
    EXPECT_LT (maxDifference (readWav (file ("dry.wav")).samples, input), 1.0e-6f);
    ASSERT_EQ (run ({ in, file ("wet.wav").getFullPathName(), "--float" }).code, 0);
    EXPECT_GT (maxDifference (readWav (file ("wet.wav")).samples, input), 0.1f);

    // The same sound from a preset and from a state saved by the processor.
    TessaranAudioProcessor p;
    p.setParameterPlain ("ringMix", 0.0f);
    p.setParameterPlain ("amMix", 0.0f);
    const auto preset = tessaran::presets::save (p, dir, "Clean");
    ASSERT_TRUE (preset.existsAsFile());
    juce::MemoryBlock state;
    p.getStateInformation (state);
    ASSERT_TRUE (file ("clean.state").replaceWithData (state.getData(), state.getSize()));

    ASSERT_EQ (run ({ in, file ("preset.wav").getFullPathName(), "--preset", preset.getFullPathName(), "--float" }).code, 0);
    EXPECT_LT (maxDifference (readWav (file ("preset.wav")).samples, input), 1.0e-6f);
    ASSERT_EQ (run ({ in, file ("state.wav").getFullPathName(), "--state", file ("clean.state").getFullPathName(), "--float" }).code, 0);
    EXPECT_LT (maxDifference (readWav (file ("state.wav")).samples, input), 1.0e-6f);

    // --set comes after the preset.
    ASSERT_EQ (run ({ in, file ("over.wav").getFullPathName(), "--preset", preset.getFullPathName(), "--set", "ringMix=100", "--float" }).code, 0);
    EXPECT_GT (maxDifference (readWav (file ("over.wav")).samples, input), 0.1f);
}

TEST_F (RenderTool, FormatsChannelsRatesAndTail)
{
    writeWav ("mono.wav", noise (1, 4410, 0.2f), 44100.0);
    ASSERT_EQ (run ({ file ("mono.wav").getFullPathName(), file ("out.wav").getFullPathName(), "--tail", "0.5", "--float" }).code, 0);
    const auto out = readWav (file ("out.wav"));
    EXPECT_EQ (out.samples.getNumChannels(), 1);
    EXPECT_EQ (out.sampleRate, 44100.0);
    EXPECT_EQ (out.samples.getNumSamples(), 4410 + 22050);
    EXPECT_TRUE (out.isFloat);
    EXPECT_EQ (out.bits, 32);

    // AIFF in, WAV out.
    {
        juce::AiffAudioFormat aiff;
        const auto input = noise (2, 2000, 0.2f);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            aiff.createWriterFor (new juce::FileOutputStream (file ("in.aiff")), 96000.0, 2, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (input, 0, 2000);
    }
    ASSERT_EQ (run ({ file ("in.aiff").getFullPathName(), file ("aiff.wav").getFullPathName() }).code, 0);
    EXPECT_EQ (readWav (file ("aiff.wav")).sampleRate, 96000.0);
    EXPECT_EQ (readWav (file ("aiff.wav")).samples.getNumSamples(), 2000);

#if TESSARAN_RENDER_FLAC
    {
        // A 16-bit stereo FLAC ramp, through the system encoder.
        std::vector<FLAC__int32> interleaved;
        for (int i = 0; i < 3000; ++i)
        {
            interleaved.push_back ((i % 200) * 50);
            interleaved.push_back (-(i % 200) * 50);
        }
        auto* encoder = FLAC__stream_encoder_new();
        FLAC__stream_encoder_set_channels (encoder, 2);
        FLAC__stream_encoder_set_bits_per_sample (encoder, 16);
        FLAC__stream_encoder_set_sample_rate (encoder, 48000);
        ASSERT_EQ (FLAC__stream_encoder_init_file (encoder, file ("in.flac").getFullPathName().toRawUTF8(), nullptr, nullptr),
                   FLAC__STREAM_ENCODER_INIT_STATUS_OK);
        FLAC__stream_encoder_process_interleaved (encoder, interleaved.data(), 3000);
        FLAC__stream_encoder_finish (encoder);
        FLAC__stream_encoder_delete (encoder);
    }
    ASSERT_EQ (run ({ file ("in.flac").getFullPathName(), file ("flac.wav").getFullPathName(), "--set", "ringMix=0",
                      "--set", "amMix=0", "--float" })
                   .code,
               0);
    const auto flac = readWav (file ("flac.wav"));
    ASSERT_EQ (flac.samples.getNumSamples(), 3000);
    EXPECT_FLOAT_EQ (flac.samples.getSample (0, 150), 150 * 50 / 32768.0f);
    EXPECT_FLOAT_EQ (flac.samples.getSample (1, 150), -150 * 50 / 32768.0f);
#endif
}

TEST_F (RenderTool, TempoAndPlayDriveASyncedLfo)
{
    // LFO 1 (square, synced to 1/4, unipolar) moves the master mix: high half-cycles silence the output.
    writeWav ("dc.wav", constant (48000, 0.25f));
    const auto level = [&] (const char* name, double seconds)
    { return readWav (file (name)).samples.getSample (0, (int) (seconds * rate)); };

    auto args = invertingChain;
    args.addArray ({ "--set", "lfo1Wave=4", "--set", "lfo1Division=4", "--set", "mod1Source=1", "--play" });
    for (const auto& [tempo, name] : { std::pair<const char*, const char*> { "120", "t120.wav" }, { "60", "t60.wav" } })
    {
        auto a = args;
        a.addArray ({ file ("dc.wav").getFullPathName(), file (name).getFullPathName(), "--tempo", tempo });
        ASSERT_EQ (run (a).code, 0) << tempo;
    }
    // 120 BPM: a quarter note lasts 0.5 s, so the square is high for 0.25 s, then low.
    EXPECT_NEAR (level ("t120.wav", 0.125), 0.0f, 1.0e-4f);
    EXPECT_NEAR (level ("t120.wav", 0.375), 0.25f, 1.0e-4f);
    EXPECT_NEAR (level ("t120.wav", 0.625), 0.0f, 1.0e-4f);
    EXPECT_NEAR (level ("t120.wav", 0.875), 0.25f, 1.0e-4f);
    // 60 BPM: high for the first half second.
    EXPECT_NEAR (level ("t60.wav", 0.375), 0.0f, 1.0e-4f);
    EXPECT_NEAR (level ("t60.wav", 0.75), 0.25f, 1.0e-4f);
}

TEST_F (RenderTool, MidiFileModWheelReachesARoute)
{
    writeWav ("dc.wav", constant (48000, 0.25f));
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);       // 120 BPM: 960 ticks a second
    track.addEvent (juce::MidiMessage::controllerEvent (1, 1, 127), 480.0); // mod wheel up at 0.5 s
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (480);
    midi.addTrack (track);
    {
        juce::FileOutputStream out (file ("wheel.mid"));
        ASSERT_TRUE (midi.writeTo (out));
    }

    auto args = invertingChain;
    args.addArray ({ "--set", "mod1Source=9", "--midi", file ("wheel.mid").getFullPathName() });
    args.addArray ({ file ("dc.wav").getFullPathName(), file ("out.wav").getFullPathName() });
    ASSERT_EQ (run (args).code, 0);
    const auto out = readWav (file ("out.wav")).samples;
    EXPECT_NEAR (out.getSample (0, 12000), 0.25f, 1.0e-4f); // before the wheel moves
    EXPECT_NEAR (out.getSample (0, 40000), 0.0f, 1.0e-4f);  // wheel up: mix 0.5
}

TEST_F (RenderTool, SameInputSameBits)
{
    writeWav ("noise.wav", noise (2, 30000, 0.4f));
    // Random shapes, wandering modulation and feedback: everything that could drift between runs.
    const juce::StringArray settings { "--set", "ringWave=10", "--set", "amWave=9", "--set", "ringFeedback=60",
                                       "--set", "mod1Enabled=1", "--set", "mod1Source=5", "--set", "mod1Destination=1",
                                       "--set", "mod1Depth=80", "--set", "wander1Rate=2", "--block", "333" };
    for (auto* name : { "a.wav", "b.wav" })
    {
        auto args = settings;
        args.addArray ({ file ("noise.wav").getFullPathName(), file (name).getFullPathName() });
        ASSERT_EQ (run (args).code, 0);
    }
    juce::MemoryBlock a, b;
    file ("a.wav").loadFileAsData (a);
    file ("b.wav").loadFileAsData (b);
    EXPECT_GT (a.getSize(), 30000u);
    EXPECT_TRUE (a == b);
}

TEST_F (RenderTool, ErrorsSayWhatIsWrongAndLeaveNoOutput)
{
    writeWav ("in.wav", noise (2, 1000, 0.2f));
    file ("text.wav").replaceWithText ("not audio");
    file ("damaged.tspreset").replaceWithText ("<?xml version=\"1.0\"?><TessaranState><PARAM id=\"ringMix\" value=\"");
    file ("damaged.state").replaceWithText ("garbage");
    file ("song.mid").replaceWithText ("MThd but not really");
    const auto in = file ("in.wav").getFullPathName();
    const auto out = file ("out.wav").getFullPathName();

    const struct
    {
        juce::StringArray args;
        int code;
        const char* says;
    } cases[] = {
        { { file ("missing.wav").getFullPathName(), out }, 3, "no such file" },
        { { file ("text.wav").getFullPathName(), out }, 3, "not a WAV or AIFF file" },
        { { dir.getFullPathName(), out }, 3, "it is a folder" },
        { { in, out, "--set", "ringFreq=220" }, 2, "did you mean ringFrequency" },
        { { in, out, "--set", "ringFrequency=30000" }, 2, "0.1 .. 20000 Hz" },
        { { in, out, "--set", "limiterMode=2.5" }, 2, "0 .. 5" },
        { { in, out, "--set", "ringMix" }, 2, "ID=VALUE" },
        { { in, out, "--preset", file ("damaged.tspreset").getFullPathName() }, 4, "damaged or not a Tessaran preset" },
        { { in, out, "--preset", file ("gone.tspreset").getFullPathName() }, 4, "no such file" },
        { { in, out, "--state", file ("damaged.state").getFullPathName() }, 4, "damaged or not a Tessaran state" },
        { { in, out, "--midi", file ("song.mid").getFullPathName() }, 4, "not a Standard MIDI File" },
        { { in, file ("nowhere/out.wav").getFullPathName() }, 5, "does not exist" },
        { { in, file ("out.mp3").getFullPathName() }, 2, "must be a .wav file" },
        { { in, out, "--block", "0" }, 2, "--block" },
        { { in, out, "--tempo", "fast" }, 2, "--tempo" },
        { { in, out, "--frobnicate" }, 2, "unknown option --frobnicate" },
        { { in }, 2, "needs an input and an output" },
    };
    for (const auto& c : cases)
    {
        const auto result = run (c.args);
        EXPECT_EQ (result.code, c.code) << c.args.joinIntoString (" ") << "\n" << result.output;
        EXPECT_TRUE (result.output.contains (c.says)) << result.output;
        EXPECT_TRUE (result.output.startsWith ("tessaran-render: ")) << result.output;
        EXPECT_FALSE (file ("out.wav").exists()) << c.args.joinIntoString (" ");
    }
    // Nothing but the fixtures: no temporary output was left behind either.
    EXPECT_TRUE (onlyTheseFilesExist ({ "in.wav", "text.wav", "damaged.tspreset", "damaged.state", "song.mid" }));

    // A failed render leaves an existing file of that name as it was.
    file ("out.wav").replaceWithText ("keep me");
    EXPECT_EQ (run ({ in, out, "--preset", file ("damaged.tspreset").getFullPathName() }).code, 4);
    EXPECT_EQ (file ("out.wav").loadFileAsString(), "keep me");
}

TEST_F (RenderTool, HelpAndParameterList)
{
    const auto help = run ({ "--help" });
    EXPECT_EQ (help.code, 0);
    EXPECT_TRUE (help.output.contains ("Examples:"));
    EXPECT_TRUE (help.output.contains ("--list-params"));

    const auto list = run ({ "--list-params" });
    EXPECT_EQ (list.code, 0);
    juce::StringArray lines;
    lines.addLines (list.output.trimEnd());
    TessaranAudioProcessor p;
    ASSERT_EQ (lines.size(), p.getParameters().size() + 1); // a header, then one line each
    for (auto* param : p.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (param)->getParameterID();
        EXPECT_TRUE (list.output.contains ("\n" + id + " ")) << id;
    }
    const auto frequency = lines[1];
    EXPECT_TRUE (frequency.startsWith ("ringFrequency"));
    EXPECT_TRUE (frequency.contains ("Ring Carrier Frequency"));
    EXPECT_TRUE (frequency.contains ("440"));
    EXPECT_TRUE (frequency.contains ("0.1 .. 20000 Hz"));
    EXPECT_TRUE (list.output.contains ("5 Saturate"));
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
