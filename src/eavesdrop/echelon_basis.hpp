// A basis of a subspace of GF(2)^n in echelon form, on words, with an
// optional tag per vector that follows it through the elimination (the
// combination of inputs it came from, or any other linear image of it).
// Internal to the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fscx/fscx_words.hpp"

namespace tessarilkex {

class EchelonBasis {
 public:
  // Vectors of `bits` bits (ceil(bits / 64) words), tags of `tagWords` words.
  EchelonBasis(std::uint64_t bits, std::size_t tagWords);

  std::size_t words() const { return words_; }
  std::size_t rank() const { return pivots_.size(); }

  // Reduces v (and tag alongside) by the basis until its leading bit is one
  // no basis vector leads with. When v is then non-zero it joins the basis,
  // with its tag, and add returns true; otherwise v is zero, tag holds the
  // image of a combination of inputs that sums to zero, and it returns false.
  // Cost: at most rank() XORs of O(bits / 64 + tagWords) words.
  bool add(std::span<words::Word> v, std::span<words::Word> tag);

  // Clears every bit of v that some basis vector leads with, from the top,
  // XORing tag alongside. Returns whether v ends up zero, that is whether it
  // lay in the span. Cost: as add.
  bool reduce(std::span<words::Word> v, std::span<words::Word> tag) const;

  // The basis vectors, in the order they joined.
  std::span<const words::Word> vector(std::size_t i) const;

 private:
  std::size_t words_, tagWords_, stride_;
  std::vector<words::Word> rows_;           // vector then tag, stride_ words each
  std::vector<std::int64_t> rowLeadingAt_;  // by bit: the row leading there, or -1
  std::vector<std::uint64_t> pivots_;       // by row: its leading bit
};

}  // namespace tessarilkex
