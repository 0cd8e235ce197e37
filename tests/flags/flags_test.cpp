// The flag set: option syntax, where reading stops, values, and each diagnostic.
#include "flags.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tessaril::FlagSet;
using Status = tessaril::ParseOutcome::Status;

// The two flags of the demonstration, defined in the opposite order to
// their place in the usage text.
FlagSet demoFlags() {
  FlagSet flags;
  flags.defineInt64("s", 256, "Size in bits of secret (fa,fa2)");
  flags.defineInt64("p", 64, "Size in bits of shared public portion (b,b2)");
  return flags;
}

// One argument list and its expected outcome. The values and the consumed count are compared only
// for parsed rows, so the other rows can leave them out.
struct ParseCase {
  std::vector<std::string_view> args;
  Status status;
  std::string message;  // for failed
  // The defaults of s and p repeat those in demoFlags().
  std::int64_t s = 256;
  std::int64_t p = 64;
  std::size_t consumed = 0;
};

// Quotes each argument, so empty ones and ones with blanks at the ends can be told apart in a
// failure message.
void printArgs(const std::vector<std::string_view>& args, std::ostream* os) {
  *os << '[';
  for (const auto a : args) *os << '\'' << a << "' ";
  *os << ']';
}

// gtest finds this overload through the namespace of ParseCase; without it a failing parameter
// would be printed as raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os) {
  printArgs(c.args, os);
}

class FlagParse : public testing::TestWithParam<ParseCase> {};

TEST_P(FlagParse, Outcome) {
  const ParseCase& c = GetParam();
  FlagSet flags = demoFlags();
  const tessaril::ParseOutcome outcome = flags.parse(c.args);
  EXPECT_EQ(outcome.status, c.status);
  // Compared for every status: a parsed or help outcome must carry an empty message.
  EXPECT_EQ(outcome.message, c.message);
  if (c.status == Status::parsed) {
    EXPECT_EQ(flags.int64("s"), c.s);
    EXPECT_EQ(flags.int64("p"), c.p);
    // The count of arguments read, which is also the index of the first one left over.
    EXPECT_EQ(outcome.consumed, c.consumed);
  }
}

ParseCase sets(std::vector<std::string_view> args, std::int64_t s, std::int64_t p,
               std::size_t consumed) {
  return {std::move(args), Status::parsed, "", s, p, consumed};
}
// s, p and consumed stay at their defaults, which the test does not compare for a failed row.
ParseCase fails(std::vector<std::string_view> args, std::string message) {
  return {std::move(args), Status::failed, std::move(message)};
}
ParseCase help(std::vector<std::string_view> args) {
  return {std::move(args), Status::helpRequested, ""};
}

// consumed counts arguments, not flags: "-s 128" is 2 and "-s=128" is 1. The last row mixes the
// forms, 1 + 2 + 1 = 4, and ends with s at 3.
INSTANTIATE_TEST_SUITE_P(
    Forms, FlagParse,
    testing::Values(sets({}, 256, 64, 0), sets({"-s", "128"}, 128, 64, 2),
                    sets({"-s=128"}, 128, 64, 1), sets({"--s", "128"}, 128, 64, 2),
                    sets({"--s=128"}, 128, 64, 1), sets({"-p", "1", "-s", "2"}, 2, 1, 4),
                    sets({"-s", "-5"}, -5, 64, 2),             // next argument, whatever it is
                    sets({"-s", "8", "-s", "16"}, 16, 64, 4),  // last value wins
                    sets({"-s=1", "--s", "2", "-s=3"}, 3, 64, 4)));

// Only "--" is swallowed when reading stops: "-s 128 --" consumes 3, while "-s 1 -" consumes 2 and
// leaves the "-" in place, as it does an empty argument or a plain word. What follows has no
// effect, so p stays 64 and the undefined -q goes unreported.
INSTANTIATE_TEST_SUITE_P(
    WhereReadingStops, FlagParse,
    testing::Values(sets({"128", "-p", "32"}, 256, 64, 0),
                    sets({"-s", "128", "--", "-p", "32"}, 128, 64, 3),  // "--" is consumed
                    sets({"-s", "1", "-", "-p", "3"}, 1, 64, 2),
                    sets({"-s", "1", "", "-p", "3"}, 1, 64, 2), sets({"--"}, 256, 64, 1),
                    sets({"-p", "3", "x", "-q"}, 256, 3, 2)));

