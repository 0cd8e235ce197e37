// A whole printout held as text, split into its parts by the layout: for
// callers that have the printout in memory already (tests, tools reading a
// captured run) and want every line, not just the eavesdropper's five.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "printout_layout.hpp"

namespace tessaril::printout {

/// One record's six lines, each without its label (the sizes line without
/// "s:", so "<s> p:<p>").
struct RecordText {
  std::array<std::string_view, 6> lines;

  std::string_view operator[](Field field) const { return lines[static_cast<std::size_t>(field)]; }
};

/// A printout's 27 lines, each a view into the text it was split from.
struct PrintoutText {
  std::string_view sizes;             // line 1 without "s=": "<s> p=<p>"
  std::array<RecordText, 4> records;  // in the order of their lines

  /// The record whose first line is `record`.
  const RecordText& operator[](Record record) const { return records[indexOf(record)]; }

  static constexpr std::size_t indexOf(Record record) {
    switch (record) {
      case Record::aliceCreated:
        return 0;
      case Record::bobCreated:
        return 1;
      case Record::aliceAgreed:
        return 2;
      case Record::bobAgreed:
        break;
    }
    return 3;
  }
};

struct TextSplit {
  std::optional<PrintoutText> printout;  // present exactly when problem is empty
  std::string problem;                   // "line <n>: <what is wrong>"
};

/// Splits `text` when it has the printout's shape: exactly 27 lines, each
/// ended by a line feed, line 1 starting "s=", the label lines, and every
/// record line starting with its label. Values are not checked beyond that.
/// The views point into `text`. Cost: O(text.size()); copies nothing.
TextSplit splitPrintout(std::string_view text);

}  // namespace tessaril::printout
