#pragma once

#include "RenderFailure.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace tessaran::render
{
// The input audio, read block by block (WAV and AIFF through the framework's readers; FLAC
// decoded whole through the system library).
class InputAudio
{
public:
    // Throws Failure (inputProblem) for a missing, unreadable or unsupported file.
    explicit InputAudio (const juce::File& file);
    ~InputAudio();

    double sampleRate() const noexcept { return rate; }
    int numChannels() const noexcept { return channels; }
    juce::int64 lengthInSamples() const noexcept { return length; }

    // Fills the first n samples of the buffer from position start; zeros beyond the end.
    void read (juce::AudioBuffer<float>& buffer, juce::int64 start, int n);

private:
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::AudioBuffer<float> decoded; // FLAC only
    double rate = 0.0;
    int channels = 0;
    juce::int64 length = 0;
};

// A WAV file written under a temporary name and moved onto its own name only when complete.
class OutputWav
{
public:
    // Throws Failure (outputProblem) when the file cannot be created.
    OutputWav (const juce::File& file, double sampleRate, int channels, bool floatSamples);
    ~OutputWav();

    void write (const juce::AudioBuffer<float>& buffer, int start, int n);
    // Finishes the file and gives it its name; throws Failure (outputProblem) on failure.
    void commit();

private:
    juce::File target;
    juce::TemporaryFile temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    bool failed = false;
};

bool flacSupported();
}
