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

namespace tessarilkex::room {

void checkRoomForBytes(std::uint64_t bytes) {
  if (bytes == 0) return;
  if (bytes > (std::uint64_t{1} << 47)) throw std::bad_alloc();
  void* probe = mmap(nullptr, static_cast<std::size_t>(bytes), PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (probe == MAP_FAILED) throw std::bad_alloc();
  munmap(probe, static_cast<std::size_t>(bytes));
}

void requireRoomForBasis(std::uint64_t bits, std::uint64_t count) {
  if (bits > kMaxValueBits) throw std::bad_alloc();
  // Each value: its limbs, two more, malloc's header; and its mpz_t in the
  // vector. No product below overflows once each factor is under 2^47.
  const std::uint64_t bytesPerValue = (bits / 64 + 3) * 8 + 16 + sizeof(mpz_class);
  if (count > (std::uint64_t{1} << 47) / bytesPerValue) throw std::bad_alloc();
  checkRoomForBytes(bytesPerValue * count);
}

}  // namespace tessarilkex::room
