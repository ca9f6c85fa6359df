#pragma once

// The Clean quality's per-sample loops are built twice, for the baseline processor and for AVX2
// (eight floats at a time), the version chosen once at load by the processor's features. The
// operations and their order are the same in both: only the vectors' width differs. The
// thread sanitizer's runtime is not up yet when the choice is made at load (the program would
// crash before main), so its builds keep the baseline loops alone.
#if defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define TESSARAN_THREAD_SANITIZER 1
 #endif
#endif
#if defined(__SANITIZE_THREAD__)
 #define TESSARAN_THREAD_SANITIZER 1
#endif

#if defined(__x86_64__) && defined(__GNUC__) && defined(__linux__) && ! defined(TESSARAN_NO_WIDE_CLONES) \
    && ! defined(TESSARAN_THREAD_SANITIZER)
 #define TESSARAN_WIDE_CLONES __attribute__ ((target_clones ("arch=x86-64-v3", "default")))
#else
 #define TESSARAN_WIDE_CLONES
#endif
