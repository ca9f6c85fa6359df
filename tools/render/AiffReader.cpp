#include "ChunkReading.h"

#include <cmath>
#include <cstring>

namespace tessaran::render
{
namespace
{
using namespace chunks;

constexpr uint32_t unknownSize = 0xFFFFFFFF;

// The 80-bit extended float AIFF gives its sample rate in; 0 for anything not a finite number.
double extendedToDouble (const uint8_t* b)
{
    const int exponent = ((b[0] & 0x7F) << 8) | b[1];
    uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i)
        mantissa = (mantissa << 8) | b[2 + i];
    if (exponent == 0x7FFF || mantissa == 0)
        return 0.0;
    const double value = std::ldexp ((double) mantissa, exponent - 16383 - 63);
    return (b[0] & 0x80) != 0 ? -value : value;
}

struct Common
{
    PcmLayout layout;
    double rate = 0.0;
    uint32_t frames = 0;
};

Common readCommon (InputFile& in, const uint8_t* c, uint32_t size, bool compressed)
{
    Common common;
    const unsigned channels = big16 (c);
    common.frames = big32 (c + 2);
    const unsigned bits = big16 (c + 6);
    common.rate = extendedToDouble (c + 8);
    checkChannelsAndRate (in, channels, common.rate);

    char type[5] = "NONE";
    if (compressed)
    {
        if (size < 22)
            in.fail ("damaged header: an AIFF-C COMM chunk of " + juce::String (size) + " bytes (22 are needed)");
        std::memcpy (type, c + 18, 4);
    }
    const juce::String coding (type);

    auto& layout = common.layout;
    layout.channels = (int) channels;
    layout.bytesPerSample = (int) (bits + 7) / 8;
    if (coding == "NONE" || coding == "twos" || coding == "sowt" || coding == "in24" || coding == "in32" || coding == "raw ")
    {
        if (bits == 0 || bits > 32)
            in.fail (juce::String (bits) + "-bit integer samples are not supported (8 to 32 bits are)");
        layout.coding = coding == "sowt" ? SampleCoding::signedLittle
                      : coding == "raw " ? SampleCoding::unsignedInt
                                         : SampleCoding::signedBig;
        if (coding == "in24")
            layout.bytesPerSample = 3;
        else if (coding == "in32")
            layout.bytesPerSample = 4;
        else if (coding == "raw ")
            layout.bytesPerSample = 1;
    }
    else if (coding.equalsIgnoreCase ("fl32") || coding.equalsIgnoreCase ("fl64"))
    {
        layout.coding = SampleCoding::floatBig;
        layout.bytesPerSample = coding.endsWith ("32") ? 4 : 8;
    }
    else
        in.fail ("AIFF-C compression " + name (reinterpret_cast<const uint8_t*> (type))
                 + " is not supported (uncompressed, 'sowt' and float data only)");
    return common;
}
}

std::unique_ptr<AudioDecoder> openAiff (InputFile& in)
{
    uint8_t form[12];
    if (in.read (form, 12) < 12)
        in.fail ("damaged header: the file ends inside it");
    const bool compressed = std::memcmp (form + 8, "AIFC", 4) == 0;

    std::optional<Common> common;
    EarlyData early;

    // The sound data chunk's own length bounds the data, the frame count in COMM too; placeholder
    // lengths left by a writer that could not seek back mean the data runs to the end of the file.
    const auto decoderFor = [&] (std::optional<uint64_t> bytes)
    {
        const auto frameBytes = (uint64_t) (common->layout.bytesPerSample * common->layout.channels);
        std::optional<int64_t> declared;
        if (common->frames != unknownSize && (common->frames != 0 || bytes))
            declared = (int64_t) common->frames;
        if (declared)
            bytes = std::min (bytes.value_or (UINT64_MAX), (uint64_t) *declared * frameBytes);
        else if (bytes)
            declared = (int64_t) (*bytes / frameBytes);
        auto decoder = makePcmDecoder (in, common->layout, bytes);
        decoder->facts.sampleRate = common->rate;
        decoder->facts.channels = common->layout.channels;
        decoder->facts.declaredFrames = declared;
        return decoder;
    };

    for (;;)
    {
        const auto chunkStart = in.position();
        uint8_t header[8];
        if (in.read (header, 8) < 8)
            break;
        const auto size = big32 (header + 4);
        const uint64_t padded = (uint64_t) size + (size & 1);

        if (std::memcmp (header, "COMM", 4) == 0)
        {
            if (size < 18)
                in.fail ("damaged header: a COMM chunk of " + juce::String (size) + " bytes (18 are needed)");
            uint8_t c[22] = {};
            const auto used = std::min<uint32_t> (size, sizeof (c));
            readBody (in, c, used, header);
            common = readCommon (in, c, size, compressed);
            skipBody (in, padded - used, header, chunkStart);
        }
        else if (std::memcmp (header, "SSND", 4) == 0)
        {
            uint8_t offsets[8];
            readBody (in, offsets, sizeof (offsets), header);
            const auto offset = big32 (offsets);
            std::optional<uint64_t> bytes;
            if (size != unknownSize && size != 0)
            {
                if ((uint64_t) size < 8 + (uint64_t) offset)
                    in.fail ("damaged header: an SSND chunk of " + juce::String (size) + " bytes with its data at offset "
                             + juce::String (offset));
                bytes = (uint64_t) size - 8 - offset;
            }
            skipBody (in, offset, header, chunkStart);
            if (common)
                return decoderFor (bytes);
            passOver (in, early, bytes, "SSND", "COMM");
        }
        else
            skipBody (in, padded, header, chunkStart);
    }

    if (! common)
        in.fail (early.seen ? "damaged header: no COMM chunk says how to read its data" : "no audio data (no COMM or SSND chunk)");
    if (! early.seen)
        in.fail ("no audio data (the file has no SSND chunk)");
    in.seek (early.position);
    return decoderFor (early.bytes);
}
}
