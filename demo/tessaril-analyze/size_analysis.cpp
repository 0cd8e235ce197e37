#include "size_analysis.hpp"

#include <bit>
#include <cstdio>
#include <tessarilkex/agreement.hpp>

namespace tessaril {
namespace {

constexpr std::uint64_t kLargestOddPart = std::uint64_t{1} << 18;

// t = 2^j - 1 with j odd.
bool isGoodOddPart(std::uint64_t t) {
  return std::has_single_bit(t + 1) && std::countr_zero(t + 1) % 2 == 1;
}

}  // namespace

std::optional<std::string> beyondRankBound(std::int64_t s) {
  if (s <= 1) return std::nullopt;
  const auto size = static_cast<std::uint64_t>(s);
  const std::uint64_t t = size >> std::countr_zero(size);
  if (t <= kLargestOddPart || isGoodOddPart(t)) return std::nullopt;
  return "the odd part of s exceeds " + std::to_string(kLargestOddPart);
}

std::string whyNotAgreeing(std::int64_t s) {
  const auto size = static_cast<std::uint64_t>(s);
  const int twos = std::countr_zero(size);
  const std::uint64_t t = size >> twos;
  if (twos == 0) return "odd size";
  if (!isGoodOddPart(t)) return "m^t != 1 for the odd part t = " + std::to_string(t);
  return "2 but not 4 divides s";
}

void writeAnalysis(std::ostream& out, std::int64_t s, std::int64_t p) {
  const bool agreeing = tessarilkex::isAgreeingSize(s);
  out << "agreeing: " << (agreeing ? "yes" : "no (" + whyNotAgreeing(s) + ")") << '\n';
  const std::int64_t rank = tessarilkex::agreementRank(s);
  out << "rank: " << rank << '\n';
  char probability[32];
  std::snprintf(probability, sizeof probability, "%.9g", tessarilkex::agreementProbability(s));
  out << "agreement probability: " << probability << '\n';
  // The dimension of the space keyCandidates returns: the rank for p >= 1,
  // two less for p = 0 when 3 divides s (d then gives a away, and b
  // reaches fa through S_s alone).
  const std::int64_t unknown = s >= 2 && p == 0 && s % 3 == 0 ? rank - 2 : rank;
  out << "unknown key bits: " << unknown << '\n';
}

}  // namespace tessaril
