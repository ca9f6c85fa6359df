/*
 * Turns the header of an AIFF or AIFF-C file into a PCM decoder placed at the first sample. The
 * chunk loop in openAiff takes the format from COMM and finds the samples in SSND, in either
 * order. When COMM came first, the decoder is made as soon as SSND is met and later chunks stay
 * unread. When SSND came first, its data is passed over and returned to after the last chunk,
 * which needs a seekable input and a known length.
 */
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
    // The mantissa holds its leading one bit explicitly, so it is an integer scaled by 2^63, and
    // the exponent has a bias of 16383. For 40 0E AC 44 followed by zeros the exponent is 16398,
    // the shift is 15 - 63 = -48, and 0xAC44 comes out as 44100.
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

    // The fifth byte stays zero and ends the string after the copy below. Plain AIFF has no
    // compression type and keeps NONE, read as big-endian integers.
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
    // Rounds up to whole bytes: 12-bit samples take (12 + 7) / 8 = 2.
    layout.bytesPerSample = (int) (bits + 7) / 8;
    if (coding == "NONE" || coding == "twos" || coding == "sowt" || coding == "in24" || coding == "in32" || coding == "raw ")
    {
        // Zero bits would make a frame of zero bytes, and openAiff divides by the frame size.
        if (bits == 0 || bits > 32)
            in.fail (juce::String (bits) + "-bit integer samples are not supported (8 to 32 bits are)");
        layout.coding = coding == "sowt" ? SampleCoding::signedLittle
                      : coding == "raw " ? SampleCoding::unsignedInt
                                         : SampleCoding::signedBig;
        // These types fix the sample width themselves, whatever the bit count says.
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
    EarlyData early ("SSND", "COMM");

    // The sound data chunk's own length bounds the data, the frame count in COMM too; placeholder
    // lengths left by a writer that could not seek back mean the data runs to the end of the file.
    const auto decoderFor = [&] (std::optional<uint64_t> bytes)
    {
        const auto frameBytes = (uint64_t) (common->layout.bytesPerSample * common->layout.channels);
        std::optional<int64_t> declared;
        // A frame count of 0 is believed when SSND gives a length, and otherwise taken as a
        // placeholder.
        if (common->frames != unknownSize && (common->frames != 0 || bytes))
            declared = (int64_t) common->frames;
        // The smaller limit wins, but declared keeps the header's promise: 1000 frames of 6 bytes
        // with 4800 bytes of data limit reading to 800 frames and still declare 1000, so the
        // shortfall can be reported.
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

    while (const auto c = nextChunk (in, true))
    {
        if (c->is ("COMM"))
        {
            uint8_t fields[22] = {};
            readLeading (in, *c, fields, sizeof (fields), 18);
            common = readCommon (in, fields, c->size, compressed);
        }
        else if (c->is ("SSND"))
        {
            uint8_t offsets[8];
            readBody (in, offsets, sizeof (offsets), c->id);
            const auto offset = big32 (offsets);
            std::optional<uint64_t> bytes;
            if (c->size != unknownSize && c->size != 0)
            {
                // Widened to 64 bits so that an offset near 2^32 cannot wrap round and pass the
                // test.
                if ((uint64_t) c->size < 8 + (uint64_t) offset)
                    in.fail ("damaged header: an SSND chunk of " + juce::String (c->size) + " bytes with its data at offset "
                             + juce::String (offset));
                bytes = (uint64_t) c->size - 8 - offset;
            }
            skipBody (in, offset, c->id, c->start);
            if (common)
                return decoderFor (bytes);
            early.passOver (in, bytes);
        }
        else
            skipBody (in, c->padded(), c->id, c->start);
    }

    return decoderFor (early.returnTo (in, common.has_value()));
}
}