// The base is read after the sign: 0x or 0X means hexadecimal and another leading 0 means octal,
// so "0200" is 2 * 64 = 128 and "+010" is 8. The negative side reaches one further than the
// positive, so "-0x8000000000000000" fits although the same digits without the sign do not.
// Leading zeros do not count towards overflow.
INSTANTIATE_TEST_SUITE_P(
    ValueForms, FlagParse,
    testing::Values(sets({"-s", "0x80"}, 128, 64, 2), sets({"-s", "0X80"}, 128, 64, 2),
                    sets({"-s", "0xaBcD"}, 0xabcd, 64, 2), sets({"-s", "0200"}, 128, 64, 2),
                    sets({"-s", "+128"}, 128, 64, 2), sets({"-s", "0"}, 0, 64, 2),
                    sets({"-s", "-0"}, 0, 64, 2), sets({"-s", "00"}, 0, 64, 2),
                    sets({"-s", "-0x10"}, -16, 64, 2), sets({"-s", "+010"}, 8, 64, 2),
                    sets({"-s", "9223372036854775807"}, INT64_MAX, 64, 2),
                    sets({"-s", "-9223372036854775808"}, INT64_MIN, 64, 2),
                    sets({"-s", "0x7fffffffffffffff"}, INT64_MAX, 64, 2),
                    sets({"-s", "-0x8000000000000000"}, INT64_MIN, 64, 2),
                    sets({"-s", "0777777777777777777777"}, INT64_MAX, 64, 2),
                    sets({"-s", "-01000000000000000000000"}, INT64_MIN, 64, 2),
                    sets({"-s", "0x0000000000000000000001"}, 1, 64, 2)));

// The quoted form is passed separately because it can differ from the raw value: a newline and the
// byte 0xff are expected as the escapes \n and \xff, while the non-ASCII digit is expected
// unchanged. It appears twice, once in the flag's part of the message and once in the number
// parser's.
ParseCase badSyntax(std::string_view value, std::string quoted) {
  return fails({"-s", value}, "invalid value " + quoted + " for flag -s: parse int64: parsing " +
                                  quoted + ": invalid syntax");
}
// Plain quotes are enough here, since these values are made of digits, a sign and an x, with
// nothing to escape.
ParseCase outOfRange(std::string_view value) {
  std::string quoted(1, '"');
  quoted += value;
  quoted += '"';
  return fails({"-s", value}, "invalid value " + quoted + " for flag -s: parse int64: parsing " +
                                  quoted + ": value out of range");
}

// Bad syntax outranks overflow: "99999999999999999999x" is invalid syntax although its digits
// alone are too large. "--" after -s is taken as the value, not as the end of the flags, and
// "-p=1=2" splits at the first equals sign. The range rows sit one past each limit in every base;
// 18446744073709551616 is 2^64, which would wrap to 0 in unsigned 64-bit arithmetic.
INSTANTIATE_TEST_SUITE_P(
    InvalidValues, FlagParse,
    testing::Values(badSyntax("08", R"("08")"), badSyntax("0x", R"("0x")"),
                    badSyntax("+-1", R"("+-1")"), badSyntax("--1", R"("--1")"),
                    badSyntax("1_000", R"("1_000")"), badSyntax("0b1", R"("0b1")"),
                    badSyntax("0o7", R"("0o7")"), badSyntax(" 1", R"(" 1")"),
                    badSyntax("1 ", R"("1 ")"), badSyntax("", R"("")"), badSyntax("+", R"("+")"),
                    badSyntax("1e3", R"("1e3")"), badSyntax("0x1g", R"("0x1g")"),
                    badSyntax("abc", R"("abc")"), badSyntax("--", R"("--")"),
                    badSyntax("1=2", R"("1=2")"),
                    badSyntax("\u0663", "\"\u0663\""),  // a digit, but not an ASCII one
                    badSyntax("\n\xff", R"("\n\xff")"),
                    badSyntax("99999999999999999999x", R"("99999999999999999999x")"),
                    fails({"-s="}, R"(invalid value "" for flag -s: parse int64: parsing "": )"
                                   "invalid syntax"),
                    fails({"-p=1=2"}, R"(invalid value "1=2" for flag -p: parse int64: )"
                                      R"(parsing "1=2": invalid syntax)"),
                    outOfRange("9223372036854775808"), outOfRange("-9223372036854775809"),
                    outOfRange("0x8000000000000000"), outOfRange("-0x8000000000000001"),
                    outOfRange("01000000000000000000000"), outOfRange("18446744073709551616"),
                    outOfRange("99999999999999999999999999999999")));

