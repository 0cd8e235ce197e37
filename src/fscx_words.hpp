// s-bit cyclic vectors held in 64-bit words, and the few word-parallel
// operations the FSCX kernels are made of. Internal to the library.
//
// A vector of s bits (s >= 2) occupies ceil(s / 64) words, least significant
// word first, and is always kept clean: its bits at s and above are zero.
// Every operation reads and writes caller-provided buffers and never
// allocates; inputs and outputs must not overlap unless a call says so.
#pragma once

#include <gmpxx.h>

#include <cstddef>
#include <cstdint>
#include <span>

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

  // Size of the buffer repeatTwice fills.
  std::size_t twiceWords() const { return 2 * words + 1; }
};

// out = the low s bits of x (a negative x read by its two's complement, as
// mpz_tstbit reads it). O(s / 64).
void load(const Layout& layout, const mpz_class& x, std::span<Word> out);

// x = the value of the clean vector in. O(s / 64); allocates x's limbs.
void store(std::span<const Word> in, mpz_class& x);

// out = M(a ^ b), M = 1 + rho + rho^-1: each bit XORed with its two cyclic
// neighbours. O(s / 64).
void mixNeighbours(const Layout& layout, std::span<const Word> a, std::span<const Word> b,
                   std::span<Word> out);

// out = the s-bit reversal of in (bit i goes to bit s-1-i). O(s / 64).
void reverse(const Layout& layout, std::span<const Word> in, std::span<Word> out);

// twice = in | in << s (twiceWords() words), so that every rotation of in is a
// run of 64-bit windows at one fixed bit offset into twice. O(s / 64).
void repeatTwice(const Layout& layout, std::span<const Word> in, std::span<Word> twice);

// out = (1 + rho^k + rho^-k)(v) ^ addend, with twice = repeatTwice(v) and the
// rotation amount k taken mod s. out may be addend itself. O(s / 64).
void applyFactorXor(const Layout& layout, std::span<const Word> twice, std::uint64_t k,
                    std::span<const Word> addend, std::span<Word> out);

}  // namespace tessarilkex::words
