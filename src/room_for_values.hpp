// Keeping GMP from ending the process on a large size. Internal to the library.
//
// GMP aborts, with a line on standard error, when a value would need more
// limbs than its int-sized count can hold ("overflow in mpz type", a little
// under 2^37 bits) and when its allocation function finds no memory. The
// library's calls promise std::bad_alloc instead, so each call that makes
// large values first checks here that the values it is about to make can be
// made, and throws before GMP is asked.
//
// Why a check up front and not allocation functions that throw: GMP's
// allocation functions are one setting for the whole process
// (mp_set_memory_functions), which a program embedding this library may have
// made for itself; and GMP requires them never to return on failure, since
// an exception thrown through it would leave half-updated values and its
// temporary blocks behind. So the setting is left alone and the memory is
// asked for here: the check maps as many bytes as the call's new values can
// take at once and unmaps them, untouched, before GMP allocates. The same
// limits decide both (RLIMIT_AS, the kernel's overcommit accounting), so
// allocations that add up to no more than the check got succeed as well.
// Memory that another thread of the process takes between the check and
// GMP's allocation can still make GMP abort; only process-wide allocation
// functions could close that window.
#pragma once

#include <gmpxx.h>

#include <climits>
#include <cstdint>

namespace tessarilkex::room {

// The most bits a call's values may have. GMP counts a value's limbs in an
// int, and a call may make values up to two limbs longer than s bits (2^s
// itself, a shift's spare limb).
inline constexpr std::uint64_t kMaxValueBits = (std::uint64_t{INT_MAX} - 2) * 64;

// Values shorter than this (2 MiB) are not checked: the few a call makes are
// no larger than the memory a process needs for anything else, and checking
// costs two system calls, which at these sizes would be a noticeable share
// of the call.
inline constexpr std::uint64_t kCheckedFromBits = std::uint64_t{1} << 24;

void checkRoomForValues(std::uint64_t bits, unsigned values);

// Throws std::bad_alloc unless `values` new values of `bits` bits each can be
// held at once: when bits exceeds kMaxValueBits, or when that much memory
// cannot be mapped now. Below kCheckedFromBits it returns at once.
// Cost: one comparison below kCheckedFromBits; above it, two system calls
// (mmap and munmap), whatever the size. Touches and keeps no memory.
inline void requireRoomForValues(std::uint64_t bits, unsigned values) {
  if (bits >= kCheckedFromBits) checkRoomForValues(bits, values);
}

// The bits of an s-bit value: s, or 0 when s <= 0.
constexpr std::uint64_t bitsOfSize(std::int64_t s) {
  return s > 0 ? static_cast<std::uint64_t>(s) : 0;
}

// The bits v's limbs take.
inline std::uint64_t bitsOf(const mpz_class& v) {
  return static_cast<std::uint64_t>(mpz_size(v.get_mpz_t())) * GMP_NUMB_BITS;
}

}  // namespace tessarilkex::room

namespace tessarilkex::room {

// Throws std::bad_alloc unless `bytes` bytes can be mapped now (as
// checkRoomForValues, for memory that is not GMP's: a matrix, say).
void checkRoomForBytes(std::uint64_t bytes);

// Throws std::bad_alloc unless `count` values of `bits` bits each, and the
// vector that holds them, can be had at once. Checked at every size: a basis
// is many small values. Cost: two system calls.
void requireRoomForBasis(std::uint64_t bits, std::uint64_t count);

}  // namespace tessarilkex::room
