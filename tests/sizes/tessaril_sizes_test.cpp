#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.hpp"

namespace {

const std::string kProgram = TESSARIL_SIZES_PATH;
const std::string kUpTo256 = "4\n8\n16\n28\n32\n56\n64\n112\n124\n128\n224\n248\n256\n";
const std::string kUsage =
    "Usage of tessaril-sizes:\n"
    "  -n int\n"
    "    \tList the agreeing sizes from 2 up to n, n <= 1000000 (default 256)\n";

testsupport::ProgramResult run(const std::vector<std::string>& args) {
  return testsupport::runProgram(kProgram, "tessaril-sizes", args);
}

TEST(TessarilSizes, ListsTheAgreeingSizesUpTo256) {
  for (const auto& args : std::vector<std::vector<std::string>>{{"-n", "256"},
                                                                {},
                                                                {"-n=256"},
                                                                {"--n", "256"},
                                                                {"--n=0x100"},
                                                                {"-n", "9", "-n", "256"}}) {
    const auto result = run(args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kUpTo256);
    EXPECT_EQ(result.err, "");
  }
}

TEST(TessarilSizes, StopsAtTheLimitAndStartsAt2) {
  EXPECT_EQ(run({"-n", "28"}).out, "4\n8\n16\n28\n");
  EXPECT_EQ(run({"-n", "27"}).out, "4\n8\n16\n");
  for (const char* limit : {"3", "1", "0"}) {
    const auto result = run({"-n", limit});
    EXPECT_EQ(result.status, 0) << limit;
    EXPECT_EQ(result.out, "") << limit;
  }
}

TEST(TessarilSizes, RejectsBadArgumentsWithTheirReasonAndStatus2) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"-n", "abc"},
       "invalid value \"abc\" for flag -n: parse int64: parsing \"abc\": invalid syntax"},
      {{"-n="}, "invalid value \"\" for flag -n: parse int64: parsing \"\": invalid syntax"},
      {{"-n", "-1"}, "invalid value \"-1\" for flag -n: below 0"},
      {{"-n", "1000001"},
       "invalid value \"1000001\" for flag -n: exceeds the supported maximum of 1000000"},
      {{"-n", "99999999999999999999"},
       "invalid value \"99999999999999999999\" for flag -n: parse int64: parsing "
       "\"99999999999999999999\": value out of range"},
      {{"-n"}, "flag needs an argument: -n"},
      {{"-x", "5"}, "flag provided but not defined: -x"},
      {{"1000"}, "unexpected argument \"1000\""},
      {{"-n", "64", "--", "1000"}, "unexpected argument \"1000\""},
  };
  for (const auto& c : cases) {
    const auto result = run(c.args);
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_EQ(result.out, "") << c.message;
    EXPECT_EQ(result.err, c.message + "\n" + kUsage);
  }
}

TEST(TessarilSizes, HelpWritesOnlyTheUsage) {
  for (const char* help : {"-h", "--help"}) {
    const auto result = run({help});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, kUsage);
  }
}

}  // namespace
