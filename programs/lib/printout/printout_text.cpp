/*
 * Cuts a text into 27 line views, then checks the labels and stores what follows them. Every line
 * is cut before a label is looked at, so a wrong line count is reported ahead of a wrong label.
 * The result must not outlive the characters behind the text.
 */
#include "printout_text.hpp"

#include <utility>

namespace tessaril::printout {

TextSplit splitPrintout(std::string_view text) {
  const auto fail = [](int line, const std::string& what) {
    return TextSplit{std::nullopt, "line " + std::to_string(line) + ": " + what};
  };
  // lines[n] is line n; lines[0] stays unused.
  std::array<std::string_view, kLines + 1> lines;
  std::size_t start = 0;
  for (int n = 1; n <= kLines; ++n) {
    const std::size_t feed = text.find('\n', start);
    // start equals the size when nothing is left for line n; otherwise there are characters, but
    // no line feed ends them.
    if (feed == std::string_view::npos)
      return fail(n, start == text.size() ? "missing" : "has no line feed");
    lines[static_cast<std::size_t>(n)] = text.substr(start, feed - start);
    start = feed + 1;
  }
  if (start != text.size()) return fail(kLines + 1, "after the last line of a printout");

  // The rest of line n after `label`; nothing when it does not start so.
  const auto after = [&](int n, std::string_view label) -> std::optional<std::string_view> {
    const std::string_view line = lines[static_cast<std::size_t>(n)];
    if (!line.starts_with(label)) return std::nullopt;
    return line.substr(label.size());
  };
  const auto notStarting = [](std::string_view label) {
    return "does not start with \"" + std::string(label) + "\"";
  };

  PrintoutText printout;
  const auto sizes = after(kSizesLine, "s=");
  if (!sizes) return fail(kSizesLine, notStarting("s="));
  printout.sizes = *sizes;
  for (const auto& [n, label] :
       {std::pair{kAliceLabelLine, kAliceLabel}, std::pair{kBobLabelLine, kBobLabel}}) {
    // The whole line has to match, so trailing characters after the label are refused too.
    if (lines[static_cast<std::size_t>(n)] != label)
      return fail(n, "is not \"" + std::string(label) + "\"");
  }
  for (const Record record :
       {Record::aliceCreated, Record::bobCreated, Record::aliceAgreed, Record::bobAgreed}) {
    RecordText& fields = printout.records[PrintoutText::indexOf(record)];
    for (const Field field :
         {Field::sizes, Field::a, Field::b, Field::d, Field::peerD, Field::fa}) {
      const int n = lineOf(record, field);
      const auto value = after(n, labelOf(field));
      if (!value) return fail(n, notStarting(labelOf(field)));
      fields.lines[static_cast<std::size_t>(field)] = *value;
    }
  }
  return TextSplit{printout, ""};
}

}  // namespace tessaril::printout
