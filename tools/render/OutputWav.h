#pragma once

#include "RenderFailure.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace tessaran::render
{
// A WAV file written under a temporary name beside its own and moved onto that name only when every
// byte, the header's last update included, has reached the disk. Until then an existing file of that
// name stays as it was, and a failure or an interruption removes the temporary file.
class OutputWav
{
public:
    // Throws Failure (outputProblem) when the file cannot be created.
    OutputWav (const juce::File& file, double sampleRate, int channels, bool floatSamples);
    ~OutputWav();
    OutputWav (const OutputWav&) = delete;
    OutputWav& operator= (const OutputWav&) = delete;

    // Throws Failure (outputProblem) at the first write that fails.
    void write (const juce::AudioBuffer<float>& buffer, int start, int n);
    // Finishes the file and gives it its name; throws Failure (outputProblem) on failure.
    void commit();

private:
    struct Destination
    {
        int fd = -1;
        int error = 0; // the first write error, kept for the message
    };
    class CheckedStream;

    juce::File target;
    Destination destination;
    std::unique_ptr<juce::AudioFormatWriter> writer;

    [[noreturn]] void fail (const juce::String& why);
    void discard();
};

// SIGINT, SIGTERM and SIGHUP remove the temporary output and end the program with 128 + the signal's
// number; a signal the program was started with ignored stays ignored. A write past a file-size limit
// fails with an error instead of ending the program.
void installSignalHandlers();
}
