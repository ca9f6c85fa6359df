#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include <juce_audio_processors/juce_audio_processors.h>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
#endif

namespace tessaran
{
// floor() for floats without a library call, written as selects so that loops over it vectorise.
inline float floorBranchless (float x) noexcept
{
    constexpr float big = 8388608.0f; // 2^23: from here on every float is whole
    const float inRange = x > -big ? (x < big ? x : big) : -big; // NaN goes to -big, then is passed through
    const auto t = (float) (int) inRange;
    const float floored = t > x ? t - 1.0f : t;
    return std::abs (x) < big ? floored : x;
}

#if defined(__SSE2__) || defined(_M_X64)
// The same for four floats at once.
inline __m128 floorBranchless (__m128 x) noexcept
{
    const __m128 big = _mm_set1_ps (8388608.0f);
    const __m128 inRange = _mm_max_ps (_mm_min_ps (x, big), _mm_sub_ps (_mm_setzero_ps(), big)); // a NaN is passed through below
    const __m128 t = _mm_cvtepi32_ps (_mm_cvttps_epi32 (inRange));
    const __m128 above = _mm_cmpgt_ps (t, x);
    const __m128 floored = _mm_sub_ps (t, _mm_and_ps (above, _mm_set1_ps (1.0f)));
    const __m128 whole = _mm_cmplt_ps (_mm_andnot_ps (_mm_set1_ps (-0.0f), x), big); // false for a NaN
    return _mm_or_ps (_mm_and_ps (whole, floored), _mm_andnot_ps (whole, x));
}
#endif

// The float parameters' normalised-to-plain conversion with snapping, for a fixed set of targets
// at once, as each parameter itself does it: the matrix converts every modulated target every
// control block, and the parameters' virtual calls cost more than the arithmetic, which here runs
// over all targets together. Only plain start/end/interval/skew ranges are done here (checked
// against the parameter when built); any other parameter is asked.
template <size_t N>
class TargetRanges
{
public:
    void build (const std::array<juce::RangedAudioParameter*, N>& parameters)
    {
        for (size_t k = N; k < padded; ++k) // harmless values for the padding
            start[k] = 0.0f, end[k] = 1.0f, interval[k] = 1.0f, skew[k] = 1.0f;
        for (size_t k = 0; k < N; ++k)
        {
            fallback[k] = parameters[k];
            ownWay[k] = false;
            start[k] = 0.0f, end[k] = 1.0f, interval[k] = 0.0f, skew[k] = 1.0f;
            if (parameters[k] == nullptr)
                continue;
            const auto& range = parameters[k]->getNormalisableRange();
            start[k] = range.start, end[k] = range.end, interval[k] = range.interval, skew[k] = range.skew;
            ownWay[k] = ! range.symmetricSkew && interval[k] > 0.0f;
        }

        for (size_t k = 0; k < padded; ++k)
        {
            span[k] = end[k] - start[k];
            startOnly[k] = end[k] <= start[k] ? ~0u : 0u;
        }

        numSkewed = 0;
        for (size_t k = 0; k < N; ++k)
            if (skew[k] != 1.0f)
                skewed[numSkewed++] = k;

        // A range with its own mapping functions would disagree somewhere; probe a few points.
        numAsked = 0;
        for (const float probe : { 0.0f, 0.001f, 0.25f, 0.5f, 0.77f, 1.0f })
        {
            std::array<float, N> in, out;
            in.fill (probe);
            convert (in, out);
            for (size_t k = 0; k < N; ++k)
                if (ownWay[k] && out[k] != parameters[k]->convertFrom0to1 (probe))
                    ownWay[k] = false;
        }
        for (size_t k = 0; k < N; ++k)
            if (! ownWay[k])
                asked[numAsked++] = k;
    }

    // plain[k] = the parameter's convertFrom0to1 (normalised[k]) for every target.
    void convert (const std::array<float, N>& normalised, std::array<float, N>& plain) const noexcept
    {
        std::array<bool, N> all;
        all.fill (true);
        convert (normalised, plain, all);
    }

