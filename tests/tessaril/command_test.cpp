// The built Tessaril program: its printout, its streams and its exit statuses.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "run_program.hpp"

namespace {

using testsupport::ProgramResult;

const std::string kUsage =
    "Usage of Tessaril:\n"
    "  -p int\n"
    "    \tSize in bits of shared public portion (b,b2) (default 64)\n"
    "  -s int\n"
    "    \tSize in bits of secret (fa,fa2) (default 256)\n";

ProgramResult tessaril(const std::vector<std::string>& args,
                       const std::string& argv0 = "Tessaril") {
  ProgramResult r = testsupport::runProgram(TESSARIL_PATH, argv0, args);
  EXPECT_FALSE(r.timedOut);
  return r;
}

// Lines numbered from 1, as the printout's layout counts them; index 0 is unused.
std::vector<std::string> numberedLines(const std::string& text) {
  std::vector<std::string> lines{""};
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The label of each printout line and how the values of a run relate.
void expectPrintout(const std::string& out, const std::string& sizes) {
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), '\n');
  const auto l = numberedLines(out);
  ASSERT_EQ(l.size(), 28u) << out;
  EXPECT_EQ(l[1], sizes);
  EXPECT_EQ(l[2], "ALICE:");
  EXPECT_EQ(l[9], "BOB:");
  for (const int first : {3, 10, 16, 22}) {
    const std::string recordSizes =
        "s:" + sizes.substr(2, sizes.find(' ') - 2) + " p:" + sizes.substr(sizes.find(" p=") + 3);
    EXPECT_EQ(l[first], recordSizes) << "line " << first;
    EXPECT_EQ(l[first + 1].rfind("a:", 0), 0u);
    EXPECT_EQ(l[first + 2].rfind("b:", 0), 0u);
    EXPECT_EQ(l[first + 3].rfind("d:->", 0), 0u);
    EXPECT_EQ(l[first + 4].rfind("<-PeerD:", 0), 0u);
    EXPECT_EQ(l[first + 5].rfind("fa:", 0), 0u);
  }
  for (const int absent : {7, 8, 14, 15})
    EXPECT_EQ(l[absent].substr(l[absent].find(':') + 1), "<nil>");
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(l[16 + k], l[3 + k]);
    EXPECT_EQ(l[22 + k], l[10 + k]);
  }
  const auto value = [](const std::string& line) { return line.substr(line.rfind(':') + 1); };
  const auto dValue = [](const std::string& line) { return line.substr(4); };
  EXPECT_EQ(value(l[20]), dValue(l[13]));
  EXPECT_EQ(value(l[26]), dValue(l[6]));
  EXPECT_NE(value(l[21]), "<nil>");
  EXPECT_NE(value(l[27]), "<nil>");
}

TEST(TessarilRun, DefaultExchangeAgrees) {
  const ProgramResult r = tessaril({});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  expectPrintout(r.out, "s=256 p=64");
  const auto l = numberedLines(r.out);
  ASSERT_EQ(l.size(), 28u);
  EXPECT_EQ(l[21].substr(3), l[27].substr(3));
  EXPECT_NE(l[4], l[11]);  // two generators, two clock readings
}

class TessarilOptions
    : public testing::TestWithParam<std::pair<std::vector<std::string>, std::string>> {};

TEST_P(TessarilOptions, SetTheSizes) {
  const ProgramResult r = tessaril(GetParam().first);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  expectPrintout(r.out, GetParam().second);
}

using Args = std::vector<std::string>;
INSTANTIATE_TEST_SUITE_P(Forms, TessarilOptions,
                         testing::Values(std::pair{Args{"-s", "128"}, "s=128 p=64"},
                                         std::pair{Args{"--s=128"}, "s=128 p=64"},
                                         std::pair{Args{"-s", "0X80", "-p=-0x10"}, "s=128 p=-16"},
                                         std::pair{Args{"-s", "0200"}, "s=128 p=64"},
                                         std::pair{Args{"128", "-p", "32"}, "s=256 p=64"},
                                         std::pair{Args{"-s", "128", "--", "-p", "32"},
                                                   "s=128 p=64"},
                                         std::pair{Args{"-s", "8", "-s", "16"}, "s=16 p=64"},
                                         std::pair{Args{"-s", "-5"}, "s=-5 p=64"},
                                         std::pair{Args{"-s", "67108864", "-s", "3"}, "s=3 p=64"},
                                         std::pair{Args{"-s", "1", "-p", "-9223372036854775808"},
                                                   "s=1 p=-9223372036854775808"}));

class TessarilRefuses : public testing::TestWithParam<std::pair<Args, std::string>> {};

TEST_P(TessarilRefuses, WithMessageAndUsage) {
  const ProgramResult r = tessaril(GetParam().first);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, GetParam().second + "\n" + kUsage);
}

INSTANTIATE_TEST_SUITE_P(
    Diagnostics, TessarilRefuses,
    testing::Values(
        std::pair{Args{"---s"}, "bad flag syntax: ---s"},
        std::pair{Args{"-x", "5"}, "flag provided but not defined: -x"},
        std::pair{Args{"-5"}, "flag provided but not defined: -5"},
        std::pair{Args{"-s"}, "flag needs an argument: -s"},
        std::pair{Args{"-s", "08"},
                  R"(invalid value "08" for flag -s: parse int64: parsing "08": invalid syntax)"},
        std::pair{Args{"-s="},
                  R"(invalid value "" for flag -s: parse int64: parsing "": invalid syntax)"},
        std::pair{Args{"-p", "9223372036854775808"},
                  R"(invalid value "9223372036854775808" for flag -p: parse int64: parsing )"
                  R"("9223372036854775808": value out of range)"},
        std::pair{
            Args{"-s", "abc", "-q"},
            R"(invalid value "abc" for flag -s: parse int64: parsing "abc": invalid syntax)"}));

INSTANTIATE_TEST_SUITE_P(
    SizeBound, TessarilRefuses,
    testing::Values(
        std::pair{Args{"-s", "67108865"},
                  R"(invalid value "67108865" for flag -s: exceeds the supported maximum of )"
                  "67108864 bits"},
        std::pair{Args{"--s=0x4000001"},
                  R"(invalid value "0x4000001" for flag -s: exceeds the supported maximum of )"
                  "67108864 bits"},
        std::pair{Args{"-p", "1", "-s", "9223372036854775807", "-s", "1"},
                  R"(invalid value "9223372036854775807" for flag -s: exceeds the supported )"
                  "maximum of 67108864 bits"}));

TEST(TessarilHelp, UsageAloneStatusTwo) {
  for (const std::string flag : {"-h", "-help", "--help", "-help=1"}) {
    const ProgramResult r = tessaril({flag, "-x"});
    EXPECT_EQ(r.status, 2) << flag;
    EXPECT_EQ(r.out, "") << flag;
    EXPECT_EQ(r.err, kUsage) << flag;
  }
}

TEST(TessarilHelp, NamesTheProgramAsStarted) {
  const ProgramResult r = tessaril({"-h"}, "./bin/Tessaril run");
  EXPECT_EQ(r.err, "Usage of ./bin/Tessaril run:" + kUsage.substr(kUsage.find('\n')));
}

}  // namespace
