// s-bit cyclic vectors held in 64-bit words, and the few word-parallel
// operations the FSCX kernels are made of. Internal to the library.
//
// A vector of s bits (s >= 2) occupies ceil(s / 64) words, least significant
// word first, and is always kept clean: its bits at s and above are zero.
// Every operation reads and writes caller-provided buffers, never allocates,
// and costs O(s / 64); outputs must not overlap inputs unless a call says so.
#pragma once

#include <gmpxx.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "fscx/kernel_loops.hpp"

namespace tessarilkex::words {

using Word = std::uint64_t;
inline constexpr unsigned kWordBits = 64;

// The geometry of s-bit vectors for one s >= 2.
struct Layout {
  explicit Layout(std::uint64_t s);

  std::uint64_t bits;  // s
  std::size_t words;   // ceil(s / 64)
  unsigned pad;        // 64 * words - s, 0..63: unused bits of the last word
  Word topMask;        // the used bits of the last word
};

// The words of an operand x as the kernels read it: x's own limbs, or, when x
// is negative, those of its low s bits (its two's complement, as mpz_tstbit
// reads it), held here. Least significant first, at most the vector's words
// and possibly fewer (the missing ones are zero); the top one may carry bits
// at s and above, which each kernel ignores. Cost: O(1) for x >= 0; for a
// negative x, a new value of s bits.
class OperandWords {
 public:
  // The values it makes: the copy of a negative operand's low bits.
  static constexpr unsigned kValues = 1;

  OperandWords(const Layout& layout, const mpz_class& x);
  OperandWords(const OperandWords&) = delete;
  OperandWords& operator=(const OperandWords&) = delete;

  std::span<const Word> words() const { return {mpz_limbs_read(src_), size_}; }

 private:
  mpz_class lowBits_;
  mpz_srcptr src_;
  std::size_t size_;
};

// out = the low s bits of x, a clean vector.
void load(const Layout& layout, const OperandWords& x, std::span<Word> out);

// x = the value of the clean vector in; allocates x's limbs.
void store(std::span<const Word> in, mpz_class& x);

// out = (1 + rho^k + rho^-k)(v) ^ addend, the rotation amount k taken mod s.
// v must hold one more word than the vector, set to zero (rotated windows read
// one word past the end); out overlaps neither v nor addend.
// Uses the best loop the CPU has (bestLoop).
void applyFactorXor(const Layout& layout, std::span<const Word> v, std::uint64_t k,
                    std::span<const Word> addend, std::span<Word> out);

// applyFactorXor on the given loop, which hasLoop must report.
void applyFactorXor(Loop loop, const Layout& layout, std::span<const Word> v, std::uint64_t k,
                    std::span<const Word> addend, std::span<Word> out);

}  // namespace tessarilkex::words
