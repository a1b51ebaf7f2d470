// On x86-64 Linux, a routine whose loops the compiler vectorizes can carry
// copies compiled for AVX-512 (x86-64-v4, 64 bytes at a time) and AVX2 (32
// bytes), of which the loader picks once the widest the processor has;
// elsewhere (WebAssembly, other systems) it is compiled once, for the
// baseline. Integer work only: every copy gives the same bytes. A ThreadSanitizer build takes the
// baseline alone: the loader picks the copy before the sanitizer is ready, which crashes it.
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
#define QUEXAL_WIDE_VECTORS __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#endif
#endif
#ifndef QUEXAL_WIDE_VECTORS
#define QUEXAL_WIDE_VECTORS
#endif
