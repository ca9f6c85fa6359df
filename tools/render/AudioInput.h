#pragma once

#include "AudioDecoder.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace tessaran::render
{
// The input audio, read front to back in blocks: WAV (integer and float, 64-bit included), AIFF and
// AIFF-C, and FLAC when the build has the library. The format is told by the file's content, whatever
// its name. Only frames the file really holds are read: a length in the header is a promise, not a fact.
class InputAudio
{
public:
    // Throws Failure (inputProblem) for a missing, unreadable or unsupported file, or one with no
    // audio frames at all.
    explicit InputAudio (const juce::File& file);
    ~InputAudio();

    double sampleRate() const noexcept { return decoder->facts.sampleRate; }
    int numChannels() const noexcept { return decoder->facts.channels; }
    // The frames the header promises, for showing progress; nothing for a stream of unknown length.
    std::optional<int64_t> declaredLength() const noexcept { return decoder->facts.declaredFrames; }

    // Fills buffer[0 .. n) with the next frames; returns how many, fewer than n only at the end.
    int read (juce::AudioBuffer<float>& buffer, int n);
    int64_t framesRead() const noexcept { return done; }
    // After the end: what to tell the user when the file held less than its header promised or
    // was damaged on the way; empty when all was well.
    juce::String warning() const;

private:
    InputFile file;
    std::unique_ptr<AudioDecoder> decoder;
    juce::AudioBuffer<float> first; // the frames read to prove there is audio at all
    int firstAt = 0, firstLength = 0;
    int64_t done = 0;
};
}
