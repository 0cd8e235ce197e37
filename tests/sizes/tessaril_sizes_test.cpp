/*
 * Runs the built tessaril-sizes program and compares its exit status, standard output and standard
 * error with exact texts. All but one of the tests let it finish through run() and look at the
 * collected result; the streaming test holds the child process itself, because it must see output
 * while the scan is still going. The listing up to 256 is the common reference, and longer
 * listings must begin with it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "run_program.hpp"

namespace {

const std::string kProgram = TESSARIL_SIZES_PATH;
const std::string kUpTo256 = "4\n8\n16\n28\n32\n56\n64\n112\n124\n128\n224\n248\n256\n";
const std::string kUsage =
    "Usage of tessaril-sizes:\n"
    "  -check-form\n"
    "    \tDecide every size up to n <= 10000000 by computation and compare it with the "
    "theorem\n"
    "  -n int\n"
    "    \tList the agreeing sizes from 2 up to n (default 256)\n";

testsupport::ProgramResult run(const std::vector<std::string>& args) {
  return testsupport::runProgram(kProgram, "tessaril-sizes", args);
}

// Each spelling must come to the same limit: 0x100 is 256, no flag at all means the default, and
// of two -n flags the last counts, since a limit of 9 would stop after 8.
TEST(TessarilSizes, ListsTheAgreeingSizesUpTo256) {
  for (const auto& args : std::vector<std::vector<std::string>>{{"-n", "256"},
                                                                {},
                                                                {"-n=256"},
                                                                {"--n", "256"},
                                                                {"--n=0x100"},
                                                                {"-n", "9", "-n", "256"},
                                                                {"--check-form=false"}}) {
    const auto result = run(args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kUpTo256);
    EXPECT_EQ(result.err, "");
  }
}

// The limit is inclusive: 28 is listed at 28 and gone at 27. Limits below 4, the first agreeing
// size, are valid and give an empty listing with status 0.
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
  // A boolean flag takes its value only after "=", so in "-check-form false" the second word is a
  // stray argument, as is whatever follows "--", even if it looks like a flag. The cap of 10000000
  // applies only together with -check-form. Twenty nines are well-formed digits but exceed 2^63 -
  // 1, hence a range error and not a syntax error.
  const std::vector<Case> cases = {
      {{"-n", "abc"},
       "invalid value \"abc\" for flag -n: parse int64: parsing \"abc\": invalid syntax"},
      {{"-n="}, "invalid value \"\" for flag -n: parse int64: parsing \"\": invalid syntax"},
      {{"-n", "-1"}, "invalid value \"-1\" for flag -n: below 0"},
      {{"-n", "10000001", "-check-form"},
       "-check-form computes every size up to 10000000 at most, not up to 10000001"},
      {{"-n", "64", "--", "--check-form"}, "unexpected argument \"--check-form\""},
      {{"-check-form", "false"}, "unexpected argument \"false\""},
      {{"--check-form=yes"},
       "invalid value \"yes\" for flag -check-form: parse bool: parsing \"yes\": invalid syntax"},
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

// Every size up to 2^63 - 1 comes from the closed form at once: 961 of them.
TEST(TessarilSizes, ListsEveryAgreeingSizeUpToTheLargestInt64) {
  const auto result = run({"-n", "9223372036854775807"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(result.out.starts_with(kUpTo256 + "448\n"));
  // The largest are 2^k * (2^(63-k) - 1) = 2^63 - 2^k for k = 6, 4, 2.
  EXPECT_TRUE(
      result.out.ends_with("\n9223372036854775744\n9223372036854775792\n9223372036854775804\n"));
  // The sizes are 2^k * (2^j - 1) with j odd and k >= 2, and they fit when j + k <= 63. Each j
  // from 1 to 61 thus allows 62 - j values of k, and 61 + 59 + ... + 1 = 31 * 31 = 961.
  EXPECT_EQ(testsupport::countOf(result.out, "\n"), 961u);
}

// Up to 100000 the computation and the theorem must meet size by size: the
// computation lists what the theorem lists, then the verdict line.
TEST(TessarilSizes, CheckFormConfirmsTheTheoremUpToN) {
  const auto listed = run({"-n", "100000"});
  EXPECT_TRUE(listed.out.starts_with(kUpTo256 + "448\n")) << listed.out.substr(0, 80);
  EXPECT_TRUE(listed.out.ends_with("57344\n63488\n65024\n65408\n65504\n65528\n65536\n"));
  // By j = 1, 3, ..., 13 the counts are 15 + 12 + 10 + 8 + 6 + 4 + 2 = 57. The next size after
  // 65536 would be 7 * 2^14 = 114688, beyond the limit.
  EXPECT_EQ(testsupport::countOf(listed.out, "\n"), 57u);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-n", "100000", "--check-form"}, {"-check-form", "-n=100000"}}) {
    const auto result = run(args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(
        result.out,
        listed.out + "the computation agrees with the theorem for every s from 2 to 100000\n");
  }
}

// The computation writes each size as soon as it is decided, long before the
// end of a large scan; and standard error, not being a terminal, gets no
// progress.
TEST(TessarilSizes, CheckFormWritesEachSizeAsItIsDecided) {
  testsupport::ChildProcess scan(TESSARIL_SIZES_PATH,
                                 {"tessaril-sizes", "-n", "10000000", "-check-form"});
  EXPECT_TRUE(scan.waitForOutput("4\n8\n16\n28\n", std::chrono::seconds(20)));
  // No status after another 600 ms means the scan is still running, so the sizes seen above were
  // written before its end and not flushed at exit.
  EXPECT_FALSE(scan.wait(std::chrono::milliseconds(600)));
  EXPECT_EQ(scan.err(), "");
}

TEST(TessarilSizes, HelpWritesOnlyTheUsage) {
  for (const char* help : {"-h", "--help"}) {
    const auto result = run({help});
    // Help ends with status 2 like a rejected argument, but no message line precedes the usage.
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, kUsage);
  }
}

}  // namespace
