#include <algorithm>
#include <tessarilkex/eavesdrop.hpp>
#include <tessarilkex/fscx.hpp>

#include "fscx/final_pass_count.hpp"
#include "fscx/fscx_revolve.hpp"
#include "room_for_values.hpp"

namespace tessarilkex {

mpz_class eavesdrop(const mpz_class& dA, const mpz_class& dB, std::int64_t s, std::int64_t p) {
  // The XOR and what fscxRevolve makes beside it, checked at once so that no
  // work is done for a size that cannot finish.
  room::requireRoomForValues(std::max({room::bitsOfSize(s), room::bitsOf(dA), room::bitsOf(dB)}),
                             1 + revolve::valuesWith((sgn(dA) < 0) != (sgn(dB) < 0) ? 1 : 0));
  const mpz_class zero;  // no limb: a value made from 0 would take one
  return revolve::unchecked(mpz_class(dA ^ dB), zero, finalPassCount(s, p), s);
}

}  // namespace tessarilkex
