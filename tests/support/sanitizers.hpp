// Whether this build runs under a sanitizer that reserves its own memory.
#pragma once

#include "sanitizer_build.hpp"

namespace testsupport {

// A test that limits a child's address space (or measures its memory) cannot
// run in such a build: see tessaril::sanitizers::kShadowMemory.
inline constexpr bool kShadowMemory = tessaril::sanitizers::kShadowMemory;

}  // namespace testsupport
