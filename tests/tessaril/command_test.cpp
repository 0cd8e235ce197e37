// The built Tessaril program: its printout, its streams and its exit statuses.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "printout_text.hpp"
#include "run_program.hpp"

namespace {

using testsupport::ProgramResult;

// Compared byte for byte, tabs included. The first line carries the default argv0 of tessaril(),
// so a run under another name needs that line replaced.
const std::string kUsage =
    "Usage of Tessaril:\n"
    "  -p int\n"
    "    \tSize in bits of shared public portion (b,b2) (default 64)\n"
    "  -s int\n"
    "    \tSize in bits of secret (fa,fa2) (default 256)\n";

// Runs the program under the default time limit of runProgram. A run that was killed fails here,
// so the callers check only status and streams.
ProgramResult tessaril(const std::vector<std::string>& args,
                       const std::string& argv0 = "Tessaril") {
  ProgramResult r = testsupport::runProgram(TESSARIL_PATH, argv0, args);
  EXPECT_FALSE(r.timedOut);
  return r;
}

namespace printout = tessaril::printout;
using printout::Field;
using printout::Record;

// Tessaril's printout, split by the layout: the labels of every line, and how
// the values of a run relate. `sizes` is line 1, e.g. "s=256 p=64".
printout::PrintoutText expectPrintout(const std::string& out, const std::string& sizes) {
  const printout::TextSplit split = printout::splitPrintout(out);
  EXPECT_TRUE(split.printout) << split.problem << "\n" << out;
  // EXPECT_TRUE records a failure but carries on, so this return keeps the empty optional from
  // being dereferenced below.
  if (!split.printout) return {};
  const printout::PrintoutText& text = *split.printout;
  EXPECT_EQ("s=" + std::string(text.sizes), sizes);
  std::string recordSizes = sizes.substr(2);
  recordSizes.replace(recordSizes.find(" p="), 3, " p:");
  for (const auto& record : text.records) EXPECT_EQ(record[Field::sizes], recordSizes);
  for (const Record created : {Record::aliceCreated, Record::bobCreated}) {
    EXPECT_EQ(text[created][Field::peerD], "<nil>");
    EXPECT_EQ(text[created][Field::fa], "<nil>");
  }
  // Agreeing may fill in fa and peerD, but must leave a side's a, b and d as they were when it was
  // created.
  for (const auto& [created, agreed] : {std::pair{Record::aliceCreated, Record::aliceAgreed},
                                        std::pair{Record::bobCreated, Record::bobAgreed}}) {
    for (const Field f : {Field::a, Field::b, Field::d})
      EXPECT_EQ(text[agreed][f], text[created][f]);
    EXPECT_NE(text[agreed][Field::fa], "<nil>");
  }
  // The exchange is crosswise: each side's peerD must be the d the other side was created with.
  EXPECT_EQ(text[Record::aliceAgreed][Field::peerD], text[Record::bobCreated][Field::d]);
  EXPECT_EQ(text[Record::bobAgreed][Field::peerD], text[Record::aliceCreated][Field::d]);
  return text;
}

TEST(TessarilRun, DefaultExchangeAgrees) {
  const ProgramResult r = tessaril({});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const printout::PrintoutText text = expectPrintout(r.out, "s=256 p=64");
  // Both sides must arrive at the same fa. expectPrintout checks only that each is set, so this
  // equality is tested for the default sizes alone.
  EXPECT_EQ(text[Record::aliceAgreed][Field::fa], text[Record::bobAgreed][Field::fa]);
  // two generators, two clock readings
  EXPECT_NE(text[Record::aliceCreated][Field::a], text[Record::bobCreated][Field::a]);
}

// Each parameter pairs the arguments with the sizes line expected on the printout.
class TessarilOptions
    : public testing::TestWithParam<std::pair<std::vector<std::string>, std::string>> {};

TEST_P(TessarilOptions, SetTheSizes) {
  const ProgramResult r = tessaril(GetParam().first);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  expectPrintout(r.out, GetParam().second);
}

using Args = std::vector<std::string>;
// Values may be hexadecimal or octal: 0X80 is 8*16 and 0200 is 2*64, both 128, and -0x10 is -16.
// Parsing stops at the first plain argument or at "--", so a -p after either is ignored and p
// stays 64. A repeated flag takes its last value, which lets 67108864, the largest size accepted,
// be parsed while the run itself uses 3.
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

// Each parameter pairs the arguments with the first line of standard error, without its line feed.
class TessarilRefuses : public testing::TestWithParam<std::pair<Args, std::string>> {};

// The whole of standard error is compared, so exactly one message may precede the usage, and
// nothing may have been printed to standard output.
TEST_P(TessarilRefuses, WithMessageAndUsage) {
  const ProgramResult r = tessaril(GetParam().first);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, GetParam().second + "\n" + kUsage);
}

// "08" fails because a leading 0 means octal, which has no digit 8. A bare -5 is read as a flag
// name, unlike the -5 that follows -s and is its value. 9223372036854775808 is one more than the
// largest int64. In the last case the undefined -q goes unmentioned, since parsing ends at the
// first error.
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

// 0x4000001 is 67108865, one above the bound, and the message quotes the value as it was typed.
// The last case shows that each value is checked as it is parsed: the valid -s 1 that follows does
// not rescue the run.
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
    // The undefined -x would add a message of its own if it were reached; usage alone shows that
    // parsing stops at the help flag.
    const ProgramResult r = tessaril({flag, "-x"});
    EXPECT_EQ(r.status, 2) << flag;
    EXPECT_EQ(r.out, "") << flag;
    EXPECT_EQ(r.err, kUsage) << flag;
  }
}

TEST(TessarilHelp, NamesTheProgramAsStarted) {
  const ProgramResult r = tessaril({"-h"}, "./bin/Tessaril run");
  // Only the text before the first line feed depends on argv0, which appears whole, with its
  // directory and its space; the rest of kUsage is reused from that line feed on.
  EXPECT_EQ(r.err, "Usage of ./bin/Tessaril run:" + kUsage.substr(kUsage.find('\n')));
}

}  // namespace
