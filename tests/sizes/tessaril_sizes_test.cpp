#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.hpp"

namespace tessarilkex {
namespace {

using testing::runProgram;

const std::string kProgram = TESSARIL_SIZES_PATH;
const std::string kUpTo256 = "4\n8\n16\n28\n32\n56\n64\n112\n124\n128\n224\n248\n256\n";

TEST(TessarilSizes, ListsTheAgreeingSizesUpTo256) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"-n", "256"}, {}, {"-n=256"}, {"--n", "256"}, {"--n=+256"}, {"-n", "9", "-n", "256"}}) {
    const auto run = runProgram(kProgram, args);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, kUpTo256);
    EXPECT_EQ(run.err, "");
  }
}

TEST(TessarilSizes, StopsAtTheLimitAndStartsAt2) {
  EXPECT_EQ(runProgram(kProgram, {"-n", "28"}).out, "4\n8\n16\n28\n");
  EXPECT_EQ(runProgram(kProgram, {"-n", "27"}).out, "4\n8\n16\n");
  for (const char* limit : {"3", "1", "0", "-0"}) {
    const auto run = runProgram(kProgram, {"-n", limit});
    EXPECT_EQ(run.exitStatus, 0) << limit;
    EXPECT_EQ(run.out, "") << limit;
  }
}

TEST(TessarilSizes, RejectsBadArgumentsWithTheirReasonAndStatus2) {
  struct Case {
    std::vector<std::string> args;
    std::string firstLine;
  };
  const std::vector<Case> cases = {
      {{"-n", "abc"}, "invalid value \"abc\" for flag -n: not a decimal integer"},
      {{"-n="}, "invalid value \"\" for flag -n: not a decimal integer"},
      {{"-n", "0x10"}, "invalid value \"0x10\" for flag -n: not a decimal integer"},
      {{"-n", " 5"}, "invalid value \" 5\" for flag -n: not a decimal integer"},
      {{"-n", "-1"}, "invalid value \"-1\" for flag -n: below 0"},
      {{"-n", "1000001"}, "invalid value \"1000001\" for flag -n: above 1000000"},
      {{"-n", "99999999999999999999999"},
       "invalid value \"99999999999999999999999\" for flag -n: above 1000000"},
      {{"-n"}, "flag needs an argument: -n"},
      {{"-x", "5"}, "flag provided but not defined: \"-x\""},
      {{"256"}, "unexpected argument \"256\""},
      {{"-n", "abc", "-x"}, "invalid value \"abc\" for flag -n: not a decimal integer"},
  };
  for (const auto& c : cases) {
    const auto run = runProgram(kProgram, c.args);
    EXPECT_EQ(run.exitStatus, 2) << c.firstLine;
    EXPECT_EQ(run.out, "") << c.firstLine;
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.firstLine);
    EXPECT_NE(run.err.find("Usage of "), std::string::npos) << c.firstLine;
  }
}

TEST(TessarilSizes, HelpWritesOnlyTheUsage) {
  for (const char* help : {"-h", "--help"}) {
    const auto run = runProgram(kProgram, {help});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("Usage of " + kProgram + ":\n  -n int\n", 0), 0u) << run.err;
  }
}

}  // namespace
}  // namespace tessarilkex
