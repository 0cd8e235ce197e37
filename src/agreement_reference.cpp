#include "agreement_reference.hpp"

#include <tessarilkex/fscx.hpp>

namespace tessarilkex::reference {

bool isAgreeingSize(std::int64_t s) {
  if (s <= 1) return true;  // a, b < 2^s - 1 <= 1: every value is 0
  const auto passes = static_cast<std::uint64_t>(s);
  for (std::int64_t i = 0; i < s; ++i) {
    mpz_class unit;
    mpz_setbit(unit.get_mpz_t(), static_cast<mp_bitcnt_t>(i));
    // A zero second operand isolates L^s, and a zero first operand isolates the sum. As both maps
    // are linear, their values on unit vectors settle them for all inputs.
    if (fscxRevolve(unit, 0, passes, s) != unit) return false;
    if (fscxRevolve(0, unit, passes, s) != 0) return false;
  }
  return true;
}

bool revolvesToIdentity(std::int64_t s) {
  if (s <= 1) return true;
  const auto passes = static_cast<std::uint64_t>(s);
  for (std::int64_t i = 0; i < s; ++i) {
    mpz_class unit;
    mpz_setbit(unit.get_mpz_t(), static_cast<mp_bitcnt_t>(i));
    if (fscxRevolve(unit, 0, passes, s) != unit) return false;
  }
  return true;
}

}  // namespace tessarilkex::reference
