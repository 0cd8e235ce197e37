#include "eavesdrop/echelon_basis.hpp"

#include <algorithm>
#include <bit>

namespace tessarilkex {

using words::kWordBits;
using words::Word;

EchelonBasis::EchelonBasis(std::uint64_t bits, std::size_t tagWords)
    : words_(static_cast<std::size_t>((bits + kWordBits - 1) / kWordBits)),
      tagWords_(tagWords),
      stride_(words_ + tagWords),
      rowLeadingAt_(static_cast<std::size_t>(bits), -1) {}

namespace {

// v ^= row over `words` words.
void xorInto(Word* v, const Word* row, std::size_t words) {
  for (std::size_t i = 0; i < words; ++i) v[i] ^= row[i];
}

}  // namespace

bool EchelonBasis::add(std::span<Word> v, std::span<Word> tag) {
  for (std::size_t w = words_; w-- > 0;) {
    while (v[w] != 0) {
      const std::uint64_t bit = w * kWordBits + static_cast<unsigned>(std::bit_width(v[w])) - 1;
      const std::int64_t row = rowLeadingAt_[bit];
      if (row < 0) {
        rowLeadingAt_[bit] = static_cast<std::int64_t>(pivots_.size());
        pivots_.push_back(bit);
        rows_.insert(rows_.end(), v.begin(), v.begin() + static_cast<std::ptrdiff_t>(words_));
        rows_.insert(rows_.end(), tag.begin(),
                     tag.begin() + static_cast<std::ptrdiff_t>(tagWords_));
        return true;
      }
      // The row has no bit above its leading one: words w + 1 and up stay.
      const Word* r = rows_.data() + static_cast<std::size_t>(row) * stride_;
      xorInto(v.data(), r, w + 1);
      xorInto(tag.data(), r + words_, tagWords_);
    }
  }
  return false;
}

bool EchelonBasis::reduce(std::span<Word> v, std::span<Word> tag) const {
  for (std::size_t w = words_; w-- > 0;) {
    // The bits of this word still to look at, from the top.
    Word pending = v[w];
    while (pending != 0) {
      const unsigned top = static_cast<unsigned>(std::bit_width(pending)) - 1;
      pending &= ~(Word{1} << top);
      const std::int64_t row = rowLeadingAt_[w * kWordBits + top];
      if (row < 0) continue;
      const Word* r = rows_.data() + static_cast<std::size_t>(row) * stride_;
      xorInto(v.data(), r, w + 1);
      xorInto(tag.data(), r + words_, tagWords_);
      pending = v[w] & ((Word{1} << top) - 1);
    }
  }
  return std::all_of(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(words_),
                     [](Word x) { return x == 0; });
}

std::span<const Word> EchelonBasis::vector(std::size_t i) const {
  return std::span(rows_).subspan(i * stride_, words_);
}

}  // namespace tessarilkex
