#include "room_for_values.hpp"

#include <sys/mman.h>

#include <cstddef>
#include <new>

namespace tessarilkex::room {

void checkRoomForValues(std::uint64_t bits, unsigned values) {
  if (bits > kMaxValueBits) throw std::bad_alloc();
  // Each value: its limbs, two more, and the page its allocation may round
  // up to. bits <= kMaxValueBits keeps the product far below 2^64 for any
  // count a call passes.
  constexpr std::uint64_t kPage = 4096;
  const std::uint64_t bytesPerValue = (bits / 64 + 3) * 8 + kPage;
  const auto bytes = static_cast<std::size_t>(bytesPerValue * values);
  void* probe = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (probe == MAP_FAILED) throw std::bad_alloc();
  munmap(probe, bytes);
}

}  // namespace tessarilkex::room
