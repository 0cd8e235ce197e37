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
//   - well-formed UTF-8 stays as it is, except code points that print nothing
//     or act invisibly: C1 controls, separators other than U+0020, format
//     characters (U+00AD, U+200B..U+200F, U+2028.., U+FEFF, ...), private use
//     and noncharacters. Those become \uNNNN, or \UNNNNNNNN above U+FFFF.
//     Unassigned code points are left as they are (no Unicode tables here).
// Well-formed means shortest-form encodings of U+0000..U+10FFFF without
// surrogates. Cost: O(text.size()); allocates the result only; never throws
// other than std::bad_alloc.
std::string quote(std::string_view text);

}  // namespace tessaril