// Bad syntax is reported with the whole argument as typed, value included, and is judged before
// the name is looked up: "---s" fails although s exists. The other messages give the bare name
// behind one dash, so "--sp" becomes "-sp". "-5" is a flag name here, though it is a number when
// it follows -s.
INSTANTIATE_TEST_SUITE_P(
    Diagnostics, FlagParse,
    testing::Values(fails({"---s"}, "bad flag syntax: ---s"),
                    fails({"-=5"}, "bad flag syntax: -=5"),
                    fails({"--=5"}, "bad flag syntax: --=5"),
                    fails({"---s=1", "-x"}, "bad flag syntax: ---s=1"),
                    fails({"-x", "5"}, "flag provided but not defined: -x"),
                    fails({"-x=5"}, "flag provided but not defined: -x"),
                    fails({"-5"}, "flag provided but not defined: -5"),
                    fails({"-S", "5"}, "flag provided but not defined: -S"),
                    fails({"--sp", "5"}, "flag provided but not defined: -sp"),
                    fails({"-s"}, "flag needs an argument: -s"),
                    fails({"-p", "1", "--s"}, "flag needs an argument: -s"),
                    // reading stops at the first error
                    fails({"-s", "abc", "-q"},
                          R"(invalid value "abc" for flag -s: parse int64: parsing "abc": )"
                          "invalid syntax"),
                    fails({"-q", "-s"}, "flag provided but not defined: -q")));

// A value does not cancel the request: "-h=0" still asks for help. Reading ends there, so the
// undefined -x behind it is not reported, and flags read earlier do not prevent it.
INSTANTIATE_TEST_SUITE_P(Help, FlagParse,
                         testing::Values(help({"-h"}), help({"-help"}), help({"--help"}),
                                         help({"--h"}), help({"-help=1"}), help({"-h=0"}),
                                         help({"-s", "1", "-h", "-x"}), help({"-h", "-x"})));

TEST(FlagUsage, SortedByNameWithDefaults) {
  EXPECT_EQ(demoFlags().usage("Tessaril"),
            "Usage of Tessaril:\n"
            "  -p int\n"
            "    \tSize in bits of shared public portion (b,b2) (default 64)\n"
            "  -s int\n"
            "    \tSize in bits of secret (fa,fa2) (default 256)\n");
}

TEST(FlagUsage, ProgramNameAndDefaultsAsGiven) {
  FlagSet flags;
  flags.defineInt64("n", -3, "N");
  // The program name is inserted as given, without dropping the directory or quoting the blank.
  EXPECT_EQ(flags.usage("./my prog"), "Usage of ./my prog:\n  -n int\n    \tN (default -3)\n");
  flags.defineInt64("m", 0, "M");  // a zero default, like a false one, goes unsaid
  EXPECT_EQ(flags.usage("p"), "Usage of p:\n  -m int\n    \tM\n  -n int\n    \tN (default -3)\n");
  // After parsing, s holds 1, but the usage must still show 256.
  FlagSet parsed = demoFlags();
  parsed.parse(std::vector<std::string_view>{"-s", "1"});
  EXPECT_EQ(parsed.usage(""), demoFlags().usage(""));  // the defaults, not the values
}

// A refused definition returns false. An empty name, a leading dash or an equals sign would give a
// flag that could not be typed: "--x" is read as x, and "-a=b" as a with the value b. A dash
// inside the name is harmless.
TEST(FlagDefinition, RefusesBadAndRepeatedNames) {
  FlagSet flags = demoFlags();
  EXPECT_FALSE(flags.defineInt64("s", 1, "again"));
  EXPECT_FALSE(flags.defineInt64("", 1, "empty"));
  EXPECT_FALSE(flags.defineInt64("-x", 1, "dash"));
  EXPECT_FALSE(flags.defineInt64("a=b", 1, "equals"));
  EXPECT_TRUE(flags.defineInt64("x-y", 1, "inner dash"));
  // The refused second definition of s leaves the first one's 256, not 1.
  EXPECT_EQ(flags.int64("s"), 256);
  // An undefined name gives nullopt, which a caller can tell from a real 0.
  EXPECT_EQ(flags.int64("q"), std::nullopt);
}

// Boolean flags beside an integer one: -v (default false), -on (default
// true) and -n.
FlagSet mixedFlags() {
  FlagSet flags;
  flags.defineInt64("n", 5, "N");
  flags.defineBool("v", false, "Verbose");
  // Bare -on sets true, so only a value after an equals sign can turn this flag off.
  flags.defineBool("on", true, "On");
  return flags;
}

