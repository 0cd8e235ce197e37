// Keeping GMP from ending the process on a large size or a short memory.
// Internal to the library; the check itself is public
// (<tessarilkex/room_for_values.hpp>), for code that makes values beside the
// library's.
//
// GMP aborts, with a line on standard error, when a value would need more
// limbs than its int-sized count can hold ("overflow in mpz type", a little
// under 2^37 bits) and when its allocation function finds no memory. The
// library's calls promise std::bad_alloc instead, so each call that makes
// values first checks here that all the values it is about to make can be
// made, at every size, and throws before GMP is asked.
//
// Why a check up front and not allocation functions that recover: GMP's
// allocation functions are one setting for the whole process
// (mp_set_memory_functions). A program embedding this library, or another
// extension module of the same interpreter, may have made that setting for
// itself, so a library must not take it over. And GMP requires them never to
// return on failure: a throw or longjmp through GMP would leave half-updated
// values and its temporary blocks behind. So the setting is left alone and
// the memory is asked for here instead, of the allocator GMP's default
// functions use and the way they will ask for it: the values' bytes, with a
// margin for the heap's growth, taken and released at once, so that the
// heap has grown to hold them (in one block below 2 MiB a value, a block
// each from there). Asking the allocator, not the system (a trial mapping),
// counts what the heap already holds free. The same limits decide the
// check and GMP's allocations (RLIMIT_AS, RLIMIT_DATA, the kernel's
// overcommit accounting), so allocations that add up to no more than the
// check got succeed as well. Checking every value at every size costs about
// 20 ns a call (BENCHMARKS.md). Memory that another thread of the process
// takes between the check and GMP's allocation can still make GMP abort;
// only process-wide allocation functions could close that window.
//
// The programs, which own their process, could set such functions (ones that
// end it with their out-of-memory line). They do not: the one check serves
// every process alike, the Python module's included, and a function that
// ended the process would hide a call that missed its check, which the
// programs' memory-limit scans now show.
#pragma once

#include <gmpxx.h>

#include <climits>
#include <cstdint>
#include <tessarilkex/room_for_values.hpp>

namespace tessarilkex::room {

// The most bits a call's values may have. GMP counts a value's limbs in an
// int, and a call may make values up to two limbs longer than s bits (2^s
// itself, a shift's spare limb).
inline constexpr std::uint64_t kMaxValueBits = (std::uint64_t{INT_MAX} - 2) * 64;

// checkRoomForValues, under the name the library's calls use.
inline void requireRoomForValues(std::uint64_t bits, unsigned values) {
  checkRoomForValues(bits, values);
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

// Throws std::bad_alloc unless `bytes` bytes can be had now from the
// allocator (checkRoomForValues' question, for memory that is not GMP's:
// NTL's polynomials, M4RI's matrix). Cost: one block and its release.
void checkRoomForBytes(std::uint64_t bytes);

// Throws std::bad_alloc unless `count` values of `bits` bits each, and the
// vector that holds them, can be had at once: checkRoomForBytes of their
// blocks, at every size (a basis is many small values).
void requireRoomForBasis(std::uint64_t bits, std::uint64_t count);

}  // namespace tessarilkex::room
