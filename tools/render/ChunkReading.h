#pragma once

#include "AudioDecoder.h"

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

// The audio data met before the chunk that says how to read it: passed over now and read after it,
// which only a file that can be sought in allows.
struct EarlyData
{
    uint64_t position = 0;
    std::optional<uint64_t> bytes;
    bool seen = false;
};

inline void passOver (InputFile& in, EarlyData& early, std::optional<uint64_t> bytes, const char* dataName, const char* formatName)
{
    const auto position = in.position();
    if (! in.canSeek() || ! bytes || ! in.skip (*bytes + (*bytes & 1)))
        in.fail (juce::String ("damaged header: the ") + dataName + " chunk comes before the " + formatName
                 + " chunk, which can only be read from a complete file");
    early = { position, bytes, true };
}
}
