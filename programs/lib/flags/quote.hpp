// Quoting of arbitrary bytes for diagnostics, so that a value the user typed
// shows exactly, control bytes and broken UTF-8 included.
#pragma once

#include <string>
#include <string_view>

namespace tessaril {

// quote(text)
// -----------
// text between double quotes, every byte accounted for:
//   - `"` and `\` get a backslash; \a \b \f \n \r \t \v stand for their bytes;
//   - other control bytes (below 0x20, and 0x7f) and bytes that are not part
//     of well-formed UTF-8 become \xNN (two lower-case hex digits);
//   - well-formed UTF-8 stays as it is when its code point prints: a letter,
//     mark, number, punctuation or symbol (general categories L, M, N, P, S)
//     in the Unicode version of printable_table.hpp. Every other code point
//     (C1 controls, separators other than U+0020, format characters such as
//     U+00AD or U+200B, private use, noncharacters, unassigned code points)
//     becomes \uNNNN, or \UNNNNNNNN above U+FFFF (lower-case hex digits).
// Well-formed means shortest-form encodings of U+0000..U+10FFFF without
// surrogates. Cost: O(text.size() * log(ranges)), about ten comparisons per
// non-ASCII code point; allocates the result only; never throws other than
// std::bad_alloc.
std::string quote(std::string_view text);

}  // namespace tessaril
