// processBlock cost at 48 kHz: nanoseconds per sample frame and the real-time factor
// (seconds of audio processed per second of CPU).
#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <map>

#include "processor/OutputLimiter.h"
#include "processor/PluginProcessor.h"

namespace
{
using P = TessaranAudioProcessor;

struct PlayingHead : juce::AudioPlayHead
{
    double ppq = 0.0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (120.0);
        info.setPpqPosition (ppq);
        return info;
    }
};

void set (P& p, const juce::String& id, float plain)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}

void heavyStages (P& p)
{
    set (p, "ringWave", 10.0f);
    set (p, "amWave", 10.0f);
    set (p, "ringShape", 100.0f);
    set (p, "amShape", 100.0f);
    set (p, "ringDrive", 12.0f);
    set (p, "amDrive", 12.0f);
    set (p, "ringSpread", 100.0f);
    set (p, "amSpread", 100.0f);
    set (p, "ringFeedback", 95.0f);
    set (p, "limiterMode", 1.0f);
}

// The same patch as the host program's peer comparison: LFOs 1 and 3 free-running (Sine at 2 Hz,
// Smooth Random at 5 Hz), LFOs 2 and 4 locked to the playing transport (Saw Up, S&H), the four
// Wanders, and 24 routes from the LFOs and Wanders to every destination, deep (+60 % and -40 %
// in turn).
void heavyModulation (P& p)
{
    constexpr struct { bool sync; float wave, rate; } lfos[] = { { false, 0.0f, 2.0f }, { true, 2.0f, 0.5f },
                                                                 { false, 6.0f, 5.0f }, { true, 5.0f, 0.5f } };
    for (int i = 0; i < 4; ++i)
    {
        set (p, P::lfoID (i, "Sync"), lfos[i].sync ? 1.0f : 0.0f);
        set (p, P::lfoID (i, "Wave"), lfos[i].wave);
        set (p, P::lfoID (i, "Rate"), lfos[i].rate);
    }
    for (int i = 0; i < 24; ++i)
    {
        set (p, P::modID (i, "Enabled"), 1.0f);
        set (p, P::modID (i, "Source"), (float) (1 + i % 8));
        set (p, P::modID (i, "Destination"), (float) (1 + i % 22));
        set (p, P::modID (i, "Depth"), i % 2 == 0 ? 60.0f : -40.0f);
    }
}

enum Setup { defaults, heavy, heavyModulated };

struct Rig
{
    P processor;
    PlayingHead head;
    juce::AudioBuffer<float> noise, buffer;
    juce::MidiBuffer midi;
    int readPos = 0, block = 0;
    double rate = 48000.0;

    Rig (Setup setup, int channels, double sampleRate, int blockSize, bool clean = false) : block (blockSize), rate (sampleRate)
    {
        if (clean)
            processor.setQuality (P::Quality::clean);
        if (channels == 1)
        {
            P::BusesLayout mono;
            mono.inputBuses.add (juce::AudioChannelSet::mono());
            mono.outputBuses.add (juce::AudioChannelSet::mono());
            processor.setBusesLayout (mono);
        }
        if (setup != defaults)
            heavyStages (processor);
        if (setup == heavyModulated)
        {
            heavyModulation (processor);
            processor.setPlayHead (&head);
        }
        processor.prepareToPlay (rate, block);

        // A second of noise, fed block by block (the copy stands in for the host filling its buffer).
        noise.setSize (channels, (int) rate);
        juce::Random rng (1);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < noise.getNumSamples(); ++i)
                noise.setSample (ch, i, rng.nextFloat() - 0.5f);
        buffer.setSize (channels, block);
    }

    ~Rig() { processor.setPlayHead (nullptr); }

    void next()
    {
        if (readPos + block > noise.getNumSamples())
            readPos = 0;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.copyFrom (ch, 0, noise, ch, readPos, block);
        readPos += block;
        processor.processBlock (buffer, midi);
        head.ppq += 2.0 * block / rate;
    }
};

