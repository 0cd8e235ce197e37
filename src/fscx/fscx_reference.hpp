// The literal, position-by-position FSCX: slow and obviously right. The fast
// kernels in fscx.cpp are tested against it; nothing else calls it.
#pragma once

#include <gmpxx.h>

#include <cstdint>

namespace tessarilkex::reference {

// The neighbourhood bit of x at pos (0 <= pos <= s-1): bits pos+1, pos, pos-1,
// wrapping at 0 and s-1, the test for pos = 0 first (so at s = 1 it reads bit 1).
std::int64_t bitX(const mpz_class& x, std::int64_t pos, std::int64_t s);

// bitX(up, posU) ^ bitX(down, posD), as a big integer.
mpz_class bit(const mpz_class& up, const mpz_class& down, std::int64_t posU, std::int64_t posD,
              std::int64_t s);

// Shift left, add bit(up, down, c, c), for c = 0 .. s-1: O(s^2 / 64).
mpz_class fscx(const mpz_class& up, const mpz_class& down, std::int64_t s);

// passes iterations of fscx(result, y); x when passes <= 0.
mpz_class fscxRevolve(const mpz_class& x, const mpz_class& y, std::int64_t passes, std::int64_t s);

}  // namespace tessarilkex::reference
