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
    static constexpr int accumulators = 4;
    static constexpr int block = accumulators * L; // outputs per pass over the taps
    static_assert (block <= slack);

    // acc[a] = the long branch's outputs a * L to a * L + L - 1 from x: one tap broadcast against
    // the input shifted by it, for each of the accumulators.
    static inline void branch (const float* x, const float* r, int taps, F* acc) noexcept
    {
        for (int a = 0; a < accumulators; ++a)
            acc[a] = V::zero();
        for (int m = 0; m < taps; ++m)
        {
            const F t = V::set (r[m]);
            for (int a = 0; a < accumulators; ++a)
                acc[a] = V::add (acc[a], V::mul (t, V::load (x + m + a * L)));
        }
    }

    static void up (const float* x, const float* r, int taps, const float* centre, float gain,
                    bool longFirst, float* out, int n) noexcept
    {
        const F g = V::set (gain);
        float spare[(unsigned) (2 * block)];
        for (int i = 0; i < n; i += block)
        {
            F acc[accumulators];
            branch (x + i, r, taps, acc);
            float* o = i + block <= n ? out + 2 * i : spare; // the last, partial block via spare
            for (int a = 0; a < accumulators; ++a)
            {
                const F c = V::mul (g, V::load (centre + i + a * L));
                if (longFirst)
                    V::storeInterleaved (o + 2 * a * L, acc[a], c);
                else
                    V::storeInterleaved (o + 2 * a * L, c, acc[a]);
            }
            if (o == spare)
                for (int k = 0; k < 2 * (n - i); ++k)
                    out[2 * i + k] = spare[k];
        }
    }

    static void down (const float* x, const float* r, int taps, const float* centre, float gain,
                      float* out, int n) noexcept
    {
        const F g = V::set (gain);
        float spare[(unsigned) block];
        for (int i = 0; i < n; i += block)
        {
            F acc[accumulators];
            branch (x + i, r, taps, acc);
            float* o = i + block <= n ? out + i : spare;
            for (int a = 0; a < accumulators; ++a)
                V::store (o + a * L, V::add (acc[a], V::mul (g, V::load (centre + i + a * L))));
            if (o == spare)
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
