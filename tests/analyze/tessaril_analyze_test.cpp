#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tessarilkex/agreement.hpp>
#include <vector>

#include "run_program.hpp"
#include "sanitizers.hpp"

namespace {

const std::string kUsage =
    "Usage of tessaril-analyze:\n"
    "  -p int\n"
    "    \tSize in bits of shared public portion (b,b2) (default 64)\n"
    "  -s int\n"
    "    \tSize in bits of secret (fa,fa2) (default 256)\n"
    "  -to int\n"
    "    \tAnalyze every size from s up to this one: a header, then one tab-separated line per "
    "size\n";

// The ranges' worker threads each leave FLINT's per-thread tables behind
// (see the suppressions file); a sanitized build's leak check is told so,
// for the programs this test starts.
const bool kFlintCachesSuppressed = [] {
  if (!testsupport::kShadowMemory) return false;
  const char* const options = std::getenv("LSAN_OPTIONS");
  const std::string value = (options && *options ? std::string(options) + ":" : std::string()) +
                            "print_suppressions=0:suppressions=" FLINT_THREAD_CACHES_SUPPRESSIONS;
  return ::setenv("LSAN_OPTIONS", value.c_str(), 1) == 0;
}();

testsupport::ProgramResult run(const std::vector<std::string>& args) {
  return testsupport::runProgram(TESSARIL_ANALYZE_PATH, "tessaril-analyze", args);
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
  return parts;
}

// One size of each kind: agreeing, 2 but not 4 dividing s (half the draws
// agree), a bad odd part, an odd size, the trivial sizes, and the largest
// sizes the closed forms answer at once.
TEST(TessarilAnalyze, PrintsTheAnalysisOfEachKindOfSize) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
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
       "agreement probability: 2^-4611686018427387904\nunknown key bits: 4611686018427387904\n"},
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

// Below 2^-1022 a double has lost digits or is 0: the power of two instead.
TEST(TessarilAnalyze, ProbabilitiesBeyondADoubleArePowersOfTwo) {
  struct Case {
    const char* s;
    const char* probability;
  };
  for (const Case c : {Case{"1021", "4.45014772e-308"}, Case{"1028", "2^-1024"},
                       Case{"4095", "2^-2049"}, Case{"4097", "2^-4097"}, Case{"65535", "2^-32769"},
                       Case{"65537", "2^-65537"}, Case{"255255", "2^-254922"}}) {
    const auto result = run({"-s", c.s, "-p", "1"});
    EXPECT_EQ(result.status, 0) << c.s;
    EXPECT_NE(result.out.find(std::string("\nagreement probability: ") + c.probability + "\n"),
              std::string::npos)
        << c.s << ": " << result.out;
  }
}

TEST(TessarilAnalyze, RefusesBadOptionsWithTheirReasonAndStatus2) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"-s", "x"}, "invalid value \"x\" for flag -s: parse int64: parsing \"x\": invalid syntax"},
      // The value as typed; the default when p was not given.
      {{"-s", "64", "-p", "0x41"}, "invalid value \"0x41\" for flag -p: outside 0..s (s = 64)"},
      {{"-p", "-1"}, "invalid value \"-1\" for flag -p: outside 0..s (s = 256)"},
      {{"-s", "10"}, "invalid value \"64\" for flag -p: outside 0..s (s = 10)"},
      // In a range, p must suit its smallest s >= 2.
      {{"-s", "-3", "-to", "100", "-p", "3"},
       "invalid value \"3\" for flag -p: outside 0..s (s = 2)"},
      {{"-s", "30", "-to", "0x1d"}, "invalid value \"0x1d\" for flag -to: below s (s = 30)"},
      {{"-q"}, "flag provided but not defined: -q"},
      {{"64"}, "unexpected argument \"64\""},
  };
  for (const Case& c : cases) {
    const auto result = run(c.args);
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_EQ(result.out, "") << c.message;
    EXPECT_EQ(result.err, c.message + "\n" + kUsage);
  }
  const auto help = run({"-h"});
  EXPECT_EQ(help.status, 2);
  EXPECT_EQ(help.err, kUsage);
}

