// The rank of the map that decides agreement, and the odds of agreement,
// from their closed forms (docs/agreeing-sizes.md, Theorem R).
//
// The parties' final values differ by T(Δa, Δb), T(u, w) = (L^s + 1)u +
// S_s w. Its rank r is, for s = 2^k * t with t odd,
//   r = (t + 1 + B) / 2 for k = 0,  2B + 1 for k = 1,  2^k * B for k >= 2,
// with B = t - n0 and n0 = deg gcd(x^t - 1, m^t - 1): the number of t-th
// roots of unity z (over the algebraic closure of GF(2)) with m(z)^t = 1,
// m = x^-1 + 1 + x, which agreement_roots.cpp counts.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <tessarilkex/agreement.hpp>

#include "agreement/agreement_roots.hpp"
#include "agreement/size_split.hpp"

namespace tessarilkex {

std::int64_t agreementRank(std::int64_t s) {
  if (s <= 1) return 0;
  const auto [k, t] = splitSize(static_cast<std::uint64_t>(s));
  std::uint64_t good = 0;
  try {
    good = roots::goodRoots(t).count;
  } catch (const std::length_error& error) {
    roots::refuseUndecided("agreementRank", static_cast<std::uint64_t>(s), t, error);
  }
  const auto bad = static_cast<std::int64_t>(t - good);
  // t + 1 + B <= 2t + 1 < 2^64.
  if (k == 0) return static_cast<std::int64_t>((t + 1 + static_cast<std::uint64_t>(bad)) / 2);
  if (k == 1) return 2 * bad + 1;
  return bad << k;  // at most s
}

AgreementRanks agreementRanks(std::int64_t s) {
  if (s <= 1) return {0, 0, 0};
  const std::int64_t r = agreementRank(s);
  const bool lowTwos = splitSize(static_cast<std::uint64_t>(s)).k <= 1;
  return {r, r - (lowTwos ? 1 : 0), r - (s % 3 == 0 ? 2 : 0)};
}

Log2Probability agreementLog2Probability(std::int64_t s) {
  if (s <= 1) return {0, 1.0};
  const AgreementRanks ranks = agreementRanks(s);
  // P = (1 - e)^2 2^-r + e(1 - e)(2^-r_S + 2^-r_L) + e^2, e = 1 / (2^s - 1)^2,
  // is 2^-r X with X = 1 + e(1 - e)(2^(r - r_S) + 2^(r - r_L) - 2) +
  // e^2 (2^r - 1), and 1 <= X < 2. For s >= 64, e < 2^-126 and X rounds to 1.
  if (s >= 64) return {-ranks.whole, 1.0};
  const long double draws = std::ldexp(1.0L, static_cast<int>(s)) - 1;
  const long double e = 1 / (draws * draws);
  const long double excess =
      static_cast<long double>((std::int64_t{1} << (ranks.whole - ranks.sum)) +
                               (std::int64_t{1} << (ranks.whole - ranks.powerPlusOne)) - 2);
  const long double x =
      1 + e * (1 - e) * excess + e * e * (std::ldexp(1.0L, static_cast<int>(ranks.whole)) - 1);
  return {-ranks.whole, static_cast<double>(x)};
}

double agreementProbability(std::int64_t s) {
  const Log2Probability p = agreementLog2Probability(s);
  // Beyond 2^-1100 ldexp gives 0 whatever the exponent.
  return std::ldexp(p.mantissa, static_cast<int>(std::max<std::int64_t>(p.exponent, -1100)));
}

}  // namespace tessarilkex
