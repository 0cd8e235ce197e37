#include "agreement/cyclic_ring.hpp"

#include <span>

#include "fscx/word_bits.hpp"

namespace tessarilkex {

CyclicRing::CyclicRing(std::uint64_t n)
    : layout_(n), twoPowers_(64), zero_(layout_.words + 1), scratch_(layout_.words + 1) {
  std::uint64_t power = 1 % n;
  for (auto& shift : twoPowers_) {
    shift = power;
    power = (2 * power) % n;  // power < n <= 2^63, so no wrap
  }
}

CyclicRing::Element CyclicRing::monomial(std::uint64_t e) const {
  Element v(layout_.words + 1);
  v[e / words::kWordBits] = words::Word{1} << (e % words::kWordBits);
  return v;
}

std::uint64_t CyclicRing::twoPower(int i) const {
  return twoPowers_[static_cast<std::size_t>(i)];
}

void CyclicRing::timesTrinomial(Element& v, std::uint64_t k) {
  words::applyFactorXor(layout_, v, k, std::span(zero_).first(layout_.words),
                        std::span(scratch_).first(layout_.words));
  v.swap(scratch_);
}

void CyclicRing::timesBinomial(Element& v, std::uint64_t k) {
  // (1 + x^k + x^-k)v + v.
  words::applyFactorXor(layout_, v, k, std::span(v).first(layout_.words),
                        std::span(scratch_).first(layout_.words));
  v.swap(scratch_);
}

CyclicRing::Element CyclicRing::mToThe(std::uint64_t e) {
  Element v = monomial(0);
  for (int i = 0; e != 0; e >>= 1, ++i)
    if ((e & 1) != 0) timesTrinomial(v, twoPower(i));
  return v;
}

CyclicRing::Element CyclicRing::reversed(const Element& v) const {
  // Reverse all 64 * words bits, then shift the unused top bits, now at the
  // bottom, out.
  const std::size_t n = layout_.words;
  Element whole(n + 1);
  for (std::size_t w = 0; w < n; ++w) whole[n - 1 - w] = words::reverseWord(v[w]);
  if (layout_.pad == 0) return whole;
  Element out(n + 1);
  for (std::size_t w = 0; w < n; ++w)
    out[w] = (whole[w] >> layout_.pad) | (whole[w + 1] << (words::kWordBits - layout_.pad));
  return out;
}

}  // namespace tessarilkex
