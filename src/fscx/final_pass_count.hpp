// The number of FSCX passes that turn a peer's public value into a final
// value. Internal to the library: FA and eavesdrop must count alike.
#pragma once

#include <cstdint>

namespace tessarilkex {

// s - p, or 0 when s <= p. Computed in unsigned arithmetic: exact for every
// pair of 64-bit sizes with s > p, up to 2^64 - 1 when p is very negative,
// where the signed difference would overflow.
constexpr std::uint64_t finalPassCount(std::int64_t s, std::int64_t p) {
  return s > p ? static_cast<std::uint64_t>(s) - static_cast<std::uint64_t>(p) : 0;
}

}  // namespace tessarilkex
