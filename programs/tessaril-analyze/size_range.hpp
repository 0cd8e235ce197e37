// tessaril-analyze's table over a range of sizes: one tab-separated line
// per s, computed on several threads and written in order as it comes.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace tessaril {

/// The header line "s\tagreeing\trank\tlog2 probability\tunknown key bits
/// (p = <p>)", then for each s from `from` to `to` (from <= to) the line
/// "<s>\t<yes|no>\t<rank>\t<log2 probability>\t<unknown key bits>", each
/// ended by a line feed, the log2 as log2Text() writes it. A value the
/// library refuses (std::length_error) is "refused", and the library's
/// reason goes to `refusals`, "<program>: <reason>", when that line comes;
/// the run goes on. Lines are flushed in blocks of a few dozen sizes.
///
/// Up to `threads` threads (at least one) compute blocks of sizes ahead of
/// the one being written, at most 64 blocks each, so memory stays
/// bounded over any range up to 2^64 sizes. Stops soon after `out` fails.
/// Returns the number of sizes with a refused value.
/// Cost: that of tessarilkex::agreementRank three times per size, over the
/// threads. Rethrows std::bad_alloc from any thread, after stopping them.
std::uint64_t writeRange(std::ostream& out, std::ostream& refusals, std::string_view program,
                         std::int64_t from, std::int64_t to, std::int64_t p, unsigned threads);

}  // namespace tessaril
