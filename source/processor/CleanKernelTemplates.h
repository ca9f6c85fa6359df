#pragma once

#include "CleanKernels.h"

#include <cmath>
#include <limits>

// The kernels of CleanKernels.h over a vector type V of floats (V::lanes of them), written once:
// CleanKernels.cpp builds them for SSE2 (or single floats), CleanKernelsAvx2.cpp for AVX2. The
// tails past the whole vectors do the same operations on single values.
namespace tessaran
{
namespace cleankernels
{
template <class V>
struct Kernels
{
    using F = typename V::F;
    static constexpr int L = V::lanes;
    static constexpr int wide = 8; // vectors of outputs per pass over the taps, where n allows
    static_assert (L <= slack);

    // acc[a] = the long branch's outputs a * L to a * L + L - 1 from x: each tap broadcast against
    // the input shifted by it, into every accumulator (two taps a turn, in order).
    template <int A>
    static inline void branch (const float* x, const float* r, int taps, F* acc) noexcept
    {
        for (int a = 0; a < A; ++a)
            acc[a] = V::zero();
        int m = 0;
        for (; m + 2 <= taps; m += 2)
        {
            const F t0 = V::set (r[m]), t1 = V::set (r[m + 1]);
            for (int a = 0; a < A; ++a)
                acc[a] = V::mulAdd (acc[a], t0, V::load (x + m + a * L));
            for (int a = 0; a < A; ++a)
                acc[a] = V::mulAdd (acc[a], t1, V::load (x + m + 1 + a * L));
        }
        if (m < taps)
        {
            const F t = V::set (r[m]);
            for (int a = 0; a < A; ++a)
                acc[a] = V::mulAdd (acc[a], t, V::load (x + m + a * L));
        }
    }

    // A vectors of outputs from output i on: up's 2 A L values at o, down's A L.
    template <int A>
    static inline void upBlock (const float* x, const float* r, int taps, const float* centre, F g,
                                bool longFirst, float* o) noexcept
    {
        F acc[(unsigned) A];
        branch<A> (x, r, taps, acc);
        for (int a = 0; a < A; ++a)
        {
            const F c = V::mul (g, V::load (centre + a * L));
            if (longFirst)
                V::storeInterleaved (o + 2 * a * L, acc[a], c);
            else
                V::storeInterleaved (o + 2 * a * L, c, acc[a]);
        }
    }

    template <int A>
    static inline void downBlock (const float* x, const float* r, int taps, const float* centre, F g, float* o) noexcept
    {
        F acc[(unsigned) A];
        branch<A> (x, r, taps, acc);
        for (int a = 0; a < A; ++a)
            V::store (o + a * L, V::add (acc[a], V::mul (g, V::load (centre + a * L))));
    }

    // Whole passes of wide vectors, then of half as many, then single vectors; the last, partial
    // one via a spare array (its inputs past n are read from the slack).
    static void up (const float* x, const float* r, int taps, const float* centre, float gain,
                    bool longFirst, float* out, int n) noexcept
    {
        const F g = V::set (gain);
        int i = 0;
        for (; i + wide * L <= n; i += wide * L)
            upBlock<wide> (x + i, r, taps, centre + i, g, longFirst, out + 2 * i);
        if (i + wide / 2 * L <= n)
        {
            upBlock<wide / 2> (x + i, r, taps, centre + i, g, longFirst, out + 2 * i);
            i += wide / 2 * L;
        }
        for (; i + L <= n; i += L)
            upBlock<1> (x + i, r, taps, centre + i, g, longFirst, out + 2 * i);
        if (i < n)
        {
            float spare[(unsigned) (2 * L)];
            upBlock<1> (x + i, r, taps, centre + i, g, longFirst, spare);
            for (int k = 0; k < 2 * (n - i); ++k)
                out[2 * i + k] = spare[k];
        }
    }

    static void down (const float* x, const float* r, int taps, const float* centre, float gain,
                      float* out, int n) noexcept
    {
        const F g = V::set (gain);
        int i = 0;
        for (; i + wide * L <= n; i += wide * L)
            downBlock<wide> (x + i, r, taps, centre + i, g, out + i);
        if (i + wide / 2 * L <= n)
        {
            downBlock<wide / 2> (x + i, r, taps, centre + i, g, out + i);
            i += wide / 2 * L;
        }
        for (; i + L <= n; i += L)
            downBlock<1> (x + i, r, taps, centre + i, g, out + i);
        if (i < n)
        {
            float spare[(unsigned) L];
            downBlock<1> (x + i, r, taps, centre + i, g, spare);
            for (int k = 0; k < n - i; ++k)
                out[i + k] = spare[k];
        }
    }

    static void splitPairs (const float* in, float* first, float* second, int pairs) noexcept
    {
        int j = 0;
        for (; j + L <= pairs; j += L)
        {
            F even, odd;
            V::loadSplit (in + 2 * j, even, odd);
            V::store (first + j, even);
            V::store (second + j, odd);
        }
        for (; j < pairs; ++j)
        {
            first[j] = in[2 * j];
            second[j] = in[2 * j + 1];
        }
    }

    static void boundedCopy (const float* in, float* out, int n, float limit) noexcept
    {
        const F hi = V::set (limit), lo = V::set (-limit);
        int i = 0;
        for (; i + L <= n; i += L)
            V::store (out + i, V::max (V::min (V::load (in + i), hi), lo));
        for (; i < n; ++i)
        {
            const float v = in[i] < limit ? in[i] : limit; // as min and max: a NaN becomes the limit
            out[i] = v > -limit ? v : -limit;
        }
    }

    static void mixAndGain (float* w, const float* d, int n, float mix, float gain) noexcept
    {
        const F m = V::set (mix), g = V::set (gain);
        int i = 0;
        for (; i + L <= n; i += L)
        {
            const F dry = V::load (d + i);
            V::store (w + i, V::finiteOrZero (V::mul (V::add (V::mul (V::sub (V::load (w + i), dry), m), dry), g)));
        }
        for (; i < n; ++i)
        {
            const float y = ((w[i] - d[i]) * mix + d[i]) * gain;
            w[i] = std::abs (y) <= std::numeric_limits<float>::max() ? y : 0.0f;
        }
    }
};
}
}
