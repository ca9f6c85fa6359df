/*
 * Builds a repeatable input and passes it through a processor in blocks, with the MIDI and host
 * position a player would cause. The render loop owns the clock: its absolute sample position goes
 * both to gestures and to the transport, so notes, beats and tempo-synced modulation share one
 * timeline. Output is written back earlier by the reported latency, so it lines up with the input.
 */
#include "AuditionMaterial.h"

#include "processor/PluginProcessor.h"

namespace tessaran::factory
{
namespace
{
struct PlayingTransport : juce::AudioPlayHead
{
    juce::int64 position = 0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (true);
        info.setTimeInSamples (position);
        // Seconds times beats per second: sample 48000 is 1 s, which at 120 BPM is quarter note 2.
        info.setPpqPosition ((double) position / sampleRate * bpm / 60.0);
        return info;
    }
};
}

juce::AudioBuffer<float> testSignal (double seconds)
{
    const int n = (int) (seconds * sampleRate);
    juce::AudioBuffer<float> signal (2, n);
    const double notes[] = { 110.0, 164.81, 277.18, 440.0 };
    const double beat = 60.0 / bpm;
    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const double t = i / sampleRate;
        // Jumps to 1.0 on each beat, then decays towards a floor of 0.3, so the chord never falls
        // silent.
        const double envelope = 0.3 + 0.7 * std::exp (-std::fmod (t, beat) / 0.12);
        double x = 0.0;
        for (size_t v = 0; v < 4; ++v)
            for (int k = 1; k <= 16 && k * notes[v] < 16000.0; ++k)
                x += std::sin (juce::MathConstants<double>::twoPi * k * notes[v] * t) / k * (v == 3 ? 0.5 : 1.0);
        signal.setSample (0, i, (float) (x * envelope));
        peak = std::max (peak, std::abs ((float) (x * envelope)));
    }
    signal.applyGain (0, 0, n, 0.5f / peak);
    signal.copyFrom (1, 0, signal, 0, 0, n);
    return signal;
}

juce::MidiBuffer gestures (int start, int count, double seconds)
{
    juce::MidiBuffer midi;
    const int beat = (int) (sampleRate * 60.0 / bpm);
    const int controlStep = (int) (sampleRate * 0.05);
    const double total = seconds * sampleRate;
    const int velocities[] = { 40, 90, 127, 70 };
    for (int i = start; i < start + count; ++i)
    {
        // Tested on the absolute position, so block borders cannot shift or repeat a note: on at
        // 0, 24000, 48000, off 12000 samples later.
        if (i % beat == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) velocities[(i / beat) % 4]), i - start);
        if (i % beat == beat / 2)
            midi.addEvent (juce::MidiMessage::noteOff (1, 60), i - start);
        if (i % controlStep == 0)
        {
            // The render runs past the input by the latency, where i / total exceeds 1 and would
            // give controller values above 127.
            const double x = juce::jlimit (0.0, 1.0, i / total);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, (int) (127 * x)), i - start);
            midi.addEvent (juce::MidiMessage::channelPressureChange (1, (int) (127 * (1.0 - std::abs (2 * x - 1)))), i - start);
        }
    }
    return midi;
}

juce::AudioBuffer<float> render (const void* state, int size, const juce::AudioBuffer<float>& input, Playing playing)
{
    constexpr int blockSize = 512;
    const bool played = playing == Playing::withGestures;
    TessaranAudioProcessor processor;
    PlayingTransport transport;
    if (played)
        processor.setPlayHead (&transport);
    processor.prepareToPlay (sampleRate, blockSize);
    processor.setStateInformation (state, size);

    const int latency = processor.getLatencySamples();
    const int n = input.getNumSamples();
    const double seconds = n / sampleRate;
    juce::AudioBuffer<float> out (2, n);
    juce::AudioBuffer<float> block (2, blockSize);
    // Extra samples push out the delayed end. With n = 48000 and latency 72, the last block starts
    // at 47616 and holds 456 samples: 384 of input, 72 of silence.
    for (int pos = 0; pos < n + latency; pos += blockSize)
    {
        const int count = std::min (blockSize, n + latency - pos);
        block.setSize (2, count, false, false, true);
        block.clear();
        for (int ch = 0; ch < 2; ++ch)
            if (pos < n)
                block.copyFrom (ch, 0, input, ch, pos, std::min (count, n - pos));
        auto midi = played ? gestures (pos, count, seconds) : juce::MidiBuffer();
        transport.position = pos;
        processor.processBlock (block, midi);
        for (int i = 0; i < count; ++i)
            if (const int at = pos + i - latency; at >= 0 && at < n)
                for (int ch = 0; ch < 2; ++ch)
                    out.setSample (ch, at, block.getSample (ch, i));
    }
    // The transport is declared after the processor and so destroyed before it; detaching avoids a
    // dangling pointer.
    processor.setPlayHead (nullptr);
    return out;
}
}
