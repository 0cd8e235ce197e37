#include "gf2_polynomial.hpp"

#include <bit>
#include <cstddef>
#include <utility>

namespace tessarilkex::gf2 {
namespace {

using words::kWordBits;
using words::Word;

// The degree of the polynomial in the first `used` words of p; -1 when they
// are all zero. Returns the count of words that are still used through
// `used`.
std::int64_t degreeOf(const std::vector<Word>& p, std::size_t& used) {
  while (used > 0 && p[used - 1] == 0) --used;
  if (used == 0) return -1;
  return static_cast<std::int64_t>((used - 1) * kWordBits + std::bit_width(p[used - 1])) - 1;
}

// a ^= b * x^shift over the first `words` words of b. a has room for them.
void xorShifted(Word* a, const Word* b, std::size_t words, std::uint64_t shift) {
  const std::size_t offset = shift / kWordBits;
  const unsigned bits = shift % kWordBits;
  Word* out = a + offset;
  if (bits == 0) {
    for (std::size_t i = 0; i < words; ++i) out[i] ^= b[i];
    return;
  }
  out[0] ^= b[0] << bits;
  for (std::size_t i = 1; i < words; ++i)
    out[i] ^= (b[i] << bits) | (b[i - 1] >> (kWordBits - bits));
  out[words] ^= b[words - 1] >> (kWordBits - bits);
}

}  // namespace

std::int64_t gcdDegree(std::vector<Word> a, std::vector<Word> b) {
  // One spare word, which a shifted XOR may touch past the leading word.
  a.push_back(0);
  b.push_back(0);
  std::size_t usedA = a.size(), usedB = b.size();
  std::int64_t degA = degreeOf(a, usedA), degB = degreeOf(b, usedB);
  if (degA < degB) {
    std::swap(a, b);
    std::swap(usedA, usedB);
    std::swap(degA, degB);
  }
  while (degB >= 0) {
    // a = a mod b: each step clears the leading term of a.
    while (degA >= degB) {
      xorShifted(a.data(), b.data(), usedB, static_cast<std::uint64_t>(degA - degB));
      degA = degreeOf(a, usedA);
    }
    std::swap(a, b);
    std::swap(usedA, usedB);
    std::swap(degA, degB);
  }
  return degA;
}

}  // namespace tessarilkex::gf2
