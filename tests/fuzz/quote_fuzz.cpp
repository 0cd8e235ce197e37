// quote() on any byte string: the result is one well-formed quoted text (valid
// UTF-8, no raw control byte, no bare double quote inside) that decodes back to
// exactly the input bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "quote.hpp"

namespace {

// Length of the well-formed UTF-8 sequence at the start of s (shortest form,
// no surrogates, at most U+10FFFF), or 0.
std::size_t utf8SequenceLength(std::string_view s) {
  // Bytes are compared as unsigned: where char is signed, 0xc3 would read as a negative number and
  // pass for ASCII below.
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  // The length test comes first, so a sequence cut off by the end of the text counts as malformed
  // instead of being read past its end.
  const auto continuation = [&](std::size_t i) { return i < s.size() && (at(i) & 0xc0) == 0x80; };
  // Needs a non-empty s; the loop in wellFormedUtf8 sees to that.
  const unsigned char b = at(0);
  if (b < 0x80) return 1;
  // 0xc0 and 0xc1 could only begin overlong forms, so they fall through to the final return 0, as
  // does a continuation byte with no lead before it.
  if (b >= 0xc2 && b <= 0xdf) return continuation(1) ? 2 : 0;
  if (b >= 0xe0 && b <= 0xef) {
    if (!continuation(1) || !continuation(2)) return 0;
    if (b == 0xe0 && at(1) < 0xa0) return 0;   // overlong
    if (b == 0xed && at(1) >= 0xa0) return 0;  // surrogate
    return 3;
  }
  if (b >= 0xf0 && b <= 0xf4) {
    if (!continuation(1) || !continuation(2) || !continuation(3)) return 0;
    if (b == 0xf0 && at(1) < 0x90) return 0;   // overlong
    if (b == 0xf4 && at(1) >= 0x90) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

bool wellFormedUtf8(std::string_view s) {
  while (!s.empty()) {
    const std::size_t n = utf8SequenceLength(s);
    if (n == 0) return false;
    s.remove_prefix(n);
  }
  return true;
}

// Four bits per digit, so eight digits just fill the result; "1f" gives 1 * 16 + 15 = 31. With
// lowerOnly set, "1F" is refused.
std::optional<std::uint32_t> hexValue(std::string_view digits, bool lowerOnly) {
  std::uint32_t v = 0;
  for (const char c : digits) {
    v <<= 4;
    if (c >= '0' && c <= '9')
      v |= static_cast<std::uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      v |= static_cast<std::uint32_t>(c - 'a' + 10);
    else if (!lowerOnly && c >= 'A' && c <= 'F')
      v |= static_cast<std::uint32_t>(c - 'A' + 10);
    else
      return std::nullopt;
  }
  return v;
}

// Does not check cp: unquote has already refused surrogates and values above 0x10ffff. U+20AC
// takes the three-byte branch and becomes e2 82 ac.
void appendUtf8(std::string& out, std::uint32_t cp) {
  const auto put = [&](std::uint32_t b) { out += static_cast<char>(b); };
  if (cp < 0x80) {
    put(cp);
  } else if (cp < 0x800) {
    put(0xc0 | (cp >> 6));
    put(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    put(0xe0 | (cp >> 12));
    put(0x80 | ((cp >> 6) & 0x3f));
    put(0x80 | (cp & 0x3f));
  } else {
    put(0xf0 | (cp >> 18));
    put(0x80 | ((cp >> 12) & 0x3f));
    put(0x80 | ((cp >> 6) & 0x3f));
    put(0x80 | (cp & 0x3f));
  }
}

// The bytes a quoted text stands for; nothing when it is not well formed.
std::optional<std::string> unquote(std::string_view q) {
  // The size test keeps a lone double quote, which is both front and back, from passing as a
  // quoted text.
  if (q.size() < 2 || q.front() != '"' || q.back() != '"') return std::nullopt;
  std::string_view body = q.substr(1, q.size() - 2);
  std::string out;
  while (!body.empty()) {
    const unsigned char c = static_cast<unsigned char>(body.front());
    // Bytes of 0x80 and above pass through unchanged here; whether they form valid UTF-8 is
    // checked separately by wellFormedUtf8.
    if (c == '"' || c < 0x20 || c == 0x7f) return std::nullopt;
    if (c != '\\') {
      out += body.front();
      body.remove_prefix(1);
      continue;
    }
    if (body.size() < 2) return std::nullopt;
    const char e = body[1];
    body.remove_prefix(2);
    std::size_t digits = 0;
    // The one-character escapes continue with the outer while loop; only x, u and U break out of
    // the switch, with their digit count set, to the number handling below.
    switch (e) {
      case '"':
        out += '"';
        continue;
      case '\\':
        out += '\\';
        continue;
      case 'a':
        out += '\a';
        continue;
      case 'b':
        out += '\b';
        continue;
      case 'f':
        out += '\f';
        continue;
      case 'n':
        out += '\n';
        continue;
      case 'r':
        out += '\r';
        continue;
      case 't':
        out += '\t';
        continue;
      case 'v':
        out += '\v';
        continue;
      case 'x':
        digits = 2;
        break;
      case 'u':
        digits = 4;
        break;
      case 'U':
        digits = 8;
        break;
      default:
        return std::nullopt;
    }
    // substr would quietly shorten the range, so without this test \x4 at the end of the body
    // would decode as 4.
    if (body.size() < digits) return std::nullopt;
    const auto v = hexValue(body.substr(0, digits), e == 'x');
    body.remove_prefix(digits);
    if (!v) return std::nullopt;
    if (e == 'x') {
      out += static_cast<char>(*v);
    } else {
      if (*v > 0x10ffff || (*v >= 0xd800 && *v <= 0xdfff)) return std::nullopt;
      appendUtf8(out, *v);
    }
  }
  return out;
}

// Bytes from 0x80 up are refused whether char is signed (negative, so below 0x20) or unsigned
// (above 0x7e). An empty text counts as plain, so its quoted form must be exactly two double
// quotes.
bool plainAscii(std::string_view s) {
  for (const char c : s)
    if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string quoted = tessaril::quote(input);

  FUZZ_CHECK(wellFormedUtf8(quoted));
  const std::optional<std::string> decoded = unquote(quoted);
  // Must come before the comparison, which dereferences the optional.
  FUZZ_CHECK(decoded.has_value());
  FUZZ_CHECK(*decoded == input);
  // Plain text is shown as typed, not escaped.
  if (plainAscii(input)) {
    std::string expected(1, '"');
    expected.append(input).push_back('"');
    FUZZ_CHECK(quoted == expected);
  }
  return 0;
}
