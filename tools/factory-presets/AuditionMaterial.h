#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// What the factory presets are heard and measured with: a test signal, a player's MIDI gestures
// and a render through the processor with a playing transport.
namespace tessaran::factory
{
inline constexpr double sampleRate = 48000.0;
inline constexpr double bpm = 120.0;

// A plucked A major chord of band-limited saws, one pluck per beat, the same on both channels,
// peaking at -6 dBFS.
juce::AudioBuffer<float> testSignal (double seconds);

// What a player does meanwhile, for samples [start, start + count) of a render `seconds` long:
// a note per beat with changing velocity, the mod wheel rising across the render, aftertouch
// pressing in and letting go.
juce::MidiBuffer gestures (int start, int count, double seconds);

// How the input is played: with a player's gestures and a transport playing at 120 BPM from the
// start, or plainly (no MIDI, no transport at all), as a user with no keyboard hears it.
enum class Playing { withGestures, plainly };

// The input through a fresh processor loaded with the state block, 512-sample blocks; the
// limiter's look-ahead is removed.
juce::AudioBuffer<float> render (const void* state, int size, const juce::AudioBuffer<float>& input,
                                 Playing playing = Playing::withGestures);
}
