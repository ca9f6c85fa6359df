#include <gtest/gtest.h>

#include "processor/CleanControlDelay.h"

using namespace tessaran;

namespace
{
using Delay = CleanControlDelay<1>;
float valueOf (const Delay::Values& v) { return v[0]; }
}

// Which block a time hears, where the next starts, and what a window of a call hears: hand-worked
// from blocks of 16, 1 and 16 samples (the short one a host block's end).
TEST (CleanControlDelay, AWindowHearsItsBlocksAndAtMostOneChange)
{
    Delay d;
    d.push (0, { 1.0f });
    d.push (16, { 2.0f });
    d.push (17, { 3.0f });
    d.push (33, { 4.0f });
    int64_t next = 0;
    EXPECT_EQ (d.at (10, next)[0], 1.0f);
    EXPECT_EQ (next, 16);
    EXPECT_EQ (d.at (16, next)[0], 2.0f);
    EXPECT_EQ (next, 17);
    EXPECT_EQ (d.at (40, next)[0], 4.0f);
    EXPECT_EQ (next, std::numeric_limits<int64_t>::max());
    EXPECT_EQ (d.at (-35, next)[0], 1.0f); // before every block: the oldest

    // From 10 over 16: 1 until 16, then 2; 3 comes at 17, so the call stops there (7 samples).
    auto h = heardOver (d, 10, 16, valueOf);
    EXPECT_EQ (h.before, 1.0f);
    EXPECT_EQ (h.after, 2.0f);
    EXPECT_EQ (h.at, 6);
    EXPECT_EQ (h.span, 7);
    // The rest from 17: 3 until 33 (outside the 9 samples left), nothing changes.
    h = heardOver (d, 17, 9, valueOf);
    EXPECT_EQ (h.before, 3.0f);
    EXPECT_EQ (h.at, 9);
    EXPECT_EQ (h.span, 9);
    // A change exactly at the window's end is told (for a place whose change comes a little early).
    h = heardOver (d, 17, 16, valueOf);
    EXPECT_EQ (h.after, 4.0f);
    EXPECT_EQ (h.at, 16);
    EXPECT_EQ (h.span, 16);
    // Before the first block (a time before 0): the first heard throughout, no overflow.
    Delay first;
    first.push (0, { 7.0f });
    h = heardOver (first, -37, 16, valueOf);
    EXPECT_EQ (h.before, 7.0f);
    EXPECT_EQ (h.at, 16);
    EXPECT_EQ (h.span, 16);
}

// It keeps the last 64 blocks: older times hear the oldest kept.
TEST (CleanControlDelay, KeepsTheLastSixtyFourBlocks)
{
    Delay d;
    for (int b = 0; b < 100; ++b)
        d.push (b, { (float) b });
    int64_t next = 0;
    EXPECT_EQ (d.at (99, next)[0], 99.0f);
    EXPECT_EQ (d.at (36, next)[0], 36.0f);
    EXPECT_EQ (next, 37);
    EXPECT_EQ (d.at (10, next)[0], 36.0f); // gone: the oldest kept
    d.clear();
    d.push (500, { 5.0f });
    EXPECT_EQ (d.at (499, next)[0], 5.0f);
    EXPECT_EQ (next, std::numeric_limits<int64_t>::max());
}
