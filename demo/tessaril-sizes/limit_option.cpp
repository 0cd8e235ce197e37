/*
 * Turns the arguments into a LimitOption by one left-to-right pass that stops at the first problem
 * or help request. Each value given to -n goes through parseLimit, whose result replaces the one
 * before. Failures carry their message back in the result instead of printing it, with offending
 * text escaped by quoted.
 */
#include "limit_option.hpp"

#include <cstdio>
#include <utility>

namespace tessaril_sizes {
namespace {

// The argument in double quotes, with \" \\ and \xNN for what a terminal
// would not show as itself.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // Through unsigned char, bytes from 0x80 up compare as 128 to 255 and print as two hex digits,
    // which with the backslash, x and terminator fill escape exactly.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte >= 0x7f) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

LimitOption failure(std::string message) {
  LimitOption result;
  result.message = std::move(message);
  return result;
}

// Decimal digits after an optional sign. Digits are accumulated only while
// the value stays within kMaxLimit, so no text can overflow.
LimitOption parseLimit(std::string_view text) {
  const auto invalid = [&](std::string_view reason) {
    return failure("invalid value " + quoted(text) + " for flag -n: " + std::string(reason));
  };
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return invalid("not a decimal integer");
  std::int64_t value = 0;
  bool tooLarge = false;
  for (const char c : digits) {
    if (c < '0' || c > '9') return invalid("not a decimal integer");
    // Accumulation stops once value passes kMaxLimit, so it peaks at 10,000,009; the loop still
    // runs on, so 99999999x is reported as no integer, not as too large.
    if (!tooLarge) value = value * 10 + (c - '0');
    tooLarge = tooLarge || value > kMaxLimit;
  }
  // Tested before tooLarge, so -99999999 is below 0, while -0 passes as 0.
  if (negative && value != 0) return invalid("below 0");
  if (tooLarge) return invalid("above " + std::to_string(kMaxLimit));
  LimitOption result;
  result.ok = true;
  result.limit = value;
  return result;
}

}  // namespace

LimitOption parseLimitOption(std::span<const std::string_view> args) {
  // With no arguments this stands as the answer: ok, with kDefaultLimit.
  LimitOption result;
  result.ok = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--") {
      if (i + 1 < args.size()) return failure("unexpected argument " + quoted(args[i + 1]));
      break;
    }
    if (arg.size() < 2 || arg.front() != '-') return failure("unexpected argument " + quoted(arg));
    std::string_view name = arg.substr(arg.starts_with("--") ? 2 : 1);
    std::string_view value;
    const auto equals = name.find('=');
    const bool hasValue = equals != std::string_view::npos;
    if (hasValue) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    if (name == "h" || name == "help") return failure("");
    if (name != "n") return failure("flag provided but not defined: " + quoted(arg));
    if (!hasValue) {
      if (i + 1 == args.size()) return failure("flag needs an argument: -n");
      // The next argument is the value even when it starts with a dash, so "-n -5" is reported as
      // below 0.
      value = args[++i];
    }
    result = parseLimit(value);
    if (!result.ok) return result;
  }
  return result;
}

std::string usage(std::string_view programName) {
  return "Usage of " + std::string(programName) +
         ":\n"
         "  -n int\n"
         "    \tlist the agreeing sizes from 2 up to n, at most " +
         std::to_string(kMaxLimit) + " (default " + std::to_string(kDefaultLimit) + ")\n";
}

}  // namespace tessaril_sizes
