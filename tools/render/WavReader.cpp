/*
 * Walks the chunks of a WAV or RF64 file until it can hand the sample data to a PCM decoder. The
 * fmt chunk yields the layout and rate, ds64 yields the 64-bit data size, and the data chunk ends
 * the walk as soon as a layout is known. Data that comes before its fmt chunk is passed over and
 * returned to after the last chunk. The decoder reads on from the input's current position, so
 * nothing may move it in between.
 */
#include "ChunkReading.h"

#include <cstring>

namespace tessaran::render
{
namespace
{
using namespace chunks;

// In RF64 this value sends the reader to ds64 for the real size; in a plain WAV it means the
// length was never filled in.
constexpr uint32_t unknownSize = 0xFFFFFFFF;

// Serves only the refusal message. An unlisted tag such as 0x0092 is shown as "format 0x0092".
juce::String formatName (unsigned tag)
{
    switch (tag)
    {
        case 0x0002: return "Microsoft ADPCM";
        case 0x0006: return "A-law";
        case 0x0007: return "mu-law";
        case 0x0011: return "IMA ADPCM";
        case 0x0031: return "GSM 6.10";
        case 0x0050: return "MPEG";
        case 0x0055: return "MP3";
        case 0x0161: case 0x0162: case 0x0163: return "Windows Media Audio";
        case 0x00FF: case 0x1610: return "AAC";
        default: return "format 0x" + juce::String::toHexString ((int) tag).paddedLeft ('0', 4);
    }
}

PcmLayout readFormat (InputFile& in, const uint8_t* f, uint32_t size)
{
    unsigned tag = little16 (f);
    const unsigned channels = little16 (f + 2);
    const auto rate = (double) little32 (f + 4);
    const unsigned blockAlign = little16 (f + 12);
    const unsigned bits = little16 (f + 14);

    if (tag == 0xFFFE)
    {
        // The extensible form names the real encoding in the first two bytes of a GUID.
        static const uint8_t guidTail[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 };
        // The size is tested first because the GUID ends at byte 40; in a shorter chunk those
        // bytes would not come from the file.
        if (size < 40)
            in.fail ("damaged header: an extensible fmt chunk of " + juce::String (size) + " bytes (40 are needed)");
        if (std::memcmp (f + 26, guidTail, sizeof (guidTail)) != 0)
            in.fail ("WAV data in a sub-format this program cannot read (PCM and float only)");
        tag = little16 (f + 24);
    }

    // Must come before the frame size test, which divides by channels.
    checkChannelsAndRate (in, channels, rate);
    if (blockAlign == 0 || blockAlign % channels != 0)
        in.fail ("damaged header: " + juce::String (blockAlign) + "-byte frames for " + juce::String (channels) + " channels");
    // Bytes per sample as stored, which may exceed the bits in use: 8-byte stereo frames give
    // 4-byte containers, even for 24-bit samples. Only this width reaches the decoder; bits is
    // merely checked against it.
    const int container = (int) (blockAlign / channels);

    PcmLayout layout;
    layout.channels = (int) channels;
    layout.bytesPerSample = container;
    if (tag == 1)
    {
        if (container > 4 || bits == 0 || bits > (unsigned) container * 8)
            in.fail (juce::String (bits) + "-bit integer samples in " + juce::String (container)
                     + "-byte containers are not supported (8 to 32 bits are)");
        // WAV stores one-byte samples unsigned and wider ones signed.
        layout.coding = container == 1 ? SampleCoding::unsignedInt : SampleCoding::signedLittle;
    }
    else if (tag == 3)
    {
        if (container != 4 && container != 8)
            in.fail (juce::String (container * 8) + "-bit float samples are not supported (32 and 64 bits are)");
        layout.coding = SampleCoding::floatLittle;
    }
    else
        in.fail (formatName (tag) + " WAV data is not supported (PCM and float only)");
    return layout;
}
}

std::unique_ptr<AudioDecoder> openWav (InputFile& in)
{
    uint8_t riff[12];
    if (in.read (riff, 12) < 12)
        in.fail ("damaged header: the file ends inside it");
    const bool rf64 = std::memcmp (riff, "RF64", 4) == 0;
    const auto riffSize = little32 (riff + 4);

    std::optional<PcmLayout> layout;
    double rate = 0.0;
    std::optional<uint64_t> rf64DataSize;
    EarlyData early ("data", "fmt");

    const auto decoderFor = [&] (std::optional<uint64_t> bytes)
    {
        auto decoder = makePcmDecoder (in, *layout, bytes);
        decoder->facts.sampleRate = rate;
        decoder->facts.channels = layout->channels;
        // Division drops an incomplete last frame: 1002 bytes of 4-byte frames declare 250.
        // Without a byte count, declaredFrames is left untouched.
        if (bytes)
            decoder->facts.declaredFrames = (int64_t) (*bytes / (uint64_t) (layout->bytesPerSample * layout->channels));
        return decoder;
    };

    while (const auto c = nextChunk (in, false))
    {
        if (c->is ("fmt "))
        {
            // Zeroed so that fields beyond the end of a short fmt chunk read as 0.
            uint8_t format[40] = {};
            readLeading (in, *c, format, sizeof (format), 16);
            layout = readFormat (in, format, c->size);
            rate = (double) little32 (format + 4);
        }
        else if (c->is ("ds64") && rf64)
        {
            uint8_t sizes[16];
            readLeading (in, *c, sizes, sizeof (sizes), sizeof (sizes));
            // The data size is the second 64-bit field of ds64, after the RIFF size.
            rf64DataSize = little64 (sizes + 8);
        }
        else if (c->is ("data"))
        {
            // A writer that cannot seek back (one writing to a pipe) leaves the lengths at their
            // placeholders: the data then runs to the end of the file.
            std::optional<uint64_t> bytes = c->size;
            // If no ds64 chunk came first, this leaves bytes empty and the data runs to the end of
            // the file. A size of 0 counts as a placeholder only when the RIFF size is one as
            // well; with a RIFF size of 36 the file really holds no samples.
            if (rf64 && c->size == unknownSize)
                bytes = rf64DataSize;
            else if (c->size == unknownSize || (c->size == 0 && (riffSize == 0 || riffSize == unknownSize)))
                bytes.reset();

            if (layout)
                return decoderFor (bytes);
            early.passOver (in, bytes);
        }
        else
            skipBody (in, c->padded(), c->id, c->start);
    }

    // Reached when the chunks run out before any data chunk followed a fmt chunk. returnTo is told
    // whether a layout exists, and it runs before decoderFor dereferences that layout.
    return decoderFor (early.returnTo (in, layout.has_value()));
}
}
