// Quoting of bad values: every byte shows, printable UTF-8 stays readable.
#include "quote.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

struct QuoteCase {
  std::string_view text;
  std::string_view quoted;
};

class Quote : public testing::TestWithParam<QuoteCase> {};

TEST_P(Quote, Renders) {
  EXPECT_EQ(tessaril::quote(GetParam().text), GetParam().quoted);
}

using namespace std::string_view_literals;

INSTANTIATE_TEST_SUITE_P(
    Ascii, Quote,
    testing::Values(QuoteCase{"", R"("")"}, QuoteCase{"0x1g", R"("0x1g")"},
                    QuoteCase{" a~", R"(" a~")"}, QuoteCase{"\"", R"("\"")"},
                    QuoteCase{"\\", R"("\\")"}, QuoteCase{"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
                    QuoteCase{"\0x"sv, R"("\x00x")"}, QuoteCase{"\x1b[0m", R"("\x1b[0m")"},
                    QuoteCase{"\x7f", R"("\x7f")"}, QuoteCase{"\x1f", R"("\x1f")"}));

INSTANTIATE_TEST_SUITE_P(
    PrintableUtf8, Quote,
    testing::Values(QuoteCase{"\u00e9", "\"\u00e9\""}, QuoteCase{"\u20ac1", "\"\u20ac1\""},
                    QuoteCase{"\U0001F600", "\"\U0001F600\""},
                    QuoteCase{"\ufffd", "\"\ufffd\""},  // the replacement character itself
                    QuoteCase{"\u00a1", "\"\u00a1\""}, QuoteCase{"\u0663", "\"\u0663\""}));

INSTANTIATE_TEST_SUITE_P(
    InvisibleCodePoints, Quote,
    testing::Values(QuoteCase{"\u0085", R"("\u0085")"}, QuoteCase{"\u00a0", R"("\u00a0")"},
                    QuoteCase{"\u00ad", R"("\u00ad")"}, QuoteCase{"\u200b", R"("\u200b")"},
                    QuoteCase{"\u202e", R"("\u202e")"}, QuoteCase{"\u2028", R"("\u2028")"},
                    QuoteCase{"\ufeff1", R"("\ufeff1")"}, QuoteCase{"\ue000", R"("\ue000")"},
                    QuoteCase{"\xef\xbf\xbe", R"("\ufffe")"},
                    QuoteCase{"\U000E0041", R"("\U000e0041")"},
                    QuoteCase{"\U0010FFFF", R"("\U0010ffff")"}));

INSTANTIATE_TEST_SUITE_P(
    IllFormedUtf8, Quote,
    testing::Values(QuoteCase{"\xff", R"("\xff")"}, QuoteCase{"\x80", R"("\x80")"},
                    QuoteCase{"\xc0\x80", R"("\xc0\x80")"},                  // overlong NUL
                    QuoteCase{"\xe0\x80\xaf", R"("\xe0\x80\xaf")"},          // overlong "/"
                    QuoteCase{"\xed\xa0\x80", R"("\xed\xa0\x80")"},          // surrogate
                    QuoteCase{"\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},  // above U+10FFFF
                    QuoteCase{"\xe2\x82", R"("\xe2\x82")"},                  // cut short at the end
                    QuoteCase{"\xe2\x82"
                              "1",
                              R"("\xe2\x821")"},  // cut short mid-text
                    QuoteCase{"\xc3\xa9\xc3", "\"\u00e9\\xc3\""}));

}  // namespace
