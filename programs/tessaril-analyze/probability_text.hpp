// How tessaril-analyze writes a probability of agreement: as a decimal while
// a double holds it, as a power of two below that, and as its base-2
// logarithm in the range table.
#pragma once

#include <string>
#include <tessarilkex/agreement.hpp>

namespace tessaril {

/// The probability mantissa * 2^exponent to 9 significant digits: "%.9g" of
/// its double ("1", "0.0312815476", "3.7e-309") down to 2^-1022, the smallest
/// double of full precision; below it "2^<exponent>" ("2^-2049"), or
/// "<mantissa> * 2^<exponent>" when the mantissa does not print as 1.
/// Cost: O(1).
std::string probabilityText(const tessarilkex::Log2Probability& odds);

/// log2 of the probability, its integer part exact at every exponent,
/// rounded to 9 decimals with trailing zeros dropped: "0", "-2049",
/// "-0.847996907", "-2.88512378", "-17" (for -16.9999999999). Cost: O(1).
std::string log2Text(const tessarilkex::Log2Probability& odds);

}  // namespace tessaril
