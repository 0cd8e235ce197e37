// How many bits of a party's final value a passive eavesdropper lacks, from
// the closed forms (docs/agreeing-sizes.md, Theorem U): the dimension of
// keyCandidates' space without building it.
//
// For p outside 0..s the space is the image of S_n (n = s - p for p < 0),
// or for p > s that of S_p plus the two pieces of the primitive cube roots
// of unity where L is nilpotent. S_n = L Φ_n(L) acts on each piece of
// R_s = GF(2)[x]/(x^s - 1) (s = 2^k t, t odd, N = 2^k) with one eigenvalue
// λ, and with n = 2^a n', n' odd, Φ_n has λ as a root of multiplicity
// 2^a [λ^n' = 1] - [λ = 1]. The rank on a piece follows from the sizes of
// L - λ's Jordan blocks there: two of N on each pair z, 1/z (one of 2 when
// k = 0), two of N/2 on the piece of z = 1 (one of 2 when k = 1, one of 1
// when k = 0), and L itself of rank 2N - 2 on the cube roots.
#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>
#include <tessarilkex/agreement.hpp>
#include <tessarilkex/eavesdrop.hpp>

#include "agreement/agreement_roots.hpp"
#include "agreement/size_split.hpp"
#include "eavesdrop/candidate_code.hpp"
#include "fscx/final_pass_count.hpp"

namespace tessarilkex {
namespace {

// max(0, blocks * (size - power)), with power = 2^a possibly huge.
std::uint64_t rankOfPower(std::uint64_t blocks, std::uint64_t size, int a, std::uint64_t less) {
  if (a >= 63) return 0;
  const std::uint64_t power = (std::uint64_t{1} << a) - less;
  return power >= size ? 0 : blocks * (size - power);
}

// The rank of S_n at s = 2^k t.
std::uint64_t rankOfSum(int k, std::uint64_t t, std::uint64_t n) {
  const std::uint64_t blockSize = std::uint64_t{1} << k;  // N
  const int a = std::countr_zero(n);
  const auto goodRoots = static_cast<std::uint64_t>(NTL::deg(roots::rootsWithPowerOne(t, n >> a)));
  const std::uint64_t goodPairs = (goodRoots - 1) / 2;
  const std::uint64_t cubeRoots = t % 3 == 0 ? 1 : 0;
  const std::uint64_t badPairs = (t - 1) / 2 - goodPairs - cubeRoots;
  std::uint64_t rank = badPairs * 2 * blockSize + cubeRoots * (2 * blockSize - 2);
  rank += k == 0 ? rankOfPower(goodPairs, 2, a, 0) : rankOfPower(2 * goodPairs, blockSize, a, 0);
  // The piece of z = 1: Φ_n(L) is (L + 1)^(2^a - 1) times a unit there.
  if (k <= 1)
    rank += rankOfPower(1, blockSize, a, 1);
  else
    rank += rankOfPower(2, blockSize / 2, a, 1);
  return rank;
}

}  // namespace

std::int64_t unknownKeyBits(std::int64_t s, std::int64_t p) {
  if (s <= 1) return 0;
  if (p >= 1 && p <= s) return agreementRank(s);
  if (p == 0) return agreementRanks(s).sum;  // the rank of S_s: d gives a away
  const auto [k, t] = splitSize(static_cast<std::uint64_t>(s));
  code::requireGcdDegree("unknownKeyBits", static_cast<std::uint64_t>(s), t);
  const std::uint64_t n = p < 0 ? finalPassCount(s, p) : static_cast<std::uint64_t>(p);
  const std::uint64_t nilpotent = p > s && t % 3 == 0 ? 2 : 0;
  return static_cast<std::int64_t>(rankOfSum(k, t, n) + nilpotent);
}

}  // namespace tessarilkex
