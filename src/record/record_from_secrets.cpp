// A record made from secrets given rather than drawn.
#include <gmpxx.h>

#include <cstdint>
#include <optional>
#include <tessarilkex/tessarilkex.hpp>

#include "fscx/fscx_revolve.hpp"
#include "room_for_values.hpp"

namespace tessarilkex {
namespace {

// Whether v is a value a draw of an s-bit record gives: 0 <= v < 2^s - 1.
bool drawable(const mpz_class& v, std::int64_t s) {
  if (sgn(v) < 0) return false;
  if (s <= 1) return sgn(v) == 0;
  const auto bits = static_cast<std::uint64_t>(s);
  const std::size_t length = mpz_sizeinbase(v.get_mpz_t(), 2);
  if (sgn(v) == 0 || length < bits) return true;
  // s bits long: below the bound unless every one of them is set.
  return length == bits && mpz_popcount(v.get_mpz_t()) != bits;
}

}  // namespace

std::optional<TessarilKEx> TessarilKEx::FromSecrets(std::int64_t i, std::int64_t p,
                                                    const mpz_class& a, const mpz_class& b) {
  if (!drawable(a, i) || !drawable(b, i)) return std::nullopt;
  return TessarilKEx(i, p, a, b);
}

TessarilKEx::TessarilKEx(std::int64_t i, std::int64_t p, const mpz_class& secretA,
                         const mpz_class& secretB)
    : intSz(i), pubSz(p), randctx{} {
  // As New: one check for the two secrets' copies and what fscxRevolve makes
  // for d beside them.
  constexpr unsigned kSecrets = 2;
  room::requireRoomForValues(room::bitsOfSize(intSz),
                             kSecrets + revolve::valuesFor(secretA, secretB));
  a = secretA;
  b = secretB;
  d = revolve::unchecked(a, b, pubSz > 0 ? static_cast<std::uint64_t>(pubSz) : 0, intSz);
}

}  // namespace tessarilkex
