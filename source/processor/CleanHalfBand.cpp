#include "CleanHalfBand.h"

#include <juce_dsp/juce_dsp.h>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
#endif

namespace tessaran
{
void CleanHalfBand::design (float normalisedTransition, float stopbandDb, int channels)
{
    auto coefficients = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (normalisedTransition, stopbandDb);
    const int length = (int) coefficients->getFilterOrder() + 1;
    const float* h = coefficients->getRawCoefficients();
    centre = (length - 1) / 2;
    centreTap = h[centre];
    // The taps of the other parity than the centre's are the long branch; those of the centre's
    // parity are zero but the centre itself.
    longBranchEven = centre % 2 == 1;
    taps.clear();
    for (int k = longBranchEven ? 0 : 1; k < length; k += 2)
        taps.push_back (h[k]);
    branch = (int) taps.size();
    centreLag = centre / 2;
    history.assign ((size_t) channels, {});
    for (auto& hs : history)
    {
        hs.longSamples.assign ((size_t) (2 * branch), 0.0f);
        hs.centreSamples.assign ((size_t) (2 * (centreLag + 1)), 0.0f);
    }
    reset();
}

void CleanHalfBand::reset() noexcept
{
    for (auto& hs : history)
    {
        std::fill (hs.longSamples.begin(), hs.longSamples.end(), 0.0f);
        std::fill (hs.centreSamples.begin(), hs.centreSamples.end(), 0.0f);
        hs.pos = hs.centrePos = 0;
    }
}

// The long branch over the last `branch` samples, newest first: the history holds each sample at
// pos and pos + branch, so the window starting at the newest is contiguous (oldest first from
// `newest`, reading the taps backwards).
float CleanHalfBand::dot (const float* window) const noexcept
{
    const float* t = taps.data();
    int k = 0;
#if defined(__SSE2__) || defined(_M_X64)
    __m128 sum = _mm_setzero_ps();
    for (; k + 4 <= branch; k += 4)
        sum = _mm_add_ps (sum, _mm_mul_ps (_mm_loadu_ps (t + k), _mm_loadu_ps (window + k)));
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, sum);
    float total = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
#else
    float total = 0.0f;
#endif
    for (; k < branch; ++k)
        total += t[k] * window[k];
    return total;
}

void CleanHalfBand::up (int ch, const float* in, float* out, int n) noexcept
{
    auto& hs = history[(size_t) ch];
    const int centreSize = centreLag + 1;
    for (int i = 0; i < n; ++i)
    {
        // Newest first: write the sample below the window's start, twice.
        hs.pos = hs.pos == 0 ? branch - 1 : hs.pos - 1;
        hs.longSamples[(size_t) hs.pos] = hs.longSamples[(size_t) (hs.pos + branch)] = in[i];
        hs.centreSamples[(size_t) hs.centrePos] = in[i];
        const float delayed = hs.centreSamples[(size_t) ((hs.centrePos + 1) % centreSize)];
        hs.centrePos = (hs.centrePos + 1) % centreSize;
        const float longOut = 2.0f * dot (hs.longSamples.data() + hs.pos);
        const float centreOut = 2.0f * centreTap * delayed;
        out[2 * i] = longBranchEven ? longOut : centreOut;
        out[2 * i + 1] = longBranchEven ? centreOut : longOut;
    }
}

void CleanHalfBand::down (int ch, const float* in, float* out, int n) noexcept
{
    auto& hs = history[(size_t) ch];
    const int centreSize = centreLag + 1;
    for (int i = 0; i < n; ++i)
    {
        // Of each pair, one sample feeds the long branch and the other the centre's delay.
        // Output i is the filter at the pair's second sample: the long branch takes the sample of
        // the other parity than the centre tap's distance from it.
        const float forLong = longBranchEven ? in[2 * i + 1] : in[2 * i];
        const float forCentre = longBranchEven ? in[2 * i] : in[2 * i + 1];
        hs.pos = hs.pos == 0 ? branch - 1 : hs.pos - 1;
        hs.longSamples[(size_t) hs.pos] = hs.longSamples[(size_t) (hs.pos + branch)] = forLong;
        hs.centreSamples[(size_t) hs.centrePos] = forCentre;
        const float delayed = hs.centreSamples[(size_t) ((hs.centrePos + 1) % centreSize)];
        hs.centrePos = (hs.centrePos + 1) % centreSize;
        out[i] = dot (hs.longSamples.data() + hs.pos) + centreTap * delayed;
    }
}
}
