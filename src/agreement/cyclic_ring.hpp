// The ring GF(2)[x]/(x^n - 1) on words, as far as the agreement analysis uses
// it. Internal to the library.
//
// An element is an n-bit vector, bit i the coefficient of x^i, so that
// multiplying by x rotates left by one bit. On s-bit values the map
// M = 1 + rho + rho^-1 of FSCX is multiplication by m = 1 + x + x^-1, and
// since squaring is linear in characteristic 2, m^(2^i) = 1 + x^(2^i) +
// x^-(2^i): a power of m is one sparse product per binary digit of the
// exponent, O(n / 64) word operations each, never a dense product.
#pragma once

#include <cstdint>
#include <vector>

#include "fscx/fscx_words.hpp"

namespace tessarilkex {

class CyclicRing {
 public:
  // Elements carry one zero word past their last word, which the products
  // read.
  using Element = std::vector<words::Word>;

  // The ring for n >= 2. Cost: O(n / 64) words of memory for the scratch.
  explicit CyclicRing(std::uint64_t n);

  std::uint64_t size() const { return layout_.bits; }
  const words::Layout& layout() const { return layout_; }

  // The element x^e, e < n.
  Element monomial(std::uint64_t e) const;

  // x^(2^i) is x^twoPower(i), for i < 64.
  std::uint64_t twoPower(int i) const;

  // v = v * (1 + x^k + x^-k).
  void timesTrinomial(Element& v, std::uint64_t k);

  // v = v * (x^k + x^-k).
  void timesBinomial(Element& v, std::uint64_t k);

  // m^e: one sparse product per set bit of e.
  Element mToThe(std::uint64_t e);

  // The reversal of the n bits (bit i goes to bit n - 1 - i), which is the
  // ring's automorphism x -> x^-1 followed by a multiplication by x^(n-1).
  Element reversed(const Element& v) const;

 private:
  words::Layout layout_;
  std::vector<std::uint64_t> twoPowers_;
  Element zero_, scratch_;
};

}  // namespace tessarilkex
