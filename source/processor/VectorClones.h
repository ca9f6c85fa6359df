#pragma once

#include "FastMath.h"

// The stages' and the limiter's processing is compiled twice, with every helper whose body the
// file sees inlined (calls into other files and the maths library stay calls): for the baseline
// and for AVX2 (four doubles or eight floats a step), the copy picked by the same flag as the
// maths kernels (set once when the plug-in loads; tests switch it off to run the baseline copy).
// AVX2 alone has no fused multiply-add and the audio sources are built without contraction, so
// both copies give the same values bit for bit. A plain flag rather than the loader's indirect
// functions: those bind lazily in hosts that load plug-ins lazily (a symbol lookup on the audio
// thread) and break thread-sanitised builds.
namespace tessaran
{
#if defined(TESSARAN_AVX2_KERNELS) && defined(__GNUC__) && ! defined(__clang__)
constexpr bool hasAvx2Copy = true;
#else
constexpr bool hasAvx2Copy = false;
#endif

#if defined(TESSARAN_AVX2_KERNELS) && defined(__GNUC__) && ! defined(__clang__)
template <typename Body>
[[gnu::target ("avx2"), gnu::flatten]] inline void inAvx2Copy (Body& body) noexcept
{
    body();
}
#endif

template <typename Body>
[[gnu::flatten]] inline void inBaselineCopy (Body& body) noexcept
{
    body();
}

// Runs body (a lambda: its type makes each use a copy of its own) in the copy for this processor.
template <typename Body>
inline void inVectorCopy (Body&& body) noexcept
{
#if defined(TESSARAN_AVX2_KERNELS) && defined(__GNUC__) && ! defined(__clang__)
    if (fastmath::useAvx2)
    {
        inAvx2Copy (body);
        return;
    }
#endif
    inBaselineCopy (body);
}
}
