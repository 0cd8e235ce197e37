#include "size_analysis.hpp"

#include <bit>
#include <tessarilkex/agreement.hpp>
#include <tessarilkex/eavesdrop.hpp>

#include "probability_text.hpp"

namespace tessaril {

std::string whyNotAgreeing(std::int64_t s) {
  const auto size = static_cast<std::uint64_t>(s);
  if (size % 2 == 1) return "odd size";
  // An even s that revolves and still does not agree misses only the
  // second factor 2.
  if (tessarilkex::revolvesToIdentity(s)) return "2 but not 4 divides s";
  return "m^t != 1 for the odd part t = " + std::to_string(size >> std::countr_zero(size));
}

void writeAnalysis(std::ostream& out, std::int64_t s, std::int64_t p) {
  const std::int64_t rank = tessarilkex::agreementRank(s);
  const tessarilkex::Log2Probability odds = tessarilkex::agreementLog2Probability(s);
  const std::int64_t unknown = tessarilkex::unknownKeyBits(s, p);
  const bool agreeing = tessarilkex::isAgreeingSize(s);
  out << "agreeing: " << (agreeing ? "yes" : "no (" + whyNotAgreeing(s) + ")") << '\n'
      << "rank: " << rank << '\n'
      << "agreement probability: " << probabilityText(odds) << '\n'
      << "unknown key bits: " << unknown << '\n';
}

}  // namespace tessaril
