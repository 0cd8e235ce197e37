// The agreeing sizes decided from their closed form.
//
// docs/agreeing-sizes.md proves that, for s >= 2, the parties of an exchange
// agree for every draw exactly when s = 2^k * (2^j - 1) with k >= 2 and j odd,
// and that L^s is the identity exactly when s = 2^k * (2^j - 1) with k >= 1
// and j odd. Both are read off the binary digits of s: k is the number of
// trailing zeros, t = s / 2^k the odd part, and t = 2^j - 1 when t + 1 is a
// power of two, j being its number of trailing zeros.
//
// The ring computation that decides the same sizes without the theorem lives
// in agreement_ring.cpp; the tests and tessaril-sizes -check-form compare the
// two.
#include <bit>
#include <cstdint>
#include <tessarilkex/agreement.hpp>

#include "agreement/size_split.hpp"

namespace tessarilkex {
namespace {

// s = 2^k * t, t odd, with k >= minimumTwos and t = 2^j - 1, j odd; s >= 2.
constexpr bool hasAgreeingForm(std::int64_t s, int minimumTwos) {
  const auto [k, t] = splitSize(static_cast<std::uint64_t>(s));
  return k >= minimumTwos && mersenneExponent(t) % 2 == 1;
}

}  // namespace

bool isAgreeingSize(std::int64_t s) {
  return s <= 1 || hasAgreeingForm(s, 2);
}

bool revolvesToIdentity(std::int64_t s) {
  return s <= 1 || hasAgreeingForm(s, 1);
}

}  // namespace tessarilkex