// CPU time per frame, from the number of frames processed.
benchmark::Counter nanosecondsPerFrame (double frames)
{
    return benchmark::Counter (frames * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void runProcessBlock (benchmark::State& state, Setup setup, int channels, double rate, bool clean = false)
{
    juce::ScopedJuceInitialiser_GUI init;
    Rig rig (setup, channels, rate, (int) state.range (0), clean);

    for (auto _ : state)
    {
        rig.next();
        benchmark::DoNotOptimize (rig.buffer.getReadPointer (0));
    }

    const double frames = (double) state.iterations() * rig.block;
    state.counters["ns_per_frame"] = nanosecondsPerFrame (frames);
    state.counters["realtime_x"] = benchmark::Counter (frames / rate, benchmark::Counter::kIsRate);
}

// The limiter alone while it limits all the time (noise peaking at twice the ceiling): the
// limiter's share of the heavy cases, most of it the serial gain computer.
void runLimiter (benchmark::State& state)
{
    const int block = (int) state.range (0);
    tessaran::OutputLimiter limiter;
    limiter.prepare (48000.0, 2);
    juce::AudioBuffer<float> noise (2, 48000), buffer (2, block);
    juce::Random rng (1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (ch, i, 4.0f * (rng.nextFloat() - 0.5f));
    int readPos = 0;
    for (auto _ : state)
    {
        if (readPos + block > noise.getNumSamples())
            readPos = 0;
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, noise, ch, readPos, block);
        readPos += block;
        limiter.process (buffer, 2, block, tessaran::OutputLimiter::transparent);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    const double frames = (double) state.iterations() * block;
    state.counters["ns_per_frame"] = nanosecondsPerFrame (frames);
}
}

// The console table, then what small blocks cost: CPU time per frame at 32-sample blocks over
// that at 256, for each case of the sweep.
class BlockSweepReporter : public benchmark::ConsoleReporter
{
public:
    BlockSweepReporter() : ConsoleReporter (OO_Tabular) {}

    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
        {
            const juce::String name (run.benchmark_name());
            const int block = name.fromLastOccurrenceOf ("/", false, false).getIntValue();
            if (run.run_type == Run::RT_Iteration && ! run.error_occurred && block > 0)
                nsPerFrame[name.upToLastOccurrenceOf ("/", false, false)][block] = run.GetAdjustedCPUTime() / block;
        }
    }

    void printSummary() const
    {
        for (const auto& [name, byBlock] : nsPerFrame)
            if (byBlock.count (32) != 0 && byBlock.count (256) != 0)
            {
                const double ratio = byBlock.at (32) / byBlock.at (256);
                const bool target = name.contains ("defaults_stereo");
                std::printf ("%s: CPU time per frame at 32-sample blocks over that at 256: %.2f%s\n", name.toRawUTF8(), ratio,
                             target ? (ratio <= 1.3 ? " (target at most 1.30: met)" : " (target at most 1.30: NOT MET)") : "");
            }
    }

private:
    std::map<juce::String, std::map<int, double>> nsPerFrame;
};

// Host block sizes from live use (32) to offline rendering (2048).
#define TESSARAN_BLOCK_SWEEP ->Arg (32)->Arg (64)->Arg (128)->Arg (256)->Arg (512)->Arg (2048)
BENCHMARK_CAPTURE (runProcessBlock, defaults_stereo_48k, defaults, 2, 48000.0) TESSARAN_BLOCK_SWEEP;
BENCHMARK_CAPTURE (runProcessBlock, heavy_stereo_48k, heavy, 2, 48000.0)->Arg (256)->Arg (512);
BENCHMARK_CAPTURE (runProcessBlock, heavy_modulation_stereo_48k, heavyModulated, 2, 48000.0) TESSARAN_BLOCK_SWEEP;
BENCHMARK_CAPTURE (runProcessBlock, defaults_mono_48k, defaults, 1, 48000.0)->Arg (512);
BENCHMARK_CAPTURE (runProcessBlock, defaults_stereo_96k, defaults, 2, 96000.0)->Arg (512);
// The Clean quality: the same cases with the stages and the clippers oversampled.
BENCHMARK_CAPTURE (runProcessBlock, clean_defaults_stereo_48k, defaults, 2, 48000.0, true)->Arg (32)->Arg (256)->Arg (2048);
BENCHMARK_CAPTURE (runProcessBlock, clean_heavy_stereo_48k, heavy, 2, 48000.0, true)->Arg (256);
BENCHMARK_CAPTURE (runProcessBlock, clean_heavy_modulation_stereo_48k, heavyModulated, 2, 48000.0, true)->Arg (32)->Arg (256)->Arg (2048);
BENCHMARK (runLimiter)->Arg (256);

// `tessaran_bench --fixed SETUP FRAMES [BLOCK [ID=VALUE ...]]` processes FRAMES stereo frames at
// 48 kHz in blocks of BLOCK samples (512 unless given) and nothing else, so an instruction counter
// sees exactly that work; each ID=VALUE then sets a parameter to a plain value (to see what one
// control costs, e.g. ringFeedback=0); quality=clean runs the Clean quality.
int main (int argc, char** argv)
{
    if (argc >= 4 && juce::String (argv[1]) == "--fixed")
    {
        juce::ScopedJuceInitialiser_GUI init;
        const juce::String name (argv[2]);
        const Setup setup = name == "heavy" ? heavy : name == "modulated" ? heavyModulated : defaults;
        const int block = argc >= 5 ? juce::jlimit (1, 48000, juce::String (argv[4]).getIntValue()) : 512;
        bool clean = false;
        for (int a = 5; a < argc; ++a)
            clean = clean || juce::String (argv[a]) == "quality=clean";
        Rig rig (setup, 2, 48000.0, block, clean);
        for (int a = 5; a < argc; ++a)
        {
            const juce::String setting (argv[a]);
            if (setting.startsWith ("quality="))
                continue;
            if (rig.processor.parameters.getParameter (setting.upToFirstOccurrenceOf ("=", false, false)) == nullptr)
            {
                std::fprintf (stderr, "unknown parameter in %s\n", argv[a]);
                return 1;
            }
            set (rig.processor, setting.upToFirstOccurrenceOf ("=", false, false),
                 setting.fromFirstOccurrenceOf ("=", false, false).getFloatValue());
        }
        for (int b = juce::String (argv[3]).getIntValue() / block; --b >= 0;)
            rig.next();
        return 0;
    }
    benchmark::Initialize (&argc, argv);
    BlockSweepReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
