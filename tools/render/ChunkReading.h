#pragma once

#include "AudioDecoder.h"

#include <cstring>

// Pieces the WAV and AIFF readers share: both are a header of chunks, each an identifier, a length
// and a body padded to an even length.
namespace tessaran::render::chunks
{
inline uint32_t little32 (const uint8_t* p) { return (uint32_t) p[0] | (uint32_t) p[1] << 8 | (uint32_t) p[2] << 16 | (uint32_t) p[3] << 24; }
inline uint16_t little16 (const uint8_t* p) { return (uint16_t) (p[0] | p[1] << 8); }
inline uint64_t little64 (const uint8_t* p) { return (uint64_t) little32 (p) | (uint64_t) little32 (p + 4) << 32; }
inline uint32_t big32 (const uint8_t* p) { return (uint32_t) p[0] << 24 | (uint32_t) p[1] << 16 | (uint32_t) p[2] << 8 | (uint32_t) p[3]; }
inline uint16_t big16 (const uint8_t* p) { return (uint16_t) (p[0] << 8 | p[1]); }

// A chunk identifier as text, for messages (unprintable bytes as '?').
inline juce::String name (const uint8_t* id)
{
    juce::String s;
    for (int i = 0; i < 4; ++i)
        s << (id[i] >= 32 && id[i] < 127 ? (char) id[i] : '?');
    return "'" + s + "'";
}

// Reads exactly n bytes of a chunk's body, or says which chunk the file ends in.
inline void readBody (InputFile& in, void* dest, size_t n, const uint8_t* id)
{
    if (in.read (dest, n) < n)
        in.fail ("damaged header: the file ends inside its " + name (id) + " chunk");
}

// Skips the rest of a chunk; a chunk running past the end of the file means no audio data follows.
inline void skipBody (InputFile& in, uint64_t n, const uint8_t* id, uint64_t chunkStart)
{
    if (! in.skip (n))
        in.fail ("no audio data: the " + name (id) + " chunk at byte " + juce::String ((juce::int64) chunkStart)
                 + " runs past the end of the file");
}

// A chunk's header, read from where it starts.
struct Chunk
{
    uint8_t id[4] = {};
    uint32_t size = 0;
    uint64_t start = 0;

    bool is (const char* four) const { return std::memcmp (id, four, 4) == 0; }
    uint64_t padded() const { return (uint64_t) size + (size & 1); }
};

// The next chunk's header; nothing at the end of the file.
inline std::optional<Chunk> nextChunk (InputFile& in, bool bigEndian)
{
    Chunk c;
    c.start = in.position();
    uint8_t header[8];
    if (in.read (header, 8) < 8)
        return {};
    std::memcpy (c.id, header, 4);
    c.size = bigEndian ? big32 (header + 4) : little32 (header + 4);
    return c;
}

// A chunk of which the reader uses the first bytes (at least `needed`, at most `capacity` are read
// into dest); the rest is skipped.
inline void readLeading (InputFile& in, const Chunk& c, uint8_t* dest, uint32_t capacity, uint32_t needed)
{
    if (c.size < needed)
        in.fail ("damaged header: a " + name (c.id) + " chunk of " + juce::String (c.size) + " bytes (" + juce::String (needed)
                 + " are needed)");
    const auto used = std::min (c.size, capacity);
    readBody (in, dest, used, c.id);
    skipBody (in, c.padded() - used, c.id, c.start);
}

// The audio data met before the chunk that says how to read it: passed over then, read once that
// chunk is known, which only a file that can be sought in allows.
class EarlyData
{
public:
    EarlyData (const char* data, const char* format) : dataName (data), formatName (format) {}

    void passOver (InputFile& in, std::optional<uint64_t> bytes)
    {
        position = in.position();
        if (! in.canSeek() || ! bytes || ! in.skip (*bytes + (*bytes & 1)))
            in.fail (juce::String ("damaged header: the ") + dataName + " chunk comes before the " + formatName
                     + " chunk, which can only be read from a complete file");
        length = bytes;
        seen = true;
    }

    // After the last chunk: back at the data passed over, its length; a failure when there is none.
    std::optional<uint64_t> returnTo (InputFile& in, bool formatSeen) const
    {
        if (! formatSeen)
            in.fail (seen ? juce::String ("damaged header: no ") + formatName + " chunk says how to read its data"
                          : juce::String ("no audio data (no ") + formatName + " or " + dataName + " chunk)");
        if (! seen)
            in.fail (juce::String ("no audio data (the file has no ") + dataName + " chunk)");
        in.seek (position);
        return length;
    }

private:
    const char* dataName;
    const char* formatName;
    uint64_t position = 0;
    std::optional<uint64_t> length;
    bool seen = false;
};
}
