// Where everything stands in the printout of one Tessaril run.
//
// 27 lines, each ended by a line feed, no blank line:
//   1        s=<s> p=<p>      the sizes in decimal
//   2        ALICE:
//   3 - 8    ALICE's record as created (PeerD and fa "<nil>")
//   9        BOB:
//   10 - 15  BOB's record as created
//   16 - 21  ALICE's record after the exchange, with no label line
//   22 - 27  BOB's record after the exchange
// Each record is its own six-line text form (TessarilKEx::String): the
// printout adds only the framing around it and reads the labels back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaril::printout {

inline constexpr int kLines = 27;
inline constexpr int kSizesLine = 1;
inline constexpr int kAliceLabelLine = 2;
inline constexpr int kBobLabelLine = 9;
inline constexpr std::string_view kAliceLabel = "ALICE:";
inline constexpr std::string_view kBobLabel = "BOB:";

/// The four records of a printout, each by the number of its first line.
enum class Record : int { aliceCreated = 3, bobCreated = 10, aliceAgreed = 16, bobAgreed = 22 };

/// The six lines of a record's text form, in their order.
enum class Field : int { sizes, a, b, d, peerD, fa };

/// The printout line that holds `field` of `record` (e.g. 13 for BOB's d).
constexpr int lineOf(Record record, Field field) {
  return static_cast<int>(record) + static_cast<int>(field);
}

/// What the line of `field` starts with in a record's text form.
constexpr std::string_view labelOf(Field field) {
  switch (field) {
    case Field::sizes:
      return "s:";
    case Field::a:
      return "a:";
    case Field::b:
      return "b:";
    case Field::d:
      return "d:->";
    case Field::peerD:
      return "<-PeerD:";
    case Field::fa:
      break;
  }
  return "fa:";
}

/// The largest s a printout may have. A run's time and memory grow with s
/// (O(s) per value, five values per party, each printed in hex); 2^26 bits
/// keeps a run within a few GiB, and a reader's lines within 16 MiB.
inline constexpr std::int64_t kMaxSecretBits = std::int64_t{1} << 26;

/// Nothing when s <= kMaxSecretBits; otherwise the reason a larger s is
/// refused: "exceeds the supported maximum of 67108864 bits".
/// Cost: one comparison, and the message when it refuses.
std::optional<std::string> beyondSecretBound(std::int64_t s);

}  // namespace tessaril::printout
