#include "printout_reader.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>
#include <tessarilkex/hex_value.hpp>
#include <utility>

#include "printout_layout.hpp"
#include "quote.hpp"

namespace tessaril::printout {
namespace {

// One line at a time from a stream, each bounded in length; lines not wanted
// are counted, not stored.
class LineReader {
 public:
  // After tooLong the rest of the line is still unread, so a further call would start in the
  // middle of it.
  enum class Status { line, end, tooLong, failed };

  explicit LineReader(std::FILE* in) : in_(in) {}

  // The next line without its line feed, into *keep when keep is given.
  Status next(std::string* keep, std::size_t maxLength) {
    if (keep) keep->clear();
    std::size_t length = 0;
    // Tells an unterminated last line from the end of input: "ab" without a line feed gives line
    // first, and end on the next call.
    bool started = false;
    for (;;) {
      if (pos_ == size_) {
        size_ = std::fread(buffer_.data(), 1, buffer_.size(), in_);
        pos_ = 0;
        if (size_ == 0) {
          if (std::ferror(in_)) return Status::failed;
          return started ? Status::line : Status::end;
        }
      }
      started = true;
      const char* from = buffer_.data() + pos_;
      const auto* feed = static_cast<const char*>(std::memchr(from, '\n', size_ - pos_));
      const std::size_t n = feed ? static_cast<std::size_t>(feed - from) : size_ - pos_;
      length += n;
      // Tested before the append, so *keep never grows past maxLength however long the line is.
      if (length > maxLength) return Status::tooLong;
      if (keep) keep->append(from, n);
      // The line feed is stepped over but not counted in length: for "ab\ncd" n is 2 and pos_
      // moves by 3.
      pos_ += n + (feed ? 1 : 0);
      if (feed) return Status::line;
    }
  }

