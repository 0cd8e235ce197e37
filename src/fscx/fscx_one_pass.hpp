// FSCX on words in one pass: the XOR of the operands, the neighbour mix and
// the reversal fused, each input word read once and each output word written
// once. Internal to the library.
//
// With v = a ^ b on s-bit vectors, out = R(M(v)): word w of out is the 64-bit
// window of M(v) that starts at bit 64(n - 1 - w) - pad, bit-reversed, and
// word k of M(v) needs words k - 1 .. k + 1 of v; so output word n - 1 - k is
// made from input words k - 2 .. k + 1, and the words are walked from the
// least significant input word up while the output fills from its top down.
#pragma once

#include <cstddef>
#include <span>

#include "fscx/fscx_words.hpp"
#include "fscx/kernel_loops.hpp"

namespace tessarilkex::words {

// out = the s-bit reversal of M(a ^ b), M = 1 + rho + rho^-1: fscx on words.
// a and b are the operands' words, least significant first; either may be
// shorter than the vector (missing words read as zero, so an empty span is
// the value 0) or longer (words past it, and the bits at s and above, are
// ignored). out holds layout.words words and overlaps neither operand.
// Cost: O(s / 64), one read of each input word and one write of each output
// word; never allocates. Uses the best loop the CPU has (bestLoop).
void reverseMixXor(const Layout& layout, std::span<const Word> a, std::span<const Word> b,
                   std::span<Word> out);

// reverseMixXor on the given loop, which hasLoop must report.
void reverseMixXor(Loop loop, const Layout& layout, std::span<const Word> a,
                   std::span<const Word> b, std::span<Word> out);

}  // namespace tessarilkex::words
