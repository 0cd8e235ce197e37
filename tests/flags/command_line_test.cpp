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
const std::string kNoFlagsUsage = "Usage of prog:\n  prog < input\n    \tRead the input\n";

struct Case {
  FlagSet (*flags)();
  Leftovers leftovers;
  std::vector<std::string> args;  // after the program name
  std::optional<int> status;
  std::string err;
};

class ReadCommandLine : public testing::TestWithParam<Case> {};

TEST_P(ReadCommandLine, AppliesThePolicy) {
  const Case& c = GetParam();
  FlagSet flags = c.flags();
  std::vector<const char*> argv{"prog"};
  for (const std::string& a : c.args) argv.push_back(a.c_str());
  testing::internal::CaptureStderr();
  const tessaril::CommandLine command =
      flags.readCommandLine(static_cast<int>(argv.size()), argv.data(), "fallback", c.leftovers);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
  EXPECT_EQ(command.exitStatus, c.status);
  EXPECT_EQ(command.program, "prog");
}

using Args = std::vector<std::string>;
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

TEST(ReadCommandLine, AnEmptyCommandLineTakesTheFallbackName) {
  FlagSet flags = sizeFlags();
  const tessaril::CommandLine command =
      flags.readCommandLine(0, nullptr, "fallback", Leftovers::refuse);
  EXPECT_EQ(command.program, "fallback");
  EXPECT_EQ(command.exitStatus, std::nullopt);
  EXPECT_EQ(flags.int64("s"), 256);
}

}  // namespace
