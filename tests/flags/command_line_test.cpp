// A program's command-line reading: the leftover policy, what goes to
// standard error, and the status main ends with.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "flags.hpp"

namespace {

using tessaril::FlagSet;
using tessaril::Leftovers;

// Feeds argument lists to readCommandLine and compares standard error, exit status and program
// name with literal expectations. Each table row is a Case holding a function that builds its flag
// set, so values read for one row cannot reach the next. One parameterized body serves the three
// tables, and two plain tests cover what a row has no field for: operands, which flags were given,
// and an empty argv. The expected usage texts repeat the definitions made in the flag set
// functions, so the two must change together.
FlagSet sizeFlags() {
  FlagSet flags;
  flags.defineInt64("s", 256, "Size");
  return flags;
}

// A program that takes no flags, only its standard input.
FlagSet noFlags() {
  FlagSet flags;
  flags.describeOperands("< input", "Read the input");
  return flags;
}

const std::string kSizeUsage = "Usage of prog:\n  -s int\n    \tSize (default 256)\n";
// With no flags defined, the text given to describeOperands fills the usage: the program name with
// the operand form, then the description.
const std::string kNoFlagsUsage = "Usage of prog:\n  prog < input\n    \tRead the input\n";

struct Case {
  FlagSet (*flags)();
  Leftovers leftovers;
  std::vector<std::string> args;  // after the program name
  // nullopt means the program goes on; refusals and help requests alike expect 2.
  std::optional<int> status;
  // Compared whole, so an empty string means nothing at all may be printed.
  std::string err;
};

class ReadCommandLine : public testing::TestWithParam<Case> {};

TEST_P(ReadCommandLine, AppliesThePolicy) {
  const Case& c = GetParam();
  FlagSet flags = c.flags();
  // These pointers borrow from the strings in the parameter, which outlives the test body.
  std::vector<const char*> argv{"prog"};
  for (const std::string& a : c.args) argv.push_back(a.c_str());
  // Capturing has to start before the call and ends at GetCapturedStderr; gtest allows one capture
  // of a stream at a time.
  testing::internal::CaptureStderr();
  const tessaril::CommandLine command =
      flags.readCommandLine(static_cast<int>(argv.size()), argv.data(), "fallback", c.leftovers);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
  EXPECT_EQ(command.exitStatus, c.status);
  EXPECT_EQ(command.program, "prog");
}

using Args = std::vector<std::string>;
// In "-s 1 x -q" reading stops at x, so the undefined -q behind it is just another leftover:
// ignore accepts both, and refuse names only the first. After "--" an empty argument still counts
// as a leftover and is quoted as "".
INSTANTIATE_TEST_SUITE_P(
    WithFlags, ReadCommandLine,
    testing::Values(
        Case{sizeFlags, Leftovers::ignore, Args{"-s", "1", "x", "-q"}, std::nullopt, ""},
        Case{sizeFlags, Leftovers::refuse, Args{"-s", "1"}, std::nullopt, ""},
        Case{sizeFlags, Leftovers::refuse, Args{"-s", "1", "x", "-q"}, 2,
             "unexpected argument \"x\"\n" + kSizeUsage},
        Case{sizeFlags, Leftovers::refuse, Args{"--", ""}, 2,
             "unexpected argument \"\"\n" + kSizeUsage},
        Case{sizeFlags, Leftovers::ignore, Args{"-q"}, 2,
             "flag provided but not defined: -q\n" + kSizeUsage},
        // A flag error comes before any leftover is looked at.
        Case{sizeFlags, Leftovers::refuse, Args{"-s", "x", "y"}, 2,
             "invalid value \"x\" for flag -s: parse int64: parsing \"x\": invalid syntax\n" +
                 kSizeUsage},
        Case{sizeFlags, Leftovers::refuse, Args{"--help", "x"}, 2, kSizeUsage}));

// With no flags, an argument that is not a help request is left over as it
// stands, even when it looks like a flag.
INSTANTIATE_TEST_SUITE_P(
    WithoutFlags, ReadCommandLine,
    testing::Values(Case{noFlags, Leftovers::refuse, Args{}, std::nullopt, ""},
                    Case{noFlags, Leftovers::refuse, Args{"-s", "28"}, 2,
                         "unexpected argument \"-s\"\n" + kNoFlagsUsage},
                    Case{noFlags, Leftovers::refuse, Args{"---h"}, 2,
                         "unexpected argument \"---h\"\n" + kNoFlagsUsage},
                    Case{noFlags, Leftovers::refuse, Args{"-help=1"}, 2, kNoFlagsUsage},
                    Case{noFlags, Leftovers::refuse, Args{"-h"}, 2, kNoFlagsUsage},
                    Case{noFlags, Leftovers::ignore, Args{"-s"}, std::nullopt, ""}));

// A bound over two flags, refused in the flag set's own line: the value
// quoted as typed (or the default, when not given).
FlagSet rangeFlags() {
  FlagSet flags;
  flags.defineInt64("from", 1, "From");
  flags.defineInt64("to", 10, "To");
  flags.defineBool("big", false, "Big");
  // nullopt accepts and a string refuses, becoming the line printed above the usage. Dereferencing
  // the lookups relies on both flags being defined above, since an undefined name gives nullopt.
  flags.checkTogether([](const FlagSet& f) -> std::optional<std::string> {
    if (*f.int64("to") >= *f.int64("from")) return std::nullopt;
    // With "-from 3 -to 0x2" the comparison works on 2 and 3, while invalidValue supplies the
    // quoted "0x2". The line blames -to even when only -from was typed.
    return f.invalidValue("to", "below -from (" + std::to_string(*f.int64("from")) + ")");
  });
  // Reached only when the first check accepts. "--big=1" passes that one, as 10 >= 1, and is
  // refused here because 10 is not above 100. The returned text is the whole line, without the
  // invalid value wording.
  flags.checkTogether([](const FlagSet& f) -> std::optional<std::string> {
    if (!*f.boolean("big") || *f.int64("to") > 100) return std::nullopt;
    return "-big wants -to above 100, not " + std::to_string(*f.int64("to"));
  });
  return flags;
}

// Sorted by name, although -big is defined last.
const std::string kRangeUsage =
    "Usage of prog:\n  -big\n    \tBig\n  -from int\n    \tFrom (default 1)\n"
    "  -to int\n    \tTo (default 10)\n";

// "-to 0x1" equals the default -from of 1, so the bound is inclusive. The rows with "-from 11" and
// a leftover, a bad value or -h also break the bound, yet the check's line is absent from their
// output.
INSTANTIATE_TEST_SUITE_P(
    CheckedTogether, ReadCommandLine,
    testing::Values(
        Case{rangeFlags, Leftovers::refuse, Args{"-to", "0x1"}, std::nullopt, ""},
        Case{rangeFlags, Leftovers::refuse, Args{"-from", "3", "-to", "0x2"}, 2,
             "invalid value \"0x2\" for flag -to: below -from (3)\n" + kRangeUsage},
        Case{rangeFlags, Leftovers::refuse, Args{"-from=11"}, 2,
             "invalid value \"10\" for flag -to: below -from (11)\n" + kRangeUsage},
        // The first check that refuses speaks; a bad value or a leftover comes first.
        Case{rangeFlags, Leftovers::refuse, Args{"-big", "-from", "11"}, 2,
             "invalid value \"10\" for flag -to: below -from (11)\n" + kRangeUsage},
        Case{rangeFlags, Leftovers::refuse, Args{"--big=1"}, 2,
             "-big wants -to above 100, not 10\n" + kRangeUsage},
        Case{rangeFlags, Leftovers::refuse, Args{"-from", "11", "x"}, 2,
             "unexpected argument \"x\"\n" + kRangeUsage},
        Case{rangeFlags, Leftovers::refuse, Args{"-from", "11", "-to", "x"}, 2,
             "invalid value \"x\" for flag -to: parse int64: parsing \"x\": invalid syntax\n" +
                 kRangeUsage},
        Case{rangeFlags, Leftovers::refuse, Args{"-from", "11", "-h"}, 2, kRangeUsage}));

// Plain TEST can share the suite name because parameterized suites are registered with their
// instantiation name in front.
TEST(ReadCommandLine, HandsOverTheOperandsAndWhatWasGiven) {
  FlagSet flags = rangeFlags();
  // "--" is consumed, so "-a" arrives as an operand instead of being reported as undefined.
  const std::vector<const char*> argv{"prog", "-to", "5", "--", "-a", "b"};
  const tessaril::CommandLine command =
      flags.readCommandLine(static_cast<int>(argv.size()), argv.data(), "", Leftovers::operands);
  EXPECT_EQ(command.exitStatus, std::nullopt);
  EXPECT_EQ(command.operands, (std::vector<std::string_view>{"-a", "b"}));
  EXPECT_TRUE(flags.given("to"));
  EXPECT_FALSE(flags.given("from"));
  EXPECT_FALSE(flags.given("big"));
  // An undefined name counts as not given; it is no error to ask.
  EXPECT_FALSE(flags.given("none"));
  // Refused or not, operands are not handed over on an error.
  FlagSet refusing = rangeFlags();
  // Here x would be a welcome operand; the refusal comes from the bound, since 5 is below 9.
  const std::vector<const char*> bad{"prog", "-from", "9", "-to", "5", "x"};
  testing::internal::CaptureStderr();
  const tessaril::CommandLine refused =
      refusing.readCommandLine(static_cast<int>(bad.size()), bad.data(), "", Leftovers::operands);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(refused.exitStatus, 2);
  EXPECT_TRUE(refused.operands.empty());
}

TEST(ReadCommandLine, AnEmptyCommandLineTakesTheFallbackName) {
  FlagSet flags = sizeFlags();
  // With argc 0 there is no argv[0] to read, and argv may be null. Nothing is left over either, so
  // even refuse lets the program go on with the defaults.
  const tessaril::CommandLine command =
      flags.readCommandLine(0, nullptr, "fallback", Leftovers::refuse);
  EXPECT_EQ(command.program, "fallback");
  EXPECT_EQ(command.exitStatus, std::nullopt);
  EXPECT_EQ(flags.int64("s"), 256);
}

}  // namespace