    // The same where `wanted` is set; elsewhere plain[k] is left unspecified.
    void convert (const std::array<float, N>& normalised, std::array<float, N>& plain, const std::array<bool, N>& wanted) const noexcept
    {
        // Over whole vectors: the targets padded to a multiple of eight.
        alignas (16) std::array<float, padded> proportion {}, converted;
        std::copy (normalised.begin(), normalised.end(), proportion.begin());
#if defined(__SSE2__) || defined(_M_X64)
        for (size_t k = 0; k < padded; k += 4)
        {
            // v < 0 ? 0 : (1 < v ? 1 : v), a NaN passed through: max and min return their second
            // operand when either is a NaN.
            const __m128 v = _mm_load_ps (proportion.data() + k);
            _mm_store_ps (proportion.data() + k, _mm_min_ps (_mm_set1_ps (1.0f), _mm_max_ps (_mm_setzero_ps(), v)));
        }
#else
        for (size_t k = 0; k < padded; ++k)
        {
            const float v = proportion[k];
            proportion[k] = v < 0.0f ? 0.0f : (1.0f < v ? 1.0f : v);
        }
#endif
        convertProportions (proportion, converted, wanted, normalised.data());
        std::copy (converted.begin(), converted.begin() + N, plain.begin());
    }

    static constexpr size_t padded = (N + 7) / 8 * 8;
    using Padded = std::array<float, padded>;

    // The same for values already within [0, 1] (or NaN), as the modulation matrix leaves them,
    // padded: the clamp would change nothing. The padding of `plain` is left unspecified.
    void convertClamped (const Padded& normalised, Padded& plain, const std::array<bool, N>& wanted) const noexcept
    {
        alignas (16) Padded proportion = normalised;
        convertProportions (proportion, plain, wanted, normalised.data());
    }

    bool convertsInline (size_t k) const noexcept { return ownWay[k]; }

private:
    // The same operations, in the same order, as RangedAudioParameter::convertFrom0to1 with
    // NormalisableRange::convertFrom0to1 and snapToLegalValue, from the clamped proportions on;
    // the targets converted elsewhere are asked with their unclamped value.
    void convertProportions (Padded& proportion, Padded& converted, const std::array<bool, N>& wanted,
                             const float* normalised) const noexcept
    {
        for (size_t j = 0; j < numSkewed; ++j)
        {
            const size_t k = skewed[j];
            if (wanted[k] && proportion[k] > 0.0f)
                proportion[k] = std::exp (std::log (proportion[k]) / skew[k]);
        }
#if defined(__SSE2__) || defined(_M_X64)
        for (size_t k = 0; k < padded; k += 4)
        {
            const __m128 s = _mm_load_ps (start.data() + k), e = _mm_load_ps (end.data() + k);
            const __m128 step = _mm_load_ps (interval.data() + k);
            __m128 value = _mm_add_ps (s, _mm_mul_ps (_mm_load_ps (span.data() + k), _mm_load_ps (proportion.data() + k)));
            value = _mm_add_ps (s, _mm_mul_ps (step, floorBranchless (_mm_add_ps (_mm_div_ps (_mm_sub_ps (value, s), step),
                                                                                _mm_set1_ps (0.5f)))));
            // (value <= s || e <= s) ? s : (value >= e ? e : value)
            const __m128 toStart = _mm_or_ps (_mm_cmple_ps (value, s), _mm_load_ps (reinterpret_cast<const float*> (startOnly.data() + k)));
            const __m128 toEnd = _mm_cmpge_ps (value, e);
            const __m128 upper = _mm_or_ps (_mm_and_ps (toEnd, e), _mm_andnot_ps (toEnd, value));
            _mm_store_ps (converted.data() + k, _mm_or_ps (_mm_and_ps (toStart, s), _mm_andnot_ps (toStart, upper)));
        }
#else
        for (size_t k = 0; k < padded; ++k)
        {
            const float s = start[k], e = end[k], step = interval[k];
            float value = s + (e - s) * proportion[k];
            value = s + step * floorBranchless ((value - s) / step + 0.5f);
            converted[k] = (value <= s || e <= s) ? s : (value >= e ? e : value);
        }
#endif
        for (size_t j = 0; j < numAsked; ++j)
        {
            const size_t k = asked[j];
            converted[k] = fallback[k] != nullptr ? fallback[k]->convertFrom0to1 (normalised[k]) : 0.0f;
        }
    }

    alignas (16) std::array<float, padded> start {}, end {}, interval {}, skew {};
    alignas (16) std::array<float, padded> span {};          // end - start
    alignas (16) std::array<uint32_t, padded> startOnly {};  // all bits set where end <= start
    std::array<bool, N> ownWay {};
    std::array<juce::RangedAudioParameter*, N> fallback {};
    std::array<size_t, N> skewed {}, asked {};
    size_t numSkewed = 0, numAsked = 0;
};
}
