// What tessaril-analyze says about one pair of sizes: its lines after the
// sizes, each value as the library gives it.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace tessaril {

/// Why s does not agree for every draw, for s >= 2 not agreeing: "odd size",
/// "2 but not 4 divides s" or "m^t != 1 for the odd part t = <t>", told
/// apart by the library's isAgreeingSize and revolvesToIdentity.
std::string whyNotAgreeing(std::int64_t s);

/// The lines "agreeing: ...", "rank: R", "agreement probability: X" and
/// "unknown key bits: W", each ended by a line feed, for a p in 0..s (any p
/// when s <= 1). Everything is asked of the library before anything is
/// written, so that a size it refuses writes nothing.
/// Cost: that of tessarilkex::agreementRank(s), three times. Throws the
/// library's std::length_error for a size it does not decide.
void writeAnalysis(std::ostream& out, std::int64_t s, std::int64_t p);

}  // namespace tessaril