// Unlike ParseCase, the flag values are compared for every status. The defaults must therefore
// match mixedFlags(), and a failing row also states that nothing was changed.
struct BoolCase {
  std::vector<std::string_view> args;
  Status status;
  std::string message;  // for failed
  // Rows are filled by position, so the order of these fields matters: the help row under Forms
  // sets v alone by naming it right after the message.
  bool v = false;
  bool on = true;
  std::int64_t n = 5;
  std::size_t consumed = 0;
};

void PrintTo(const BoolCase& c, std::ostream* os) {
  printArgs(c.args, os);
}

class BoolFlagParse : public testing::TestWithParam<BoolCase> {};

TEST_P(BoolFlagParse, Outcome) {
  const BoolCase& c = GetParam();
  FlagSet flags = mixedFlags();
  const tessaril::ParseOutcome outcome = flags.parse(c.args);
  EXPECT_EQ(outcome.status, c.status);
  EXPECT_EQ(outcome.message, c.message);
  EXPECT_EQ(flags.boolean("v"), c.v);
  EXPECT_EQ(flags.boolean("on"), c.on);
  EXPECT_EQ(flags.int64("n"), c.n);
  // Only the count is limited to parsed rows; the values above are checked after errors and help
  // requests too.
  if (c.status == Status::parsed) {
    EXPECT_EQ(outcome.consumed, c.consumed);
  }
}

// v comes before on, as in BoolCase; swapping the two booleans would still compile.
BoolCase setsBools(std::vector<std::string_view> args, bool v, bool on, std::int64_t n,
                   std::size_t consumed) {
  return {std::move(args), Status::parsed, "", v, on, n, consumed};
}
BoolCase failsBools(std::vector<std::string_view> args, std::string message) {
  return {std::move(args), Status::failed, std::move(message)};
}
// Takes a single argument, since a boolean's value can only follow an equals sign. The flag name
// in the message is fixed, so the argument has to be some form of -v. Leaving out the values
// requires v to remain false after the error.
BoolCase badBool(std::string_view arg, std::string quoted) {
  return {{arg},
          Status::failed,
          "invalid value " + quoted + " for flag -v: parse bool: parsing " + quoted +
              ": invalid syntax"};
}

// In "-v false -on=false" the bare -v sets true and consumes 1; "false" is then a plain word that
// stops reading, so -on keeps its true. In "-n -v" the -v is swallowed as the integer's value, so
// the row fails and v stays false.
INSTANTIATE_TEST_SUITE_P(
    Forms, BoolFlagParse,
    testing::Values(setsBools({"-v"}, true, true, 5, 1), setsBools({"--v"}, true, true, 5, 1),
                    setsBools({"-on=false"}, false, false, 5, 1),
                    setsBools({"--on=0", "-v=1"}, true, false, 5, 2),
                    setsBools({"-v", "-v=f"}, false, true, 5, 2),  // last value wins
                    setsBools({"-on=F", "-on"}, false, true, 5, 2),
                    // never the next argument: reading stops at "false"
                    setsBools({"-v", "false", "-on=false"}, true, true, 5, 1),
                    setsBools({"-v", "-n", "3"}, true, true, 3, 3),
                    setsBools({"-v", "--", "-on=false"}, true, true, 5, 2),
                    // an integer flag still takes the next argument, whatever it is
                    failsBools({"-n", "-v"},
                               R"(invalid value "-v" for flag -n: parse int64: parsing "-v": )"
                               "invalid syntax"),
                    // values read before a help request stay set
                    BoolCase{{"-v", "-h", "-on=false"}, Status::helpRequested, "", true}));

// Each row moves its flag away from the default, -v to true and -on to false, so a spelling that
// was accepted but ignored would fail.
INSTANTIATE_TEST_SUITE_P(Spellings, BoolFlagParse,
                         testing::Values(setsBools({"-v=1"}, true, true, 5, 1),
                                         setsBools({"-v=t"}, true, true, 5, 1),
                                         setsBools({"-v=T"}, true, true, 5, 1),
                                         setsBools({"-v=true"}, true, true, 5, 1),
                                         setsBools({"-v=TRUE"}, true, true, 5, 1),
                                         setsBools({"-v=True"}, true, true, 5, 1),
                                         setsBools({"-on=0"}, false, false, 5, 1),
                                         setsBools({"-on=f"}, false, false, 5, 1),
                                         setsBools({"-on=F"}, false, false, 5, 1),
                                         setsBools({"-on=false"}, false, false, 5, 1),
                                         setsBools({"-on=FALSE"}, false, false, 5, 1),
                                         setsBools({"-on=False"}, false, false, 5, 1)));

