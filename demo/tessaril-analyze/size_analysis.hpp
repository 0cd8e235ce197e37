// What tessaril-analyze says about one pair of sizes: its lines after the
// sizes, from the library's closed forms.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace tessaril {

// Refuses an s whose agreement rank the library does not compute (an odd
// part above 2^18 that is not 2^j - 1 with j odd), with the reason shown
// after "invalid value ... for flag -s: ".
std::optional<std::string> beyondRankBound(std::int64_t s);

// Why s does not agree for every draw, for s >= 2 not agreeing: "odd size",
// "2 but not 4 divides s" or "m^t != 1 for the odd part t = <t>".
std::string whyNotAgreeing(std::int64_t s);

// The lines "agreeing: ...", "rank: R", "agreement probability: X" and
// "unknown key bits: W", each ended by a line feed, for an s within the
// bound and a p in 0..s (any p when s <= 1).
// Cost: that of tessarilkex::agreementRank(s).
void writeAnalysis(std::ostream& out, std::int64_t s, std::int64_t p);

}  // namespace tessaril
