// Reading hexadecimal values back, against GMP's own conversion.
#include <gtest/gtest.h>

#include <string>
#include <tessarilkex/hex_value.hpp>

namespace {

using tessarilkex::parseHex;

TEST(ParseHex, AgreesWithGmpAcrossLimbBoundaries) {
  gmp_randclass random(gmp_randinit_default);
  // A fixed seed gives the same digits on every run, so a failure can be repeated.
  random.seed(7);
  // A 64-bit limb holds 16 digits, so 15, 16, 17 and 31, 32, 33 fall around the limb boundaries.
  for (const std::size_t digits : {1, 2, 15, 16, 17, 31, 32, 33, 100, 4096}) {
    for (int round = 0; round < 4; ++round) {
      // Random digits, leading zeros and upper case included.
      std::string text;
      for (std::size_t k = 0; k < digits; ++k) {
        const auto d = static_cast<unsigned>(mpz_class(random.get_z_bits(4)).get_ui());
        const char c = "0123456789abcdef"[d];
        text += round == 3 && c >= 'a' ? static_cast<char>(c - 'a' + 'A') : c;
      }
      // Sixteen digits become 19 characters here, though the value still fits one limb.
      if (round == 1) text = "000" + text;
      const std::optional<mpz_class> value = parseHex(text);
      ASSERT_TRUE(value) << text;
      EXPECT_EQ(*value, mpz_class(text, 16)) << text;
    }
  }
  EXPECT_EQ(parseHex("0"), mpz_class(0));
  // Longer than one limb's digits, yet the value must equal plain zero.
  EXPECT_EQ(parseHex("0000000000000000000000"), mpz_class(0));
  EXPECT_EQ(parseHex("ffffffffffffffff"), mpz_class("ffffffffffffffff", 16));
}

// GMP's own conversion accepts a minus sign and white space, so these cases expect nullopt
// directly instead of comparing with it.
TEST(ParseHex, RefusesAnythingButHexDigits) {
  for (const std::string text : {"", "0x1f", "-1", "+1", " 1", "1 ", "12g", "<nil>", "1\n"})
    EXPECT_EQ(parseHex(text), std::nullopt) << '"' << text << '"';
}

}  // namespace
