/*
 * Recognises an input file by its first bytes, opens the matching decoder and hands out its frames
 * in order. openByContent reads up to 12 bytes, puts them back and passes the file to the WAV,
 * AIFF or FLAC opener, or fails with a message naming what it found. The InputAudio constructor
 * then decodes a first batch to prove there is audio, and read delivers that batch before asking
 * the decoder for more. Since nothing is rewound, this also works on a pipe. The text from warning
 * is meaningful after read has reached the end.
 */
#include "AudioInput.h"

#include "ChunkReading.h"

#include <cstring>

namespace tessaran::render
{
namespace
{
bool is (const uint8_t* bytes, const char* magic) { return std::memcmp (bytes, magic, std::strlen (magic)) == 0; }

// The container a file's first bytes name, for the ones this program cannot read.
juce::String otherFormat (const uint8_t* b)
{
    static const std::pair<const char*, const char*> known[] = {
        { "RIFX", "a big-endian (RIFX) WAV file" },
        { "OggS", "an Ogg file (Vorbis, Opus or FLAC in Ogg)" },
        { "caff", "a Core Audio (CAF) file" },
        { "MThd", "a MIDI file (give it with --midi)" },
        { "VC2!", "a Tessaran preset or state (give it with --preset or --state)" },
        { ".snd", "a Sun/NeXT (.au) file" },
        { "wvpk", "a WavPack file" },
    };
    for (const auto& [magic, description] : known)
        if (is (b, magic))
            return description;
    // WAVE, AIFF and AIFC types have been sent to their openers by now, so this names some other
    // type from bytes 8 to 11.
    if (is (b, "RIFF") || is (b, "FORM"))
        return "a " + juce::String (is (b, "RIFF") ? "RIFF" : "IFF") + " file of type " + chunks::name (b + 8) + ", not audio this program reads";
    // An MPEG audio frame starts with eleven set bits: FF FB matches because FB & E0 is E0.
    if (b[0] == 0xFF && (b[1] & 0xE0) == 0xE0)
        return "an MPEG audio (MP3 or AAC) file";
    return {};
}

std::unique_ptr<AudioDecoder> openByContent (InputFile& in)
{
    uint8_t start[12] = {};
    const auto got = in.read (start, sizeof (start));
    if (got == 0)
        in.fail ("the file is empty");

    // A FLAC stream may come after an ID3 tag, which the library skips by itself.
    if (got >= 10 && is (start, "ID3"))
    {
        // The tag stores its size in four bytes of 7 bits each, not counting its 10-byte header.
        // Size bytes 00 00 02 01 mean 2 * 128 + 1 = 257, so the tag takes 267 bytes.
        const uint64_t tagSize = 10 + ((uint64_t) (start[6] & 0x7F) << 21 | (uint64_t) (start[7] & 0x7F) << 14
                                       | (uint64_t) (start[8] & 0x7F) << 7 | (uint64_t) (start[9] & 0x7F));
        uint8_t after[4] = {};
        // A tag of 10 or 11 bytes ends inside the 12 already read, so the bytes after it go back.
        // A longer one has its remainder skipped instead.
        if (tagSize < got)
            in.putBack (start + tagSize, got - (size_t) tagSize);
        if ((tagSize < got || in.skip (tagSize - got)) && in.read (after, 4) == 4 && is (after, "fLaC"))
        {
            // Puts back the marker alone, so the FLAC opener starts there and not at the tag.
            in.putBack (after, 4);
            return openFlac (in);
        }
        in.fail ("an MP3 file (or another ID3-tagged file this program cannot read)");
    }

    // The openers parse from byte 0, so they need these bytes again.
    in.putBack (start, got);
    if (got < 12)
        in.fail (is (start, "RIFF") || is (start, "RF64") || is (start, "FORM") || is (start, "fLaC")
                     ? "damaged header: the file ends after " + juce::String ((int) got) + " bytes"
                     : juce::String ("not a WAV, AIFF or FLAC file this program can read"));
    if ((is (start, "RIFF") || is (start, "RF64")) && is (start + 8, "WAVE"))
        return openWav (in);
    if (is (start, "FORM") && (is (start + 8, "AIFF") || is (start + 8, "AIFC")))
        return openAiff (in);
    if (is (start, "fLaC"))
        return openFlac (in);
    const auto other = otherFormat (start);
    in.fail (other.isNotEmpty() ? other + "; only WAV, AIFF and FLAC are read"
                                : juce::String ("not a WAV, AIFF or FLAC file this program can read"));
}
}

// The decoder reads from file, so file must stay declared before it in the class.
InputAudio::InputAudio (const juce::File& f) : file (f), decoder (openByContent (file))
{
    // Some audio must be there: a file with none is refused now, before anything is written.
    constexpr int probe = 4096;
    first.setSize (numChannels(), probe);
    firstLength = decoder->decode (first.getArrayOfWritePointers(), probe);
    if (firstLength > 0)
        return;

    const auto declared = declaredLength();
    juce::String why = declared && *declared > 0 ? "no audio data: the header promises " + juce::String (*declared)
                                                       + " frames but the file ends before the first one"
                                                 : juce::String ("no audio data (the file holds no audio frames)");
    if (const auto damage = decoder->damage(); damage.isNotEmpty())
        why << "; " << damage;
    file.fail (why);
}

InputAudio::~InputAudio() = default;

int InputAudio::read (juce::AudioBuffer<float>& buffer, int n)
{
    int filled = 0;
    if (firstAt < firstLength)
    {
        filled = std::min (n, firstLength - firstAt);
        for (int ch = 0; ch < numChannels(); ++ch)
            buffer.copyFrom (ch, 0, first, ch, firstAt, filled);
        firstAt += filled;
    }
    float* at[2] = {};
    // The decoder may return fewer frames than asked before the end, and 0 alone means the end.
    // With blocks of 1000 and a first batch of 4096, the fifth call takes 96 frames from the batch
    // and 904 from here.
    while (filled < n)
    {
        for (int ch = 0; ch < numChannels(); ++ch)
            at[ch] = buffer.getWritePointer (ch, filled);
        const int got = decoder->decode (at, n - filled);
        if (got == 0)
            break;
        filled += got;
    }
    // Counts frames handed out, not those decoded ahead, so the comparison in warning holds once
    // everything has been read.
    done += filled;
    return filled;
}

juce::String InputAudio::warning() const
{
    juce::StringArray problems;
    // A file may hold more than promised without a warning; just a shortfall is reported, such as
    // 1000 declared and 800 read.
    if (const auto declared = declaredLength(); declared && *declared > done)
        problems.add ("the header promises " + juce::String (*declared) + " frames but the file holds " + juce::String (done)
                      + "; the " + juce::String (done) + " present were rendered");
    if (const auto damage = decoder->damage(); damage.isNotEmpty())
        problems.add (damage);
    return problems.isEmpty() ? juce::String() : file.file().getFullPathName() + ": " + problems.joinIntoString ("; ");
}
}
