/*
 * Checks tessaril-analyze from the outside, by its exit status and the exact text of both output
 * streams. run() fixes the path and program name, so a table row holds just the options and what
 * they must produce. Sizes that can be analysed give status 0 and an empty error stream; refused
 * options give status 2, no output, and a message followed by kUsage.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.hpp"

namespace {

const std::string kUsage =
    "Usage of tessaril-analyze:\n"
    "  -p int\n"
    "    \tSize in bits of shared public portion (b,b2) (default 64)\n"
    "  -s int\n"
    "    \tSize in bits of secret (fa,fa2) (default 256)\n";

testsupport::ProgramResult run(const std::vector<std::string>& args) {
  return testsupport::runProgram(TESSARIL_ANALYZE_PATH, "tessaril-analyze", args);
}

// One size of each kind: agreeing, 2 but not 4 dividing s (half the draws
// agree), a bad odd part, an odd size, the trivial sizes, and the largest
// sizes the closed forms answer at once.
TEST(TessarilAnalyze, PrintsTheAnalysisOfEachKindOfSize) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // Rank and unknown key bits are separate results: s=6 p=0 has rank 5 but 3 unknown bits. The odd
  // sizes here have rank (s + 1) / 2, so 7 gives 4 and 9223372036854775807 gives 2^62, where the
  // probability prints as 0. Probabilities carry up to nine significant digits, 5/9 as
  // 0.555555556.
  const std::vector<Case> cases = {
      {{}, "s=256 p=64\nagreeing: yes\nrank: 0\nagreement probability: 1\nunknown key bits: 0\n"},
      {{"-s", "14", "-p", "3"},
       "s=14 p=3\nagreeing: no (2 but not 4 divides s)\nrank: 1\n"
       "agreement probability: 0.500000002\nunknown key bits: 1\n"},
      {{"-s", "2", "-p", "0"},
       "s=2 p=0\nagreeing: no (2 but not 4 divides s)\nrank: 1\n"
       "agreement probability: 0.555555556\nunknown key bits: 1\n"},
      {{"-s=6", "-p=0"},
       "s=6 p=0\nagreeing: no (m^t != 1 for the odd part t = 3)\nrank: 5\n"
       "agreement probability: 0.0312815476\nunknown key bits: 3\n"},
      {{"-s", "7", "-p", "7"},
       "s=7 p=7\nagreeing: no (odd size)\nrank: 4\nagreement probability: 0.0625038784\n"
       "unknown key bits: 4\n"},
      {{"-s", "-5", "-p", "9"},
       "s=-5 p=9\nagreeing: yes\nrank: 0\nagreement probability: 1\nunknown key bits: 0\n"},
      {{"-s", "9223372036854775807", "-p", "1"},
       "s=9223372036854775807 p=1\nagreeing: no (odd size)\nrank: 4611686018427387904\n"
       "agreement probability: 0\nunknown key bits: 4611686018427387904\n"},
      {{"-s", "1048576", "-p", "1"},
       "s=1048576 p=1\nagreeing: yes\nrank: 0\nagreement probability: 1\nunknown key bits: 0\n"},
  };
  for (const Case& c : cases) {
    const auto result = run(c.args);
    EXPECT_EQ(result.status, 0) << c.out;
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "") << c.out;
  }
}

TEST(TessarilAnalyze, RefusesBadOptionsWithTheirReasonAndStatus2) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The upper limit of p follows s: 65 is refused against the given 64, and -1 against the default
  // 256. 262147 is odd, hence its own odd part, and 3 above the limit.
  const std::vector<Case> cases = {
      {{"-s", "262147"}, "invalid value \"262147\" for flag -s: the odd part of s exceeds 262144"},
      {{"-s", "x"}, "invalid value \"x\" for flag -s: parse int64: parsing \"x\": invalid syntax"},
      {{"-s", "64", "-p", "65"}, "invalid value \"65\" for flag -p: outside 0..s (s = 64)"},
      {{"-p", "-1"}, "invalid value \"-1\" for flag -p: outside 0..s (s = 256)"},
      {{"-q"}, "flag provided but not defined: -q"},
      {{"64"}, "unexpected argument \"64\""},
  };
  for (const Case& c : cases) {
    const auto result = run(c.args);
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_EQ(result.out, "") << c.message;
    EXPECT_EQ(result.err, c.message + "\n" + kUsage);
  }
  // Help shares the refusals' status 2 but prints the usage with no message before it.
  const auto help = run({"-h"});
  EXPECT_EQ(help.status, 2);
  EXPECT_EQ(help.err, kUsage);
}

}  // namespace
