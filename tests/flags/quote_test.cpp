// Quoting of bad values: every byte shows, printable UTF-8 stays readable.
#include "quote.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

// Both members are views: text may hold a NUL or bytes that are not UTF-8, and quoted includes the
// outer quotes.
struct QuoteCase {
  std::string_view text;
  std::string_view quoted;
};

class Quote : public testing::TestWithParam<QuoteCase> {};

TEST_P(Quote, Renders) {
  EXPECT_EQ(tessaril::quote(GetParam().text), GetParam().quoted);
}

using namespace std::string_view_literals;

// The expected side is a raw string, so its backslashes are real output characters: the single
// byte 0x1f must become the four characters \x1f. Space and "~" are the two ends of printable
// ASCII, with 0x1f and 0x7f just outside them. The sv suffix keeps the NUL in "\0x"; without it
// the view would end there and be empty.
INSTANTIATE_TEST_SUITE_P(
    Ascii, Quote,
    testing::Values(QuoteCase{"", R"("")"}, QuoteCase{"0x1g", R"("0x1g")"},
                    QuoteCase{" a~", R"(" a~")"}, QuoteCase{"\"", R"("\"")"},
                    QuoteCase{"\\", R"("\\")"}, QuoteCase{"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
                    QuoteCase{"\0x"sv, R"("\x00x")"}, QuoteCase{"\x1b[0m", R"("\x1b[0m")"},
                    QuoteCase{"\x7f", R"("\x7f")"}, QuoteCase{"\x1f", R"("\x1f")"}));

// These must come through unchanged, so the expected side uses ordinary literals. U+FFFD is a trap
// for decoders that also return it to signal an error: here it is properly encoded and must not be
// escaped.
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

// The last assigned and first unassigned code point of a few blocks and
// ranges, by the table's Unicode version (15.0, where U+1FAE0 is assigned).
// Unassigned code points are as unreadable as invisible ones: escaped.
INSTANTIATE_TEST_SUITE_P(
    AssignedOrNot, Quote,
    testing::Values(
        QuoteCase{"\u0377", "\"\u0377\""}, QuoteCase{"\xcd\xb8", R"("\u0378")"},
        QuoteCase{"\u037a", "\"\u037a\""}, QuoteCase{"\xd4\xb0", R"("\u0530")"},
        QuoteCase{"\u0531", "\"\u0531\""}, QuoteCase{"\U0001FAE0", "\"\U0001FAE0\""},
        QuoteCase{"\U0001FAE8", "\"\U0001FAE8\""}, QuoteCase{"\xf0\x9f\xab\xa9", R"("\U0001fae9")"},
        QuoteCase{"\ud7a3", "\"\ud7a3\""}, QuoteCase{"\xed\x9e\xa4", R"("\ud7a4")"},
        QuoteCase{"\ud7fb", "\"\ud7fb\""},
        QuoteCase{"\xed\x9f\xbf", R"("\ud7ff")"},  // just below the surrogates
        QuoteCase{"\U0003134A", "\"\U0003134A\""}, QuoteCase{"\xf0\xb1\x8d\x8b", R"("\U0003134b")"},
        QuoteCase{"\U000323AF", "\"\U000323AF\""}, QuoteCase{"\xf0\xb2\x8e\xb0", R"("\U000323b0")"},
        QuoteCase{"\U000E01EF", "\"\U000E01EF\""}, QuoteCase{"\xf3\xa0\x87\xb0", R"("\U000e01f0")"},
        QuoteCase{"\U0010FFFD", R"("\U0010fffd")"}));

// Bytes that form no valid sequence are escaped one at a time as \x, never as a code point: ed a0
// 80 would decode to 0xd800, a surrogate, and f4 90 80 80 to 0x110000. Readable neighbours
// survive, as the "1" and the leading U+00E9 show. The literal before "1" is split because "\x821"
// would be read as a single hex escape.
INSTANTIATE_TEST_SUITE_P(
    IllFormedUtf8, Quote,
    testing::Values(QuoteCase{"\xff", R"("\xff")"}, QuoteCase{"\x80", R"("\x80")"},
                    QuoteCase{"\xc0\x80", R"("\xc0\x80")"},                  // overlong NUL
                    QuoteCase{"\xe0\x80\xaf", R"("\xe0\x80\xaf")"},          // overlong "/"
                    QuoteCase{"\xed\xa0\x80", R"("\xed\xa0\x80")"},          // surrogate
                    QuoteCase{"\xed\xbf\xbf", R"("\xed\xbf\xbf")"},          // the last one
                    QuoteCase{"\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},  // above U+10FFFF
                    QuoteCase{"\xe2\x82", R"("\xe2\x82")"},                  // cut short at the end
                    QuoteCase{"\xe2\x82"
                              "1",
                              R"("\xe2\x821")"},  // cut short mid-text
                    QuoteCase{"\xc3\xa9\xc3", "\"\u00e9\\xc3\""}));

}  // namespace
