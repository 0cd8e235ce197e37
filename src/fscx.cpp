// Placeholder: delegates to the literal reference until the word-parallel
// kernels land.
#include <tessarilkex/fscx.hpp>

#include "fscx_reference.hpp"

namespace tessarilkex {

mpz_class fscx(const mpz_class& up, const mpz_class& down, std::int64_t s) {
  return reference::fscx(up, down, s);
}

mpz_class fscxRevolve(const mpz_class& x, const mpz_class& y, std::uint64_t passes,
                      std::int64_t s) {
  mpz_class result = x;
  for (std::uint64_t i = 0; i < passes; ++i) result = reference::fscx(result, y, s);
  return result;
}

}  // namespace tessarilkex