// An empty value is an error, not the same as a bare -v. Capitals count, so "tRUE" is refused
// where "TRUE" is not, and blanks are not trimmed. "true=1" is what remains after splitting at the
// first equals sign.
INSTANTIATE_TEST_SUITE_P(InvalidValues, BoolFlagParse,
                         testing::Values(badBool("-v=", R"("")"), badBool("-v=yes", R"("yes")"),
                                         badBool("-v=tRUE", R"("tRUE")"),
                                         badBool("--v=2", R"("2")"),
                                         badBool("-v= true", R"(" true")"),
                                         badBool("-v=true ", R"("true ")"),
                                         badBool("-v=01", R"("01")"), badBool("-v=\t", R"("\t")"),
                                         badBool("-v=true=1", R"("true=1")")));

TEST(FlagUsage, BoolFlagsHaveNoTypeWordAndOnlyATrueDefault) {
  // Integer and boolean flags are sorted together, so -on comes before -v although it is defined
  // after it.
  EXPECT_EQ(mixedFlags().usage("prog"),
            "Usage of prog:\n"
            "  -n int\n"
            "    \tN (default 5)\n"
            "  -on\n"
            "    \tOn (default true)\n"
            "  -v\n"
            "    \tVerbose\n");
}

// Each kind of flag answers only for its own kind, and one name is one flag.
TEST(FlagDefinition, BoolAndIntFlagsShareTheNames) {
  FlagSet flags = mixedFlags();
  // Asking for the wrong kind gives the same nullopt as an undefined name.
  EXPECT_EQ(flags.int64("v"), std::nullopt);
  EXPECT_EQ(flags.boolean("n"), std::nullopt);
  EXPECT_EQ(flags.boolean("x"), std::nullopt);
  // The name is taken by an integer flag, so a boolean one is refused too.
  EXPECT_FALSE(flags.defineBool("n", true, "again"));
  EXPECT_FALSE(flags.defineInt64("v", 1, "again"));
  EXPECT_FALSE(flags.defineBool("", true, "empty"));
  EXPECT_FALSE(flags.defineBool("-x", true, "dash"));
  EXPECT_FALSE(flags.defineBool("a=b", true, "equals"));
  // The refused definitions change neither the value nor the kind of the existing flags.
  EXPECT_EQ(flags.int64("n"), 5);
  EXPECT_EQ(flags.boolean("v"), false);
}

// A program may take -h for itself; -help still asks for help.
TEST(FlagDefinition, DefinedHIsAFlagNotAHelpRequest) {
  FlagSet flags;
  flags.defineBool("h", false, "Human-readable");
  const auto outcome = flags.parse(std::vector<std::string_view>{"-h"});
  EXPECT_EQ(outcome.status, Status::parsed);
  EXPECT_EQ(flags.boolean("h"), true);
  // Defining h takes over only that name; a second parse on the same set still treats --help as a
  // request.
  EXPECT_EQ(flags.parse(std::vector<std::string_view>{"--help"}).status, Status::helpRequested);
}

// A check refuses values the syntax accepts, with its own reason, quoting
// the value as the user wrote it.
TEST(FlagCheck, RefusesWithItsReason) {
  FlagSet flags;
  // The check receives the converted number, so it need not deal with bases or signs. Returning
  // nullopt accepts; a string refuses and becomes the end of the message. The bound is inclusive:
  // 10 passes.
  flags.defineInt64("n", 0, "N", [](std::int64_t v) -> std::optional<std::string> {
    if (v > 10) return "too big";
    return std::nullopt;
  });
  EXPECT_EQ(flags.parse(std::vector<std::string_view>{"-n", "10"}).status, Status::parsed);
  EXPECT_EQ(flags.int64("n"), 10);
  // 0xB is 11, so the first argument is refused and the "-n 1" after it is not read.
  const auto outcome = flags.parse(std::vector<std::string_view>{"-n=0xB", "-n", "1"});
  EXPECT_EQ(outcome.status, Status::failed);
  EXPECT_EQ(outcome.message, R"(invalid value "0xB" for flag -n: too big)");
  // Still the 10 from the earlier parse: values carry over between calls, and a refused one is not
  // stored.
  EXPECT_EQ(flags.int64("n"), 10);
}

}  // namespace
