#pragma once

// Marks a processing function to be compiled twice, with every helper it calls inlined: for the
// baseline and for AVX2, chosen when the plug-in loads on processors that have it (four doubles or
// eight floats a step). AVX2 alone has no fused multiply-add, so every value is the same bit for
// bit whichever copy runs.
#if defined(TESSARAN_AVX2_KERNELS) && defined(__GNUC__) && ! defined(__clang__)
 #define TESSARAN_VECTOR_CLONES __attribute__ ((target_clones ("avx2", "default"), flatten))
#else
 #define TESSARAN_VECTOR_CLONES
#endif
