#include "CleanHalfBand.h"

#include "CleanKernels.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cstring>

namespace tessaran
{
void CleanHalfBand::design (float normalisedTransition, float stopbandDb, int channels, float inputLimit)
{
    auto coefficients = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (normalisedTransition, stopbandDb);
    const int length = (int) coefficients->getFilterOrder() + 1;
    const float* h = coefficients->getRawCoefficients();
    centre = (length - 1) / 2;
    centreTap = h[centre];
    limit = inputLimit;
    // The taps of the other parity than the centre's are the long branch; those of the centre's
    // parity are zero but the centre itself. h[k] weighs the sample k back, so the taps read
    // backwards weigh the line oldest first.
    longBranchEven = centre % 2 == 1;
    upTaps.clear();
    downTaps.clear();
    for (int k = length - 1; k >= 0; --k)
        if ((k % 2 == 0) == longBranchEven)
        {
            downTaps.push_back (h[k]);
            upTaps.push_back (2.0f * h[k]); // the zeros stuffed between the input's samples halve the level
        }
    branch = (int) downTaps.size();
    centreLag = centre / 2;
    held = std::max (branch - 1, centreLag);
    const auto size = (size_t) (held + span + cleankernels::slack);
    lines.assign ((size_t) channels, {});
    for (auto& l : lines)
    {
        l.longLine.assign (size, 0.0f);
        l.centreLine.assign (size, 0.0f);
    }
    reset();
}

void CleanHalfBand::reset() noexcept
{
    for (auto& l : lines)
    {
        std::fill (l.longLine.begin(), l.longLine.end(), 0.0f);
        std::fill (l.centreLine.begin(), l.centreLine.end(), 0.0f);
        std::fill (l.late, l.late + maxInputDelay, 0.0f);
        l.pos = held;
    }
}

void CleanHalfBand::delayInput (int samples) noexcept
{
    inputDelay = std::clamp (samples, 0, maxInputDelay);
}

// The pass's pairs of down's input into the two branches' lines. With an input delay d the pairs
// are of the late samples, then in; from pair j0 on they are in's from 2 j0 - d.
void CleanHalfBand::split (Lines& l, const float* in, int pairs) noexcept
{
    float* forLong = l.longLine.data() + l.pos;
    float* forCentre = l.centreLine.data() + l.pos;
    // Of each pair, one sample feeds the long branch and the other the centre's delay. Output i is
    // the filter at the pair's second sample: the long branch takes the sample of the other parity
    // than the centre tap's distance from it.
    float* first = longBranchEven ? forCentre : forLong;
    float* second = longBranchEven ? forLong : forCentre;
    const int d = inputDelay;
    auto delayed = [&] (int k) { return k < d ? l.late[k] : in[k - d]; };
    const int j0 = std::min (pairs, (d + 1) / 2);
    for (int j = 0; j < j0; ++j)
    {
        first[j] = delayed (2 * j);
        second[j] = delayed (2 * j + 1);
    }
    if (pairs > j0)
        cleankernels::splitPairs (in + 2 * j0 - d, first + j0, second + j0, pairs - j0);
    if (d == 0)
        return;
    float next[maxInputDelay];
    for (int k = 0; k < maxInputDelay; ++k)
        next[k] = k < d ? delayed (2 * pairs + k) : 0.0f;
    for (int k = 0; k < maxInputDelay; ++k)
        l.late[k] = next[k];
}

// The history back to the lines' start once a pass of m would run past their span: a move of
// `held` samples every span or so, whatever the passes' lengths.
void CleanHalfBand::makeRoom (Lines& l, int m, bool both) noexcept
{
    if (l.pos + m <= held + span)
        return;
    const int from = l.pos - held;
    std::memmove (l.longLine.data(), l.longLine.data() + from, sizeof (float) * (size_t) held);
    if (both)
        std::memmove (l.centreLine.data(), l.centreLine.data() + from, sizeof (float) * (size_t) held);
    l.pos = held;
}

void CleanHalfBand::up (int ch, const float* in, float* out, int n) noexcept
{
    for (int done = 0; done < n; done += span)
    {
        const int m = std::min (span, n - done);
        cleankernels::boundedCopy (in + done, inputFor (ch, m), m, limit);
        upWritten (ch, out + 2 * done, m);
    }
}

float* CleanHalfBand::inputFor (int ch, int n) noexcept
{
    auto& l = lines[(size_t) ch];
    makeRoom (l, std::min (n, span), false);
    return l.longLine.data() + l.pos;
}

void CleanHalfBand::upWritten (int ch, float* out, int n) noexcept
{
    auto& l = lines[(size_t) ch];
    n = std::min (n, held + span - l.pos);
    // Sample i of the pass is x[i]: the long branch starts branch - 1 before it, the centre's
    // sample is centreLag back.
    const float* x = l.longLine.data() + l.pos;
    cleankernels::halfBandUp (x - (branch - 1), upTaps.data(), branch, x - centreLag,
                              2.0f * centreTap, longBranchEven, out, n);
    l.pos += n;
}

void CleanHalfBand::down (int ch, const float* in, float* out, int n) noexcept
{
    auto& l = lines[(size_t) ch];
    for (int done = 0; done < n; done += span)
    {
        const int m = std::min (span, n - done);
        makeRoom (l, m, true);
        split (l, in + 2 * done, m);
        cleankernels::halfBandDown (l.longLine.data() + l.pos - (branch - 1), downTaps.data(), branch,
                                    l.centreLine.data() + l.pos - centreLag, centreTap, out + done, m);
        l.pos += m;
    }
}
}
