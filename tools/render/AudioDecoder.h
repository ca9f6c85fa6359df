#pragma once

#include "InputFile.h"

#include <memory>

namespace tessaran::render
{
// What a file's header says about its audio.
struct StreamFacts
{
    double sampleRate = 0.0;
    int channels = 0;
    // The frames the header promises; nothing when it marks the length as unknown (a stream).
    std::optional<int64_t> declaredFrames;
};

// Audio data decoded front to back, as much as the file really holds.
class AudioDecoder
{
public:
    virtual ~AudioDecoder() = default;
    // Up to n frames into dest[0 .. channels), from index 0; fewer when less is at hand, 0 only at the end.
    virtual int decode (float* const* dest, int n) = 0;
    // After the end: what was damaged on the way, if anything.
    virtual juce::String damage() const { return {}; }

    StreamFacts facts;
};

// Sample encodings of uncompressed WAV and AIFF data.
enum class SampleCoding { unsignedInt, signedLittle, signedBig, floatLittle, floatBig };

struct PcmLayout
{
    SampleCoding coding = SampleCoding::signedLittle;
    int bytesPerSample = 2;
    int channels = 1;
};

// Interleaved PCM read from the file's current position: at most byteLimit bytes, when given, and
// never past the real end of the file.
std::unique_ptr<AudioDecoder> makePcmDecoder (InputFile&, PcmLayout, std::optional<uint64_t> byteLimit);

// Each reads the header from the start of the file and leaves it at the audio data. They throw
// Failure (inputProblem) for a damaged header, no audio data or an encoding this program cannot read.
std::unique_ptr<AudioDecoder> openWav (InputFile&);
std::unique_ptr<AudioDecoder> openAiff (InputFile&);
std::unique_ptr<AudioDecoder> openFlac (InputFile&);

// The checks every format shares: one or two channels, a sample rate this processor runs at.
void checkChannelsAndRate (const InputFile&, long long channels, double sampleRate);
}
