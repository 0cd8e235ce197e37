// Writing the printout of one run, in the order the run makes its parts:
// the sizes before any record exists, both records as created, then each
// record after its final value.
#pragma once

#include <cstdint>
#include <ostream>
#include <tessarilkex/tessarilkex.hpp>

namespace tessaril::printout {

/// Line 1: "s=<s> p=<p>" and a line feed, both sizes in decimal with a minus
/// sign when negative. Cost: two integer conversions.
void writeSizes(std::ostream& out, std::int64_t s, std::int64_t p);

/// Lines 2 to 15: "ALICE:", ALICE's record, "BOB:", BOB's record, each
/// followed by a line feed. The records are streamed as they are formatted:
/// no whole text form is held in memory. Cost: O(s) per record.
void writeCreated(std::ostream& out, const tessarilkex::TessarilKEx& alice,
                  const tessarilkex::TessarilKEx& bob);

/// Lines 16 to 21 (ALICE) or 22 to 27 (BOB): one party's record after the
/// exchange and a line feed, with no label. Cost: O(s).
void writeAgreed(std::ostream& out, const tessarilkex::TessarilKEx& party);

}  // namespace tessaril::printout
