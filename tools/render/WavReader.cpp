#include "ChunkReading.h"

#include <cstring>

namespace tessaran::render
{
namespace
{
using namespace chunks;

constexpr uint32_t unknownSize = 0xFFFFFFFF;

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
        if (size < 40)
            in.fail ("damaged header: an extensible fmt chunk of " + juce::String (size) + " bytes (40 are needed)");
        if (std::memcmp (f + 26, guidTail, sizeof (guidTail)) != 0)
            in.fail ("WAV data in a sub-format this program cannot read (PCM and float only)");
        tag = little16 (f + 24);
    }

    checkChannelsAndRate (in, channels, rate);
    if (blockAlign == 0 || blockAlign % channels != 0)
        in.fail ("damaged header: " + juce::String (blockAlign) + "-byte frames for " + juce::String (channels) + " channels");
    const int container = (int) (blockAlign / channels);

    PcmLayout layout;
    layout.channels = (int) channels;
    layout.bytesPerSample = container;
    if (tag == 1)
    {
        if (container > 4 || bits == 0 || bits > (unsigned) container * 8)
            in.fail (juce::String (bits) + "-bit integer samples in " + juce::String (container)
                     + "-byte containers are not supported (8 to 32 bits are)");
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
    EarlyData early;

    const auto decoderFor = [&] (std::optional<uint64_t> bytes)
    {
        auto decoder = makePcmDecoder (in, *layout, bytes);
        decoder->facts.sampleRate = rate;
        decoder->facts.channels = layout->channels;
        if (bytes)
            decoder->facts.declaredFrames = (int64_t) (*bytes / (uint64_t) (layout->bytesPerSample * layout->channels));
        return decoder;
    };

    for (;;)
    {
        const auto chunkStart = in.position();
        uint8_t header[8];
        if (in.read (header, 8) < 8)
            break;
        const auto size = little32 (header + 4);
        const uint64_t padded = (uint64_t) size + (size & 1);

        if (std::memcmp (header, "fmt ", 4) == 0)
        {
            if (size < 16)
                in.fail ("damaged header: a fmt chunk of " + juce::String (size) + " bytes (16 are needed)");
            uint8_t format[40] = {};
            const auto used = std::min<uint32_t> (size, sizeof (format));
            readBody (in, format, used, header);
            layout = readFormat (in, format, size);
            rate = (double) little32 (format + 4);
            skipBody (in, padded - used, header, chunkStart);
        }
        else if (std::memcmp (header, "ds64", 4) == 0 && rf64 && size >= 16)
        {
            uint8_t sizes[16];
            readBody (in, sizes, sizeof (sizes), header);
            rf64DataSize = little64 (sizes + 8);
            skipBody (in, padded - sizeof (sizes), header, chunkStart);
        }
        else if (std::memcmp (header, "data", 4) == 0)
        {
            // A writer that cannot seek back (one writing to a pipe) leaves the lengths at their
            // placeholders: the data then runs to the end of the file.
            std::optional<uint64_t> bytes = size;
            if (rf64 && size == unknownSize)
                bytes = rf64DataSize;
            else if (size == unknownSize || (size == 0 && (riffSize == 0 || riffSize == unknownSize)))
                bytes.reset();

            if (layout)
                return decoderFor (bytes);
            passOver (in, early, bytes, "data", "fmt");
        }
        else
            skipBody (in, padded, header, chunkStart);
    }

    if (! layout)
        in.fail (early.seen ? "damaged header: no fmt chunk says how to read its data" : "no audio data (no fmt or data chunk)");
    if (! early.seen)
        in.fail ("no audio data (the file has no data chunk)");
    in.seek (early.position);
    return decoderFor (early.bytes);
}
}
