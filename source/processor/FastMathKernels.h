#pragma once

// The array forms' kernels over a vector type V of doubles (see fastmath::Sse2). Included by
// FastMath.h, and built for wider vectors by FastMathAvx2.cpp and FastMathAvx512.cpp only.
namespace tessaran
{
namespace fastmath
{
    // kernel (in + i) stored to out + i for every whole vector in n; returns how many were done.
    template <typename V, typename Kernel>
    inline int runWholeVectors (const float* in, float* out, int n, Kernel&& kernel) noexcept
    {
        int i = 0;
        for (; i + V::lanes <= n; i += V::lanes)
            V::store (out + i, kernel (in + i));
        return i;
    }

    template <typename V>
    inline typename V::D sinReducedKernel (typename V::D r) noexcept
    {
        const auto z = V::mul (r, r), z2 = V::mul (z, z), z4 = V::mul (z2, z2);
        auto pair = [z] (double c0, double c1) { return V::add (V::set (c0), V::mul (V::set (c1), z)); };
        const auto q0 = V::add (pair (s3, s5), V::mul (pair (s7, s9), z2));
        const auto q1 = V::add (pair (s11, s13), V::mul (pair (s15, s17), z2));
        const auto p = V::add (q0, V::mul (q1, z4));
        return V::add (r, V::mul (V::mul (r, z), p));
    }

    template <typename V>
    inline typename V::D tanhKernel (typename V::D d) noexcept
    {
        // 9.5 first: a NaN passes the minimum and stays NaN; from 9.5 on the result rounds to 1.
        const auto signMask = V::set (-0.0);
        const auto a = V::min (V::set (9.5), V::andNot (signMask, d));
        const auto y = V::add (a, a);
        const auto n = V::sub (V::add (V::mul (y, V::set (log2e)), V::set (shifter)), V::set (shifter));
        const auto r = V::sub (V::sub (y, V::mul (n, V::set (ln2Hi))), V::mul (n, V::set (ln2Lo)));
        const auto r2 = V::mul (r, r), r4 = V::mul (r2, r2), r8 = V::mul (r4, r4);
        auto pair = [r] (double c0, double c1) { return V::add (V::set (c0), V::mul (V::set (c1), r)); };
        const auto p = V::add (V::add (V::add (pair (e2, e3), V::mul (pair (e4, e5), r2)),
                                       V::mul (V::add (pair (e6, e7), V::mul (pair (e8, e9), r2)), r4)),
                               V::mul (V::set (e10), r8));
        const auto scale = V::powerOfTwo (n);
        const auto e = V::add (V::mul (scale, V::add (r, V::mul (r2, p))), V::sub (scale, V::set (1.0)));
        return V::bitOr (V::bitAnd (signMask, d), V::div (e, V::add (e, V::set (2.0))));
    }

    // tanh (x s) / d for every whole vector in n, product and quotient in float as the
    // single-value form rounds them; returns how many were done.
    template <typename V>
    inline int tanhOfProductsOver (const float* x, const float* s, const float* d, float* out, int n) noexcept
    {
        int i = 0;
        for (; i + V::lanes <= n; i += V::lanes)
            V::storeQuotient (out + i, tanhKernel<V> (V::loadProduct (x + i, s + i)), d + i);
        return i;
    }

    template <typename V>
    inline typename V::D sineOfCycleKernel (const float* f) noexcept
    {
        const auto x = V::loadScaled (f, 6.283185307179586f);
        const auto n = V::sub (V::add (V::mul (x, V::set (1.0 / piHi)), V::set (shifter)), V::set (shifter));
        const auto r = V::sub (V::sub (x, V::mul (n, V::set (piHi))), V::mul (n, V::set (piLo)));
        return V::bitXor (sinReducedKernel<V> (r), V::oddSign (n));
    }

    template <typename V>
    inline typename V::D cosineOfHalfCycleKernel (const float* f) noexcept
    {
        const auto x = V::loadScaled (f, 3.14159265358979f);
        return sinReducedKernel<V> (V::add (V::sub (V::set (halfPiHi), x), V::set (halfPiLo)));
    }
}
}
