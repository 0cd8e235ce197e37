// Reading a Tessaril printout back from a stream: the sizes, both public
// values and both final values, from its 27 lines.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace tessaril::printout {

/// The lines of a printout that say what an eavesdropper sees and what the
/// parties reached.
struct Printout {
  std::int64_t s = 0;  // line 1, "s=<s> p=<p>"
  std::int64_t p = 0;
  mpz_class aliceD;   // line 6, "d:->" and hex
  mpz_class bobD;     // line 13
  mpz_class aliceFa;  // line 21, "fa:" and hex
  mpz_class bobFa;    // line 27
};

/// Why the input is not a printout: the line (1-based) and what is wrong with it.
struct ReadError {
  std::int64_t line = 0;
  std::string problem;
};

struct ReadOutcome {
  std::optional<Printout> printout;  // present exactly when error is absent
  std::optional<ReadError> error;
};

/// What readHex found.
enum class HexRead { read, notHexadecimal, tooManyBits };

/// Reads `digits` as a printout's values are read: one or more hexadecimal
/// digits of either case, leading zeros allowed, standing for a value of at
/// most maxBits bits (when given; none for maxBits <= 0 but 0). Sets value
/// only when it answers read. Cost: O(digits.size()). Throws std::bad_alloc
/// when the value's memory cannot be had.
HexRead readHex(std::string_view digits, std::optional<std::int64_t> maxBits, mpz_class& value);

/// Reads exactly 27 lines from `in` to its end (the last line feed may be
/// missing) and parses lines 1, 3, 6, 10, 13, 21 and 27; the others are only
/// counted. The sizes on line 1 are signed 64-bit decimals as Tessaril
/// prints them (no leading zeros, no plus sign, no "-0"), s at most
/// kMaxSecretBits, and lines 3 and 10 repeat them exactly; values are
/// hexadecimal digits of either case, leading zeros allowed, the public
/// values (lines 6 and 13) of at most s bits. Lines longer than the longest
/// Tessaril prints at the bound are refused as soon as they pass that
/// length, so no input makes it hold more than five such lines.
/// Cost: O(input length). Throws std::bad_alloc when the values' memory
/// cannot be had (never GMP's abort).
ReadOutcome readPrintout(std::FILE* in);

}  // namespace tessaril::printout
