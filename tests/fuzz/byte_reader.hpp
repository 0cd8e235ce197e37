// Carves typed values out of a fuzz input. Reading past the end yields zeros,
// so every input, however short, decodes to some case.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tessarilkex::fuzz {

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> input) : rest_(input) {}

  std::uint8_t byte() {
    if (rest_.empty()) return 0;
    const std::uint8_t b = rest_.front();
    rest_ = rest_.subspan(1);
    return b;
  }

  // Little-endian; missing bytes read as zero.
  std::uint64_t u64() {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= std::uint64_t{byte()} << (8 * i);
    return v;
  }

  // Up to n bytes, fewer when the input runs out.
  std::span<const std::uint8_t> bytes(std::size_t n) {
    const std::size_t k = std::min(n, rest_.size());
    const auto taken = rest_.first(k);
    rest_ = rest_.subspan(k);
    return taken;
  }

 private:
  std::span<const std::uint8_t> rest_;
};

}  // namespace tessarilkex::fuzz
