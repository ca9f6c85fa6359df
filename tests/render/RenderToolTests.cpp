// Runs the real tessaran-render command on small files made here.
#include "RenderFixture.h"

#include "processor/PluginProcessor.h"
#include "processor/PresetStorage.h"

#include <cstdlib>
#include <optional>

namespace
{
using namespace render_test;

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

// Clean keeps the output aligned with the input as Standard does, and is another sound: a square
// carrier's folded products are gone. --quality takes standard or clean only, and --help says so.
TEST_F (RenderTool, QualityCleanStaysAlignedAndSoundsApart)
{
    juce::AudioBuffer<float> impulse (2, 4800);
    impulse.clear();
    impulse.setSample (0, 1000, 0.5f);
    impulse.setSample (1, 1000, 0.5f);
    writeWav ("impulse.wav", impulse);
    for (const char* quality : { "standard", "clean" })
    {
        const auto out = file (juce::String (quality) + ".wav");
        ASSERT_EQ (run ({ file ("impulse.wav").getFullPathName(), out.getFullPathName(), "--quality", quality,
                          "--set", "ringMix=0", "--set", "amMix=0", "--float" }).code, 0) << quality;
        const auto a = readWav (out);
        ASSERT_EQ (a.samples.getNumSamples(), 4800) << quality;
        int peak = 0;
        for (int i = 0; i < 4800; ++i)
            if (std::abs (a.samples.getSample (0, i)) > std::abs (a.samples.getSample (0, peak)))
                peak = i;
        EXPECT_EQ (peak, 1000) << quality;
    }

    writeWav ("tone.wav", noise (2, 9600, 0.3f));
    for (const char* quality : { "standard", "clean" })
        ASSERT_EQ (run ({ file ("tone.wav").getFullPathName(), file (juce::String ("sq-") + quality + ".wav").getFullPathName(),
                          "--quality", quality, "--set", "ringWave=Square", "--set", "ringFrequency=7000", "--float" }).code, 0);
    const auto standard = readWav (file ("sq-standard.wav")), clean = readWav (file ("sq-clean.wav"));
    double difference = 0.0, energy = 0.0;
    for (int i = 2000; i < 9600; ++i)
    {
        difference += std::pow (clean.samples.getSample (0, i) - standard.samples.getSample (0, i), 2);
        energy += std::pow (standard.samples.getSample (0, i), 2);
    }
    EXPECT_GT (difference, 0.05 * energy); // the folded products Standard keeps

    const auto bad = run ({ file ("tone.wav").getFullPathName(), file ("x.wav").getFullPathName(), "--quality", "best" });
    EXPECT_EQ (bad.code, 2);
    EXPECT_TRUE (bad.output.contains ("--quality")) << bad.output;
    EXPECT_FALSE (file ("x.wav").exists());
    const auto help = run ({ "--help" });
    EXPECT_TRUE (help.output.contains ("--quality"));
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

// A preset or state saved in Clean renders Clean without being told; --quality overrides it.
TEST_F (RenderTool, TheQualityComesFromThePresetOrStateUnlessGiven)
{
    // A 3 kHz sine under a 5 kHz square carrier: Standard folds the carrier's harmonics back,
    // Clean does not, so the two renders differ well beyond rounding.
    juce::AudioBuffer<float> sine (2, 9600);
    for (int i = 0; i < 9600; ++i)
        for (int ch = 0; ch < 2; ++ch)
            sine.setSample (ch, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 3000.0 * i / rate));
    writeWav ("sine.wav", sine);
    const auto in = file ("sine.wav").getFullPathName();

    TessaranAudioProcessor p;
    p.setParameterPlain ("ringWave", 4.0f);
    p.setParameterPlain ("ringFrequency", 5000.0f);
    p.setParameterPlain ("amMix", 0.0f);
    const auto standardPreset = tessaran::presets::save (p, dir, "Square Standard");
    p.setQuality (TessaranAudioProcessor::Quality::clean);
    const auto cleanPreset = tessaran::presets::save (p, dir, "Square Clean");
    juce::MemoryBlock state;
    p.getStateInformation (state);
    ASSERT_TRUE (file ("square.state").replaceWithData (state.getData(), state.getSize()));

    auto render = [&] (const char* name, juce::StringArray settings)
    {
        juce::StringArray args { in, file (name).getFullPathName(), "--float" };
        args.addArray (settings);
        EXPECT_EQ (run (args).code, 0) << name;
        return readWav (file (name)).samples;
    };
    const auto told = render ("told.wav", { "--preset", standardPreset.getFullPathName(), "--quality", "clean" });
    const auto fromPreset = render ("preset.wav", { "--preset", cleanPreset.getFullPathName() });
    const auto fromState = render ("state.wav", { "--state", file ("square.state").getFullPathName() });
    const auto standard = render ("standard.wav", { "--preset", standardPreset.getFullPathName() });
    const auto overridden = render ("overridden.wav", { "--preset", cleanPreset.getFullPathName(), "--quality", "standard" });

    EXPECT_EQ (maxDifference (fromPreset, told), 0.0f);
    EXPECT_EQ (maxDifference (fromState, told), 0.0f);
    EXPECT_EQ (maxDifference (overridden, standard), 0.0f);
    EXPECT_GT (maxDifference (told, standard), 0.01f);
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
    // A 16-bit stereo FLAC ramp, through the system encoder.
    juce::AudioBuffer<float> ramp (2, 3000);
    for (int i = 0; i < 3000; ++i)
    {
        ramp.setSample (0, i, (float) ((i % 200) * 50) / 32768.0f);
        ramp.setSample (1, i, (float) (-(i % 200) * 50) / 32768.0f);
    }
    writeBytes ("in.flac", flacBytes (ramp));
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

TEST_F (RenderTool, MidiEventsReachARouteAtTheirTimesThroughTempoChanges)
{
    writeWav ("dc.wav", constant (96000, 0.25f));
    // Tempo in one track, the wheel in another: 120 BPM (960 ticks a second) for the first 480
    // ticks, then 60 BPM (480 a second). Tick 600 is at 0.75 s, tick 960 at 1.5 s.
    juce::MidiMessageSequence tempo, wheel;
    tempo.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
    tempo.addEvent (juce::MidiMessage::tempoMetaEvent (1000000), 480.0);
    wheel.addEvent (juce::MidiMessage::controllerEvent (1, 1, 127), 600.0);
    wheel.addEvent (juce::MidiMessage::controllerEvent (1, 1, 0), 960.0);
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (480);
    midi.addTrack (tempo);
    midi.addTrack (wheel);
    {
        juce::FileOutputStream out (file ("wheel.mid"));
        ASSERT_TRUE (midi.writeTo (out));
    }

    auto args = invertingChain;
    args.addArray ({ "--set", "mod1Source=9", "--midi", file ("wheel.mid").getFullPathName() });
    args.addArray ({ file ("dc.wav").getFullPathName(), file ("out.wav").getFullPathName() });
    ASSERT_EQ (run (args).code, 0);
    const auto out = readWav (file ("out.wav")).samples;
    const auto at = [&] (double seconds) { return out.getSample (0, (int) (seconds * rate)); };
    EXPECT_NEAR (at (0.70), 0.25f, 1.0e-4f); // before the wheel moves
    EXPECT_NEAR (at (0.80), 0.0f, 1.0e-4f);  // wheel up: mix 0.5
    EXPECT_NEAR (at (1.45), 0.0f, 1.0e-4f);
    EXPECT_NEAR (at (1.55), 0.25f, 1.0e-4f); // wheel down again
}

TEST_F (RenderTool, ManyMidiEventsAtOneMomentCostAboutWhatAnEmptyFileCosts)
{
    writeWav ("dc.wav", constant (48000, 0.25f));
    // 200 000 mod-wheel moves at time 0, the last one up; and a file with no events at all.
    juce::MidiMessageSequence moves;
    for (int i = 0; i < 200000; ++i)
        moves.addEvent (juce::MidiMessage::controllerEvent (1, 1, i % 2 == 0 ? 0 : 127), 0.0);
    for (const auto& [name, events] : { std::pair { "storm.mid", &moves }, std::pair { "empty.mid", (juce::MidiMessageSequence*) nullptr } })
    {
        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (480);
        midi.addTrack (events != nullptr ? *events : juce::MidiMessageSequence());
        juce::FileOutputStream out (file (name));
        ASSERT_TRUE (midi.writeTo (out));
    }

    // Processor time, in the child alone: the same work whatever else the machine is doing.
    const auto render = [&] (const char* midi, const char* output)
    {
        auto args = invertingChain;
        args.addArray ({ "--set", "mod1Source=9", "--midi", file (midi).getFullPathName(), file ("dc.wav").getFullPathName(),
                         file (output).getFullPathName() });
        return waitFor (spawn (args, file ("log.txt")));
    };
    const auto empty = render ("empty.mid", "empty.wav");
    const auto storm = render ("storm.mid", "storm.wav");
    ASSERT_EQ (empty.code, 0);
    ASSERT_EQ (storm.code, 0) << file ("log.txt").loadFileAsString();
    // Events added one by one in front of those already there took minutes here; fed in one pass
    // they cost a few times the start-up.
    EXPECT_LT (storm.cpuSeconds, 10.0 * empty.cpuSeconds + 1.0) << "empty file: " << empty.cpuSeconds << " s";

    // All of them arrive, in order: the last one leaves the wheel up, which silences the output.
    const auto out = readWav (file ("storm.wav")).samples;
    EXPECT_NEAR (readWav (file ("empty.wav")).samples.getSample (0, 24000), 0.25f, 1.0e-4f);
    EXPECT_NEAR (out.getSample (0, 24000), 0.0f, 1.0e-4f);
}

TEST_F (RenderTool, MidiFilesTakeMemoryBoundedByTheirEvents)
{
    writeWav ("dc.wav", constant (48000, 0.25f));
    // One track of controller moves a tick apart, in running status: three bytes an event.
    const auto smf = [&] (const char* name, int events)
    {
        std::string track = std::string ("\x00\xB0\x01\x40", 4);
        track.reserve ((size_t) events * 3 + 8);
        for (int i = 1; i < events; ++i)
            track += std::string ("\x01\x01", 2) + (char) (i % 128);
        track += std::string ("\x00\xFF\x2F\x00", 4);
        writeBytes (name, "MThd" + be (6, 4) + be (0, 2) + be (1, 2) + be (480, 2) + "MTrk" + be (track.size(), 4) + track);
    };
    smf ("none.mid", 1);
    smf ("most.mid", 3900000);  // under the limit of events: read, the first second fed
    smf ("over.mid", 5500000);  // a file of 16 MB, all events: refused, having counted them
#if TESSARAN_RENDER_ASAN
    // AddressSanitizer keeps freed memory in a quarantine (256 MB by default), which would count as
    // held; without it the renderer's peak is what it really holds, plus a shadow byte for every
    // eight of its heap.
    const char* const given = std::getenv ("ASAN_OPTIONS");
    const std::optional<std::string> asanOptions = given != nullptr ? std::optional<std::string> (given) : std::nullopt;
    ::setenv ("ASAN_OPTIONS", (asanOptions.value_or ("") + ":quarantine_size_mb=0").c_str(), 1);
    const auto restoreAsanOptions = [&]
    {
        if (asanOptions)
            ::setenv ("ASAN_OPTIONS", asanOptions->c_str(), 1);
        else
            ::unsetenv ("ASAN_OPTIONS");
    };
    constexpr long allowanceKiB = 200 * 1024 * 9 / 8;
#else
    const auto restoreAsanOptions = [] {};
    constexpr long allowanceKiB = 200 * 1024;
#endif
    const auto render = [&] (const char* midi)
    {
        const auto ending = waitFor (spawn ({ "--set", "mod1Source=9", "--midi", file (midi).getFullPathName(), file ("dc.wav").getFullPathName(),
                                              file ("out.wav").getFullPathName(), "--quiet" },
                                            file ("log.txt")));
        return std::pair { ending, file ("log.txt").loadFileAsString() };
    };
    const auto [none, noneLog] = render ("none.mid");
    const auto [most, mostLog] = render ("most.mid");
    const auto [over, overLog] = render ("over.mid");
    restoreAsanOptions();
    ASSERT_EQ (none.code, 0) << noneLog;
    EXPECT_EQ (most.code, 0) << mostLog;
    EXPECT_EQ (over.code, 4) << overLog;
    EXPECT_TRUE (overLog.contains ("it holds 5500000 events, more than the 4000000 this program takes")) << overLog;
    // Some sixteen bytes an event and the file itself; the framework's own reading took a gigabyte.
    for (const auto& [what, ending] : { std::pair { "most", most }, std::pair { "over", over } })
        EXPECT_LT (ending.peakKiB, none.peakKiB + allowanceKiB) << what << ": " << ending.peakKiB << " KiB, an empty file " << none.peakKiB;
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
    // A pipe no one writes to, and a link to it: waited on, they would stall the render for ever.
    ASSERT_EQ (::mkfifo (file ("pipe").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (::symlink (file ("pipe").getFullPathName().toRawUTF8(), file ("link").getFullPathName().toRawUTF8()), 0);
    const auto in = file ("in.wav").getFullPathName();
    const auto out = file ("out.wav").getFullPathName();

    const struct
    {
        juce::StringArray args;
        int code;
        juce::String says;
    } cases[] = {
        { { file ("missing.wav").getFullPathName(), out }, 3, "no such file" },
        { { file ("text.wav").getFullPathName(), out }, 3, "not a WAV, AIFF or FLAC file" },
        { { dir.getFullPathName(), out }, 3, "it is a folder" },
        { { in, out, "--set", "ringFreq=220" }, 2, "did you mean ringFrequency" },
        { { in, out, "--set", "ringFrequency=30000" }, 2, "0.1 .. 20000 Hz" },
        { { in, out, "--set", "limiterMode=2.5" }, 2, "0 .. 5" },
        { { in, out, "--set", "ringMix" }, 2, "ID=VALUE" },
        { { in, out, "--preset", file ("damaged.tspreset").getFullPathName() }, 4, "damaged or not a Tessaran preset" },
        { { in, out, "--preset", file ("gone.tspreset").getFullPathName() }, 4, "no such file" },
        { { in, out, "--state", file ("damaged.state").getFullPathName() }, 4, "damaged or not a Tessaran state" },
        { { in, out, "--midi", file ("song.mid").getFullPathName() }, 4, "not a Standard MIDI File" },
        { { in, out, "--preset", dir.getFullPathName() }, 4, "cannot use preset " + dir.getFullPathName() + ": it is a folder" },
        { { in, out, "--state", dir.getFullPathName() }, 4, "cannot use state " + dir.getFullPathName() + ": it is a folder" },
        { { in, out, "--midi", dir.getFullPathName() }, 4, "cannot use MIDI file " + dir.getFullPathName() + ": it is a folder" },
        { { in, file ("nowhere/out.wav").getFullPathName() }, 5, "does not exist" },
        { { in, file ("text.wav/out.wav").getFullPathName() }, 5, file ("text.wav").getFullPathName() + " is not a folder" },
        { { in, out, "--preset", file ("pipe").getFullPathName() }, 4, "cannot use preset " + file ("pipe").getFullPathName() + ": not a regular file" },
        { { in, out, "--state", file ("link").getFullPathName() }, 4, "cannot use state " + file ("link").getFullPathName() + ": not a regular file" },
        { { in, out, "--midi", "/dev/zero" }, 4, "cannot use MIDI file /dev/zero: not a regular file" },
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
    EXPECT_TRUE (onlyTheseFilesExist ({ "in.wav", "text.wav", "damaged.tspreset", "damaged.state", "song.mid", "pipe", "link" }));

    // A failed render leaves an existing file of that name as it was.
    file ("out.wav").replaceWithText ("keep me");
    EXPECT_EQ (run ({ in, out, "--preset", file ("damaged.tspreset").getFullPathName() }).code, 4);
    EXPECT_EQ (file ("out.wav").loadFileAsString(), "keep me");
}

TEST_F (RenderTool, FixtureTellsDeathBySignalFromAnExitCode)
{
    // A crash must never pass for an exit code a test expects, 0 least of all.
    EXPECT_EQ (runShell ("kill -SEGV $$", {}).code, -SIGSEGV);
    EXPECT_EQ (runShell ("kill -INT $$", {}).code, -SIGINT);
    EXPECT_EQ (runShell ("exit 3", {}).code, 3);
    EXPECT_EQ (runShell ("exit 0", {}).code, 0);
    EXPECT_FALSE (onlyTheseFilesExist ({ "not there" }));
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
