/*
 * Turns interleaved PCM or float bytes from an open input into one float array per channel. A
 * container reader hands makePcmDecoder the sample layout and, if it knows one, a byte limit;
 * reading then starts wherever the input stands. Each decode call fills a raw buffer, has convert
 * spread the whole frames over the channels, and keeps the odd bytes for the next call. The
 * decoder holds only a reference, so the input must outlive it.
 */
#include "AudioDecoder.h"

#include <cstring>

namespace tessaran::render
{
namespace
{
int64_t signedSample (const uint8_t* s, int bytes, bool bigEndian) noexcept
{
    // Puts the most significant byte highest whatever the file's order; bytes must be 1 to 4 to
    // fit.
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= (uint32_t) s[bigEndian ? i : bytes - 1 - i] << (8 * (bytes - 1 - i));
    // Sign-extend from the sample's own width.
    const int shift = 32 - 8 * bytes;
    // The casts bind before the right shift, so it copies the sign bit down. For 24 bits, 0x800000
    // moves up by 8 to 0x80000000 and comes back as -8388608.
    return (int64_t) (int32_t) (v << shift) >> shift;
}

float floatSample (const uint8_t* s, int bytes, bool bigEndian) noexcept
{
    uint8_t b[8];
    for (int i = 0; i < bytes; ++i)
        b[i] = s[bigEndian ? bytes - 1 - i : i];
    if (bytes == 4)
    {
        float f;
        std::memcpy (&f, b, 4);
        return f;
    }
    double d;
    std::memcpy (&d, b, 8);
    return (float) d;
}

class PcmDecoder final : public AudioDecoder
{
public:
    PcmDecoder (InputFile& f, PcmLayout l, std::optional<uint64_t> limit)
        : in (f), layout (l), frameBytes ((size_t) (l.bytesPerSample * l.channels)), bytesLeft (limit)
    {
    }

    int decode (float* const* dest, int n) override
    {
        // Growing the vector preserves its contents, so bytes carried from the last call survive a
        // larger n.
        if (raw.size() < (size_t) n * frameBytes)
            raw.resize ((size_t) n * frameBytes);
        size_t have = carried;
        // At least one whole frame, or the end; a frame cut off by the end is dropped.
        while (have < frameBytes)
        {
            // Room shrinks to what the limit still allows. A spent limit gives 0, which ends the
            // data even if the file goes on.
            auto room = (size_t) n * frameBytes - have;
            if (bytesLeft)
                room = (size_t) std::min<uint64_t> (room, *bytesLeft);
            const auto got = room == 0 ? 0 : in.readSome (raw.data() + have, room);
            if (got == 0)
            {
                carried = 0;
                return 0;
            }
            have += got;
            if (bytesLeft)
                *bytesLeft -= got;
        }
        const int frames = (int) (have / frameBytes);
        convert (frames, dest);
        // With 4-byte frames, 1022 bytes give 255 frames and carry 2 bytes. The carry is always
        // shorter than one frame.
        carried = have - (size_t) frames * frameBytes;
        std::memmove (raw.data(), raw.data() + (size_t) frames * frameBytes, carried);
        return frames;
    }

private:
    InputFile& in;
    PcmLayout layout;
    size_t frameBytes;
    std::optional<uint64_t> bytesLeft;
    std::vector<uint8_t> raw;
    size_t carried = 0;

    void convert (int frames, float* const* dest) const noexcept
    {
        const int bytes = layout.bytesPerSample;
        const int channels = layout.channels;
        const auto* s = raw.data();
        switch (layout.coding)
        {
            case SampleCoding::unsignedInt:
                // Unsigned samples are centred on 128: 0 becomes -1.0 and 128 becomes 0.0.
                for (int i = 0; i < frames; ++i)
                    for (int ch = 0; ch < channels; ++ch, ++s)
                        dest[ch][i] = ((float) *s - 128.0f) / 128.0f;
                break;
            case SampleCoding::signedLittle:
            case SampleCoding::signedBig:
            {
                const bool big = layout.coding == SampleCoding::signedBig;
                // Full scale follows the stored width: 3 bytes divide by 2^23, so -8388608 becomes
                // exactly -1.0.
                const double scale = 1.0 / (double) (1LL << (8 * bytes - 1));
                for (int i = 0; i < frames; ++i)
                    for (int ch = 0; ch < channels; ++ch, s += bytes)
                        dest[ch][i] = (float) ((double) signedSample (s, bytes, big) * scale);
                break;
            }
            case SampleCoding::floatLittle:
            case SampleCoding::floatBig:
            {
                const bool big = layout.coding == SampleCoding::floatBig;
                for (int i = 0; i < frames; ++i)
                    for (int ch = 0; ch < channels; ++ch, s += bytes)
                        dest[ch][i] = floatSample (s, bytes, big);
                break;
            }
        }
    }
};
}

std::unique_ptr<AudioDecoder> makePcmDecoder (InputFile& in, PcmLayout layout, std::optional<uint64_t> byteLimit)
{
    return std::make_unique<PcmDecoder> (in, layout, byteLimit);
}

void checkChannelsAndRate (const InputFile& in, long long channels, double sampleRate)
{
    if (channels < 1 || channels > 2)
        in.fail (juce::String (channels) + " channels; only mono and stereo files are supported");
    // Written as a negated range so that NaN, which fails every comparison, is refused too.
    if (! (sampleRate >= 8000.0 && sampleRate <= 768000.0))
        in.fail ("unsupported sample rate " + juce::String (sampleRate) + " Hz (8000 to 768000 Hz are supported)");
}
}
