#pragma once

#include <algorithm>
#include <cstdint>

// MIDI controller mappings: the slot record the message thread edits, and the packed 64-bit word
// the audio thread reads without locks.
struct ZorvMidiCc
{
    static constexpr int numSlots = 24;
    static constexpr int pitchWheel = 128;

    struct Slot
    {
        int cc = -1;          // 0..127, 128 = pitch wheel, -1 = unmapped
        int channel = 0;      // 1..16, 0 = any channel
        int targetIndex = -1; // learnable index, -1 = none
        bool invert = false;
        bool pickup = true;
    };

    static constexpr uint64_t pickupBit = uint64_t { 1 } << 24;
    static constexpr uint64_t invertBit = uint64_t { 1 } << 23;
    static constexpr uint64_t emptyWord = pickupBit;

    static uint64_t pack (const Slot& s) noexcept
    {
        const auto cc = (uint64_t) (std::clamp (s.cc, -1, 128) + 1);
        const auto channel = (uint64_t) std::clamp (s.channel, 0, 16);
        const auto target = (uint64_t) (std::clamp (s.targetIndex, -1, 1022) + 1);
        return cc | (channel << 8) | (target << 13) | (s.invert ? invertBit : 0) | (s.pickup ? pickupBit : 0);
    }

    static int ccOf (uint64_t w) noexcept { return (int) (w & 0xFF) - 1; }
    static int channelOf (uint64_t w) noexcept { return (int) ((w >> 8) & 0x1F); }
    static int targetOf (uint64_t w) noexcept { return (int) ((w >> 13) & 0x3FF) - 1; }

    static Slot unpack (uint64_t w) noexcept
    {
        return { ccOf (w), channelOf (w), targetOf (w), (w & invertBit) != 0, (w & pickupBit) != 0 };
    }

    // What the audio thread keeps per slot for soft takeover.
    struct Runtime
    {
        uint64_t lastWord = ~uint64_t { 0 };
        int side = 0;
        bool pickedUp = false;
    };
};
