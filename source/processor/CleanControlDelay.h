#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <utility>

// The Clean quality's controls as late as the input they belong to. A control block's values are
// worked out when the block comes, but its input reaches a stage only after the upsampler's delay
// (some 37 host samples) and the stages before it: the carriers take theirs through their own
// queues; the rest (mixes, width, drive, depth, feedback, the master section) read them here, by
// the time the input they meet entered the processor.
namespace tessaran
{
template <size_t N>
class CleanControlDelay
{
public:
    using Values = std::array<float, N>;

    void clear() noexcept { count = 0; }

    // A control block starting at host sample `start` (later than every block before).
    void push (int64_t start, const Values& v) noexcept
    {
        newest = (newest + 1) % capacity;
        starts[(size_t) newest] = start;
        values[(size_t) newest] = v;
        count = count < capacity ? count + 1 : capacity;
    }

    // The values heard at host sample t: the newest block starting at or before it (the oldest
    // kept when none does), and where the block after it starts (the largest time if none).
    const Values& at (int64_t t, int64_t& nextStart) const noexcept
    {
        nextStart = std::numeric_limits<int64_t>::max();
        int k = newest;
        for (int seen = 1; seen < count && starts[(size_t) k] > t; ++seen)
        {
            nextStart = starts[(size_t) k];
            k = (k + capacity - 1) % capacity;
        }
        return values[(size_t) k];
    }

private:
    // Blocks are at least a sample long and the longest delay is some 41 host samples.
    static constexpr int capacity = 64;
    std::array<int64_t, capacity> starts {};
    std::array<Values, capacity> values {};
    int newest = capacity - 1, count = 0;
};

// What a place hears over a block of m samples: the values at its start, and where within it (at,
// m if nowhere) they change to the next block's; the first `span` samples hear no other change
// (a later one, from a block shorter than the window, is for the next call from there). A change
// exactly at the window's end is given too (at = m), for a place whose oversampled change comes a
// little before its host sample.
template <typename V>
struct Heard
{
    V before {}, after {};
    int at = 0, span = 0;
};

// Over m samples from host time `from`, each control block's values made into a V by `make`.
template <size_t N, typename Make>
auto heardOver (const CleanControlDelay<N>& delay, int64_t from, int m, Make&& make) noexcept
{
    constexpr int64_t none = std::numeric_limits<int64_t>::max();
    int64_t next = 0;
    Heard<decltype (make (std::declval<const std::array<float, N>&>()))> heard;
    heard.before = make (delay.at (from, next));
    // (no next block: nothing changes; the difference would overflow from a time before 0)
    heard.at = next == none ? m : (int) std::clamp<int64_t> (next - from, 0, m);
    heard.span = m;
    heard.after = heard.before;
    if (next != none && next - from <= m)
    {
        int64_t afterNext = 0;
        heard.after = make (delay.at (next, afterNext));
        if (afterNext != none && afterNext - from < m)
            heard.span = (int) std::max<int64_t> (afterNext - from, heard.at + 1);
    }
    return heard;
}
}
