/*
 * Computes FSCX one bit at a time with GMP's bit test, from bitX up through bit and fscx to
 * fscxRevolve, which feeds each result back in while y stays fixed.
 */
#include "fscx/fscx_reference.hpp"

namespace tessarilkex::reference {
namespace {

std::int64_t bitAt(const mpz_class& x, std::int64_t k) {
  return mpz_tstbit(x.get_mpz_t(), static_cast<mp_bitcnt_t>(k));
}

}  // namespace

std::int64_t bitX(const mpz_class& x, std::int64_t pos, std::int64_t s) {
  if (pos == 0) return bitAt(x, 1) ^ bitAt(x, 0) ^ bitAt(x, s - 1);
  if (pos == s - 1) return bitAt(x, 0) ^ bitAt(x, s - 1) ^ bitAt(x, s - 2);
  return bitAt(x, pos + 1) ^ bitAt(x, pos) ^ bitAt(x, pos - 1);
}

mpz_class bit(const mpz_class& up, const mpz_class& down, std::int64_t posU, std::int64_t posD,
              std::int64_t s) {
  return mpz_class(static_cast<unsigned long>(bitX(up, posU, s) ^ bitX(down, posD, s)));
}

mpz_class fscx(const mpz_class& up, const mpz_class& down, std::int64_t s) {
  mpz_class result = 0;
  // Position 0 goes in first and ends as bit s - 1, so the result comes out bit-reversed: s = 4,
  // up = 1, down = 0 appends 1, 1, 0, 1, giving 13.
  for (std::int64_t c = 0; c < s; ++c) {
    result <<= 1;
    result += bit(up, down, c, c, s);
  }
  return result;
}

mpz_class fscxRevolve(const mpz_class& x, const mpz_class& y, std::int64_t passes, std::int64_t s) {
  mpz_class result = x;
  for (std::int64_t i = 0; i < passes; ++i) result = fscx(result, y, s);
  return result;
}

}  // namespace tessarilkex::reference
