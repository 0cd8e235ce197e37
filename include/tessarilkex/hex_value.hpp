/// @file
/// @brief Reading back the hexadecimal values of a record's text form.
#pragma once

#include <gmpxx.h>

#include <optional>
#include <string_view>
#include <tessarilkex/export.hpp>

namespace tessarilkex {

/// parseHex(digits)
/// ----------------
/// The value that `digits` stand for in hexadecimal: one or more of 0-9,
/// a-f and A-F, with no sign or prefix; leading zeros are allowed. Nothing
/// for any other text, the empty one included. The inverse of the values in
/// String() and in the text a record streams.
/// Cost: O(digits.size()), one allocation of the value's limbs. Throws
/// std::bad_alloc, where GMP itself would end the process, when the value's
/// memory cannot be had; reads nothing but its argument.
TESSARILKEX_API std::optional<mpz_class> parseHex(std::string_view digits);

}  // namespace tessarilkex
