#include "probability_text.hpp"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace tessaril {
namespace {

// DBL_MIN is 2^-1022: from there down a double loses digits, then all.
constexpr std::int64_t kSmallestFullExponent = DBL_MIN_EXP - 1;

std::string ninePlaces(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

std::string probabilityText(const tessarilkex::Log2Probability& odds) {
  if (odds.exponent >= kSmallestFullExponent)
    return ninePlaces("%.9g", std::ldexp(odds.mantissa, static_cast<int>(odds.exponent)));
  std::string power = "2^" + std::to_string(odds.exponent);
  const std::string mantissa = ninePlaces("%.9g", odds.mantissa);
  return mantissa == "1" ? power : mantissa + " * " + power;
}

std::string log2Text(const tessarilkex::Log2Probability& odds) {
  const double fraction = std::log2(odds.mantissa);  // in [0, 1)
  if (fraction == 0) return std::to_string(odds.exponent);
  if (odds.exponent >= 0)  // a probability above 1: not the library's
    return ninePlaces("%.9g", static_cast<double>(odds.exponent) + fraction);
  // exponent + fraction = -((|exponent| - 1) + (1 - fraction)), each part
  // exact; the decimals of 1 - fraction may round up to a whole 1.
  const std::string below = ninePlaces("%.9f", 1 - fraction);
  const std::uint64_t whole = (std::uint64_t{0} - static_cast<std::uint64_t>(odds.exponent)) - 1 +
                              (below[0] == '1' ? 1 : 0);
  std::string decimals = below.substr(1);  // ".ddddddddd"
  decimals.erase(decimals.find_last_not_of('0') + 1);
  if (decimals == ".") decimals.clear();
  char text[64];
  std::snprintf(text, sizeof text, "-%llu%s", static_cast<unsigned long long>(whole),
                decimals.c_str());
  return text;
}

}  // namespace tessaril
