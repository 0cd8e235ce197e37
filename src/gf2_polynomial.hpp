// Polynomials over GF(2) on words, as far as the agreement rank needs them.
// Internal to the library.
//
// A polynomial of degree below 64 * n is n words, least significant word
// first, bit i of the whole the coefficient of x^i.
#pragma once

#include <cstdint>
#include <vector>

#include "fscx_words.hpp"

namespace tessarilkex::gf2 {

// The degree of gcd(a, b), by Euclid's algorithm on words; -1 when both are
// zero. The vectors are taken by value and used as scratch.
// Cost: O(deg a * deg b / 64) word operations (shift-and-XOR steps, each
// over the words of the smaller operand), no memory beyond the arguments.
std::int64_t gcdDegree(std::vector<words::Word> a, std::vector<words::Word> b);

}  // namespace tessarilkex::gf2
