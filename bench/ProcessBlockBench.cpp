// processBlock cost at 48 kHz: nanoseconds per sample frame and the real-time factor
// (seconds of audio processed per second of CPU).
#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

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

void heavyModulation (P& p)
{
    for (int i = 0; i < 4; ++i)
    {
        set (p, P::lfoID (i, "Sync"), (float) (i % 2));
        set (p, P::lfoID (i, "Wave"), (float) (i + 2));
    }
    for (int i = 0; i < 24; ++i)
    {
        set (p, P::modID (i, "Enabled"), 1.0f);
        set (p, P::modID (i, "Source"), (float) (1 + i % 8));
        set (p, P::modID (i, "Destination"), (float) (1 + (i * 5) % 22));
        set (p, P::modID (i, "Depth"), 20.0f + (float) i);
    }
}

enum Setup { defaults, heavy, heavyModulated };

void runProcessBlock (benchmark::State& state, Setup setup, int channels, double rate)
{
    juce::ScopedJuceInitialiser_GUI init;
    P p;
    if (channels == 1)
    {
        P::BusesLayout mono;
        mono.inputBuses.add (juce::AudioChannelSet::mono());
        mono.outputBuses.add (juce::AudioChannelSet::mono());
        p.setBusesLayout (mono);
    }
    if (setup != defaults)
        heavyStages (p);
    PlayingHead head;
    if (setup == heavyModulated)
    {
        heavyModulation (p);
        p.setPlayHead (&head);
    }

    const int block = (int) state.range (0);
    p.prepareToPlay (rate, block);
    // A second of noise, fed block by block (the copy stands in for the host filling its buffer).
    juce::AudioBuffer<float> noise (channels, (int) rate);
    juce::Random rng (1);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (ch, i, rng.nextFloat() - 0.5f);
    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;
    int readPos = 0;

    for (auto _ : state)
    {
        if (readPos + block > noise.getNumSamples())
            readPos = 0;
        for (int ch = 0; ch < channels; ++ch)
            buffer.copyFrom (ch, 0, noise, ch, readPos, block);
        readPos += block;
        p.processBlock (buffer, midi);
        head.ppq += 2.0 * block / rate;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const double frames = (double) state.iterations() * block;
    state.counters["ns_per_frame"] = benchmark::Counter (frames * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_x"] = benchmark::Counter (frames / rate, benchmark::Counter::kIsRate);
    p.setPlayHead (nullptr);
}
}

BENCHMARK_CAPTURE (runProcessBlock, defaults_stereo_48k, defaults, 2, 48000.0)->Arg (256)->Arg (512);
BENCHMARK_CAPTURE (runProcessBlock, heavy_stereo_48k, heavy, 2, 48000.0)->Arg (256)->Arg (512);
BENCHMARK_CAPTURE (runProcessBlock, heavy_modulation_stereo_48k, heavyModulated, 2, 48000.0)->Arg (256)->Arg (512);
BENCHMARK_CAPTURE (runProcessBlock, defaults_mono_48k, defaults, 1, 48000.0)->Arg (512);
BENCHMARK_CAPTURE (runProcessBlock, defaults_stereo_96k, defaults, 2, 96000.0)->Arg (512);

BENCHMARK_MAIN();
