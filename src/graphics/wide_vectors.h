// On x86-64 Linux, a routine whose loops the compiler vectorizes can carry a
// second copy compiled for AVX2, 32 bytes at a time, which the loader picks
// once where the processor has it; elsewhere (WebAssembly, other systems) it
// is compiled once, for the baseline. Integer work only: both copies give the
// same bytes. A ThreadSanitizer build takes the baseline alone: the loader
// picks the copy before the sanitizer is ready, which crashes it.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define QUEXAL_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUEXAL_THREAD_SANITIZER 1
#endif
#endif

#if defined(__x86_64__) && defined(__linux__) && defined(__has_attribute) && \
    !defined(QUEXAL_THREAD_SANITIZER)
#if __has_attribute(target_clones)
#define QUEXAL_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#endif
#endif
#ifndef QUEXAL_WIDE_VECTORS
#define QUEXAL_WIDE_VECTORS
#endif
