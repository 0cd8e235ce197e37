// Whether this build runs under a sanitizer that reserves its own memory.
#pragma once

namespace testsupport {

// AddressSanitizer and ThreadSanitizer reserve terabytes of address space for
// their shadow memory, so a test that limits a child's address space (or
// measures its memory) cannot run in such a build.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kShadowMemory = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kShadowMemory = true;
#else
inline constexpr bool kShadowMemory = false;
#endif
#else
inline constexpr bool kShadowMemory = false;
#endif

}  // namespace testsupport
