// Short lines put together on the stack, for the paths that must not allocate.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tessaril::server {

// Up to kCapacity bytes of text held in place; whatever does not fit is cut
// off. For the server's log lines, which must be made when memory has run
// out. Never allocates and never throws.
class FixedText {
 public:
  static constexpr std::size_t kCapacity = 256;

  FixedText& append(std::string_view piece) noexcept;
  // `value` in decimal.
  FixedText& appendNumber(std::uint64_t value) noexcept;
  // A line feed at the end, in the place of the last byte when the text is full.
  FixedText& endLine() noexcept;
  std::string_view view() const noexcept { return {text_.data(), size_}; }

 private:
  std::array<char, kCapacity> text_{};
  std::size_t size_ = 0;
};

}  // namespace tessaril::server
