/// @file
/// @brief Whether values of a given size can be had, asked before GMP is.
///
/// GMP ends the process when its allocation function finds no memory. Every
/// call of the library that makes values checks here first and throws
/// std::bad_alloc instead; code that makes GMP values of its own beside the
/// library's (the Python module, a program copying a public value) makes the
/// same check before it asks GMP, and counts GMP's own temporaries as
/// values. As GMP 6.2 does it:
/// - `mpz_get_str` into a caller's buffer: none for bases 2, 4, 8, 16 and
///   32; otherwise a copy of the value and a table of powers about its size
///   (two values of its bits); with no buffer, also the text (a value of
///   8 bits per digit).
/// - `mpz_set_str`: one byte per digit (a value of 8 bits per digit), the
///   result, and for bases other than powers of two a table of powers of the
///   result's size.
/// - `mpz_urandomb(v, state, n)`: the result (n bits); `mpz_urandomm(v,
///   state, bound)` the result and a copy of the bound.
/// - A copy (`mpz_class` copy, `mpz_set`): the copy, the source's bits.
#pragma once

#include <cstdint>
#include <tessarilkex/export.hpp>

namespace tessarilkex::room {

/// @brief Throws std::bad_alloc unless `values` new values of `bits` bits
/// each can be made now, one after another, by GMP's allocation.
///
/// Refuses bits past what a GMP value can hold (a little under 2^37) and
/// counts whose bytes pass 2^64. Each value is counted with its allocation
/// block's overhead, and the whole with the margin the C library's
/// allocator asks the system for beyond a request when its heap grows
/// (128 KiB), so that the values fit however GMP's requests for them are
/// served. Every size is checked, one bit included.
///
/// Cost: one block of all their bytes from the allocator GMP's default
/// functions use, and its release (about 20 ns once the heap has grown to
/// it: no system call); from 2^24 bits (2 MiB) a value, a block for each
/// value, as GMP asks for them (a call at that size costs a hundred
/// microseconds and more). Keeps and touches no memory; thread-safe.
///
/// What it cannot see: memory that another thread takes between this check
/// and GMP's allocation.
TESSARILKEX_API void checkRoomForValues(std::uint64_t bits, unsigned values);

}  // namespace tessarilkex::room
