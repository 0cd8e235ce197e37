// A basis of the span of many vectors of GF(2)^bits by dense elimination
// (M4RI). Internal to the library.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <functional>
#include <span>
#include <stop_token>
#include <vector>

namespace tessarilkex {

// fill(i, row) writes vector i into row (ceil(bits / 64) words, zero on
// entry; bits at and above `bits` must stay zero).
using RowFill = std::function<void(std::uint64_t i, std::span<std::uint64_t> row)>;

// A basis of the span of vectors 0 .. count - 1. Checks room for the matrix
// and its elimination, then for the basis, before making either
// (std::bad_alloc: M4RI itself aborts on a failed allocation). Polls stop
// while filling the rows and between the steps; the elimination itself, a
// second or two at 16384 x 16384, is one step.
std::vector<mpz_class> denseSpan(std::uint64_t bits, std::uint64_t count, const RowFill& fill,
                                 const std::stop_token& stop);

}  // namespace tessarilkex
