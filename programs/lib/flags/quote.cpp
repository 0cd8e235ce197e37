#include "quote.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "printable_table.hpp"

namespace tessaril {
namespace {

constexpr std::string_view hexDigits = "0123456789abcdef";

// Whether cp shows as itself: a letter, mark, number, punctuation or symbol
// of the table's Unicode version (or the space). Everything else, unassigned
// code points included, would let a reader mistake what was typed.
bool isPrintable(char32_t cp) {
  const auto& table = unicode::kPrintable;
  const auto* const after =
      std::upper_bound(table.begin(), table.end(), cp,
                       [](char32_t c, const unicode::CodePointRange& r) { return c < r.first; });
  return after != table.begin() && cp <= std::prev(after)->last;
}

bool isContinuation(unsigned char c, unsigned char low = 0x80, unsigned char high = 0xbf) {
  return c >= low && c <= high;
}

// Length of the well-formed UTF-8 sequence of two or more bytes starting at
// text[i], storing its code point; 0 when the bytes there are not one.
std::size_t decodeMultiByte(std::string_view text, std::size_t i, char32_t& cp) {
  const auto at = [&](std::size_t k) -> unsigned char {
    return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
  };
  const unsigned char lead = at(0);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    cp = lead & 0x1fu;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    cp = lead & 0x0fu;
    if (lead == 0xe0) low = 0xa0;   // shorter forms exist
    if (lead == 0xed) high = 0x9f;  // surrogates
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    cp = lead & 0x07u;
    if (lead == 0xf0) low = 0x90;   // shorter forms exist
    if (lead == 0xf4) high = 0x8f;  // beyond U+10FFFF
  } else {
    return 0;
  }
  if (!isContinuation(at(1), low, high)) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if (!isContinuation(at(k))) return 0;
    cp = (cp << 6) | (at(k) & 0x3fu);
  }
  return length;
}

void appendHex(std::string& out, std::uint32_t value, int digits) {
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    out += hexDigits[(value >> shift) & 0xf];
}

}  // namespace

std::string quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      switch (c) {
        case '"':
          out += "\\\"";
          continue;
        case '\\':
          out += "\\\\";
          continue;
        case '\a':
          out += "\\a";
          continue;
        case '\b':
          out += "\\b";
          continue;
        case '\f':
          out += "\\f";
          continue;
        case '\n':
          out += "\\n";
          continue;
        case '\r':
          out += "\\r";
          continue;
        case '\t':
          out += "\\t";
          continue;
        case '\v':
          out += "\\v";
          continue;
        default:
          break;
      }
      if (c < 0x20 || c == 0x7f) {
        out += "\\x";
        appendHex(out, c, 2);
      } else {
        out += static_cast<char>(c);
      }
      continue;
    }
    char32_t cp = 0;
    const std::size_t length = decodeMultiByte(text, i, cp);
    if (length == 0) {
      out += "\\x";
      appendHex(out, c, 2);
      ++i;
    } else if (!isPrintable(cp)) {
      out += cp > 0xffff ? "\\U" : "\\u";
      appendHex(out, cp, cp > 0xffff ? 8 : 4);
      i += length;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  out += '"';
  return out;
}

}  // namespace tessaril