 private:
  std::FILE* in_;
  std::array<char, std::size_t{64} * 1024> buffer_;
  std::size_t pos_ = 0;
  std::size_t size_ = 0;
};

// Shown in a message: at most 40 bytes of what was found, quoted.
std::string shown(std::string_view text) {
  // The cut is made by bytes and may split a UTF-8 character; quote then shows the bytes left of
  // it as \xNN.
  return text.size() <= 40 ? quote(text) : quote(text.substr(0, 40)) + "...";
}

// A size as Tessaril prints it: a signed 64-bit decimal without leading
// zeros, a plus sign or a minus sign on zero, so that no two texts stand for
// one size.
std::optional<std::int64_t> decimal(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars alone would take "007" and "-0"; printing the value back gives "7" and "0", which
  // differ from the text and are refused.
  if (error != std::errc() || end != text.data() + text.size() || std::to_string(value) != text)
    return std::nullopt;
  return value;
}

// The bits of the value hex digits stand for, leading zeros aside.
std::uint64_t bitsOfHex(std::string_view digits) {
  // For digits that are all zeros the search gives npos; min turns that into the full length,
  // which leaves nothing and counts as 0 bits.
  digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
  if (digits.empty()) return 0;
  const char top = digits.front();
  // Relies on the caller having checked the digits; setting bit 0x20 folds upper case into lower.
  // For "01f" the top digit is 1, one bit wide, and one digit follows, so the result is 4 * 1 + 1
  // = 5 bits, as 31 needs.
  const int topValue = top <= '9' ? top - '0' : (top | 0x20) - 'a' + 10;
  return 4 * (digits.size() - 1) +
         static_cast<std::uint64_t>(std::bit_width(static_cast<unsigned>(topValue)));
}

}  // namespace

HexRead readHex(std::string_view digits, std::optional<std::int64_t> maxBits, mpz_class& value) {
  if (digits.empty() || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return HexRead::notHexadecimal;
  // Measured on the text, so an oversized value is refused before any number is built from it. A
  // negative limit is raised to 0 first, since the cast to unsigned would otherwise make it
  // enormous.
  if (maxBits &&
      bitsOfHex(digits) > static_cast<std::uint64_t>(std::max<std::int64_t>(*maxBits, 0)))
    return HexRead::tooManyBits;
  std::optional<mpz_class> parsed = tessarilkex::parseHex(digits);
  if (!parsed) return HexRead::notHexadecimal;
  value = std::move(*parsed);
  return HexRead::read;
}

namespace {

// `label` followed by hexadecimal digits, the value called `what` in
// messages; a value of at most `maxBits` bits when that is given.
std::optional<std::string> readValue(const std::string& line, std::string_view label,
                                     std::string_view what, mpz_class& value,
                                     std::optional<std::int64_t> maxBits = std::nullopt) {
  if (!line.starts_with(label))
    return "expected \"" + std::string(label) + "\" and " + std::string(what) + ", found " +
           shown(line);
  const std::string_view digits = std::string_view(line).substr(label.size());
  switch (readHex(digits, maxBits, value)) {
    case HexRead::read:
      return std::nullopt;
    case HexRead::tooManyBits:
      // readHex gives this answer only when a limit was passed, so maxBits holds a value here.
      return std::string(what) + " has more bits than s = " + std::to_string(*maxBits);
    case HexRead::notHexadecimal:
      break;
  }
  return std::string(what) + " is not hexadecimal: " + shown(digits);
}

std::optional<std::string> readSizes(const std::string& line, Printout& out) {
  const std::string expected = "expected \"s=<s> p=<p>\" with decimal sizes, found " + shown(line);
  const std::string_view text = line;
  const std::size_t space = text.find(' ');
  if (!text.starts_with("s=") || space == std::string_view::npos ||
      !text.substr(space + 1).starts_with("p="))
    return expected;
  // The text starts with "s=", so the first space is at index 2 or later and space - 2 cannot
  // wrap. In "s=256 p=64" the space is at 5: three characters from index 2 give "256", and the
  // rest from index 8 gives "64".
  const auto s = decimal(text.substr(2, space - 2));
  const auto p = decimal(text.substr(space + 3));
  if (!s || !p) return expected;
  if (std::optional<std::string> beyond = beyondSecretBound(*s))
    return "s=" + std::to_string(*s) + " " + *beyond;
  out.s = *s;
  out.p = *p;
  return std::nullopt;
}

// A record's sizes line, which must repeat the sizes of line 1.
std::optional<std::string> readRecordSizes(const std::string& line, const Printout& sizes) {
  // Comparing with rebuilt text avoids parsing the line again; sizes 256 and 64 must appear as
  // "s:256 p:64".
  const std::string expected = std::string(labelOf(Field::sizes)) + std::to_string(sizes.s) +
                               " p:" + std::to_string(sizes.p);
  if (line == expected) return std::nullopt;
  return "expected \"" + expected + "\", the sizes of line 1, found " + shown(line);
}

}  // namespace

ReadOutcome readPrintout(std::FILE* in) {
  // The longest line Tessaril prints: a label and s / 4 hex digits.
  constexpr auto maxLength = static_cast<std::size_t>(kMaxSecretBits / 4 + 64);
  const auto fail = [](std::int64_t line, std::string problem) {
    return ReadOutcome{std::nullopt, ReadError{line, std::move(problem)}};
  };
  // Constant expressions, because the switch below uses them as case labels; for example, aliceFa
  // is 16 + 5 = 21.
  constexpr int aliceSizes = lineOf(Record::aliceCreated, Field::sizes);
  constexpr int bobSizes = lineOf(Record::bobCreated, Field::sizes);
  constexpr int aliceD = lineOf(Record::aliceCreated, Field::d);
  constexpr int bobD = lineOf(Record::bobCreated, Field::d);
  constexpr int aliceFa = lineOf(Record::aliceAgreed, Field::fa);
  constexpr int bobFa = lineOf(Record::bobAgreed, Field::fa);

  Printout printout;
  LineReader reader(in);
  std::string line;
  for (std::int64_t number = 1;; ++number) {
    const bool wanted = number == kSizesLine || number == aliceSizes || number == bobSizes ||
                        number == aliceD || number == bobD || number == aliceFa || number == bobFa;
    // Unwanted lines are held to the same length limit, although their text is not stored.
    const auto status = reader.next(wanted ? &line : nullptr, maxLength);
    if (status == LineReader::Status::failed)
      return fail(number, std::string("read error: ") + std::strerror(errno));
    if (status == LineReader::Status::tooLong)
      return fail(number, "longer than " + std::to_string(maxLength) +
                              " bytes, more than any Tessaril printout line");
    if (status == LineReader::Status::end) {
      if (number > kLines) break;
      return fail(number, "missing: the input ends after " + std::to_string(number - 1) +
                              " lines, a Tessaril printout has 27");
    }
    if (number > kLines) return fail(number, "unexpected: a Tessaril printout has 27 lines");
    if (!wanted) continue;
    std::optional<std::string> problem;
    switch (number) {
      case kSizesLine:
        problem = readSizes(line, printout);
        break;
      case aliceSizes:
      case bobSizes:
        problem = readRecordSizes(line, printout);
        break;
      case aliceD:
        problem =
            readValue(line, labelOf(Field::d), "ALICE's public value", printout.aliceD, printout.s);
        break;
      case bobD:
        problem =
            readValue(line, labelOf(Field::d), "BOB's public value", printout.bobD, printout.s);
        break;
      case aliceFa:
        // No bit limit is given for final values, so only the line length bounds them.
        problem = readValue(line, labelOf(Field::fa), "ALICE's final value", printout.aliceFa);
        break;
      default:
        problem = readValue(line, labelOf(Field::fa), "BOB's final value", printout.bobFa);
        break;
    }
    if (problem) return fail(number, std::move(*problem));
  }
  return ReadOutcome{std::move(printout), std::nullopt};
}

}  // namespace tessaril::printout
