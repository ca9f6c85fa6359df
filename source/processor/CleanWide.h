#pragma once

// The Clean quality's per-sample loops are built twice, for the baseline processor and for AVX2
// (eight floats at a time), the version chosen once at load by the processor's features. The
// operations and their order are the same in both: only the vectors' width differs.
#if defined(__x86_64__) && defined(__GNUC__) && defined(__linux__) && ! defined(TESSARAN_NO_WIDE_CLONES)
 #define TESSARAN_WIDE_CLONES __attribute__ ((target_clones ("avx2", "default")))
#else
 #define TESSARAN_WIDE_CLONES
#endif
