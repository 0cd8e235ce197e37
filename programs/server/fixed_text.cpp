/*
 * Fills one fixed array: numbers go through append as digits, so a single bounds check cuts both
 * alike, while endLine makes its own room.
 */
#include "fixed_text.hpp"

#include <algorithm>
#include <charconv>

namespace tessaril::server {

FixedText& FixedText::append(std::string_view piece) noexcept {
  // size_ never exceeds kCapacity, so the subtraction cannot wrap; with 250 bytes held, 6 of a
  // 10-byte piece are taken.
  const std::size_t taken = std::min(piece.size(), kCapacity - size_);
  std::copy_n(piece.data(), taken, text_.data() + size_);
  size_ += taken;
  return *this;
}

FixedText& FixedText::appendNumber(std::uint64_t value) noexcept {
  char digits[20];  // the most a 64-bit value takes
  const auto* const end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  return append(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

FixedText& FixedText::endLine() noexcept {
  if (size_ == kCapacity) --size_;
  text_[size_++] = '\n';
  return *this;
}

}  // namespace tessaril::server
