#pragma once
// LMSX_PIXEL_LOOP marks the few whole-image loops that run on every frame.
// On x86-64 they are compiled twice, for the baseline instruction set and
// for AVX2, and the loader picks the one the processor runs; elsewhere the
// mark is empty. Results are the same either way (integer arithmetic only).
// Helpers such a loop calls should be LMSX_INLINE so that they are compiled
// into each version. Under ThreadSanitizer the mark is empty too: the loader
// runs the version chooser before the sanitizer's runtime is ready, and the
// program dies before main. This is the one place that may ask the compiler
// for clones; the build refuses them anywhere else (cmake/CheckPixelLoops.cmake).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(__SANITIZE_THREAD__)
#define LMSX_PIXEL_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define LMSX_PIXEL_LOOP
#endif

#define LMSX_INLINE [[gnu::always_inline]] inline
