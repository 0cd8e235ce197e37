// Whether this build runs under a sanitizer that brings memory of its own.
#pragma once

namespace tessaril::sanitizers {

// AddressSanitizer, ThreadSanitizer and MemorySanitizer replace malloc with
// allocators of their own and reserve terabytes of address space for their
// shadow memory: glibc's heap calls (malloc_trim) then concern an arena that
// malloc never set up, and a process under a low address-space limit cannot
// even start.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kShadowMemory = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
inline constexpr bool kShadowMemory = true;
#else
inline constexpr bool kShadowMemory = false;
#endif
#else
inline constexpr bool kShadowMemory = false;
#endif

}  // namespace tessaril::sanitizers