// Each line of a range says what the one-size output says, in order, from
// the trivial sizes on.
TEST(TessarilAnalyze, ARangeHasOneLinePerSizeAsTheSingleSizeOutput) {
  const auto range = run({"-s", "-1", "-to", "70", "-p", "2"});
  EXPECT_EQ(range.status, 0);
  EXPECT_EQ(range.err, "");
  const std::vector<std::string> lines = split(range.out, '\n');
  ASSERT_EQ(lines.size(), 73u);
  EXPECT_EQ(lines[0], "s\tagreeing\trank\tlog2 probability\tunknown key bits (p = 2)");
  EXPECT_EQ(lines[1], "-1\tyes\t0\t0\t0");
  EXPECT_EQ(lines[4], "2\tno\t1\t-0.847996907\t1");
  EXPECT_EQ(lines[8], "6\tno\t5\t-4.998544299\t5");
  for (std::int64_t s = 2; s <= 70; ++s) {
    const std::vector<std::string> columns = split(lines[static_cast<std::size_t>(s + 2)], '\t');
    ASSERT_EQ(columns.size(), 5u) << s;
    const std::vector<std::string> one = split(run({"-s", std::to_string(s), "-p", "2"}).out, '\n');
    ASSERT_EQ(one.size(), 5u) << s;
    EXPECT_EQ(columns[0], std::to_string(s));
    EXPECT_EQ(one[1].starts_with("agreeing: " + columns[1]), true) << s;
    EXPECT_EQ(one[2], "rank: " + columns[2]) << s;
    EXPECT_EQ(one[4], "unknown key bits: " + columns[4]) << s;
    EXPECT_NEAR(std::stod(columns[3]), std::log2(std::stod(one[3].substr(23))), 1e-8) << s;
  }
  // Up to the largest int64, without overflow (some of these the library
  // may refuse).
  const auto top = run({"-s", "9223372036854775800", "-to", "9223372036854775807", "-p", "1"});
  const std::vector<std::string> topLines = split(top.out, '\n');
  ASSERT_EQ(topLines.size(), 9u) << top.out;
  for (std::size_t k = 1; k < topLines.size(); ++k)
    EXPECT_TRUE(topLines[k].starts_with(std::to_string(9223372036854775799 + k) + "\t"));
  EXPECT_EQ(topLines[8],
            "9223372036854775807\tno\t4611686018427387904\t-4611686018427387904\t"
            "4611686018427387904");
}

// A range as long as int64 allows ends soon after standard output fails.
TEST(TessarilAnalyze, ARangeStopsWhenStandardOutputFails) {
  const auto result = testsupport::runProgram(
      TESSARIL_ANALYZE_PATH, "tessaril-analyze",
      {"-s", "2", "-to", "9223372036854775807", "-p", "1"},
      {.input = std::nullopt, .output = testsupport::ChildStreams::Output::full},
      std::chrono::seconds(20));
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "tessaril-analyze: write error: No space left on device\n");
}

// A size whose rank the library does not decide, taken from the library
// itself; nothing of its output, when that size stands alone.
std::optional<std::pair<std::int64_t, std::string>> refusedSize() {
  for (const std::int64_t s : {std::int64_t{761838257287} * 3, std::int64_t{262147}}) {
    try {
      tessarilkex::agreementRank(s);
    } catch (const std::length_error& refused) {
      return std::pair{s, std::string(refused.what())};
    }
  }
  return std::nullopt;
}

TEST(TessarilAnalyze, ASizeTheLibraryRefusesIsNamedAndGivesStatus3) {
  const auto refused = refusedSize();
  ASSERT_TRUE(refused) << "no size the library refuses among the candidates";
  const auto [s, why] = *refused;
  const auto alone = run({"-s", std::to_string(s), "-p", "1"});
  EXPECT_EQ(alone.status, 3);
  EXPECT_EQ(alone.out, "");
  EXPECT_EQ(alone.err, "tessaril-analyze: " + why + "\n");

  // In a range the line says so and the run goes on: each neighbour is
  // refused or answered as the library does.
  const auto range = run({"-s", std::to_string(s - 1), "-to", std::to_string(s + 1), "-p", "1"});
  EXPECT_EQ(range.status, 3);
  const std::vector<std::string> lines = split(range.out, '\n');
  ASSERT_EQ(lines.size(), 4u);
  std::string reasons;
  for (std::int64_t k = 0; k < 3; ++k) {
    const std::int64_t size = s - 1 + k;
    const std::string& line = lines[static_cast<std::size_t>(k + 1)];
    try {
      EXPECT_EQ(line, std::to_string(size) + "\tno\t" +
                          std::to_string(tessarilkex::agreementRank(size)) + "\t" +
                          split(line, '\t').at(3) + "\t" +
                          std::to_string(tessarilkex::agreementRank(size)));
    } catch (const std::length_error& refusedToo) {
      EXPECT_EQ(line, std::to_string(size) + "\tno\trefused\trefused\trefused");
      reasons += "tessaril-analyze: " + std::string(refusedToo.what()) + "\n";
    }
  }
  EXPECT_EQ(range.err, reasons);
}

}  // namespace
