// tessaril-eavesdrop on real Tessaril printouts and on input that is not one.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "child_process.hpp"
#include "printout_text.hpp"
#include "run_program.hpp"
#include "sanitizers.hpp"

namespace {

constexpr bool kSanitized = testsupport::kShadowMemory;

using testsupport::ProgramResult;
using testsupport::runProgram;
namespace printout = tessaril::printout;
using printout::Field;
using printout::lineOf;
using printout::Record;

ProgramResult eavesdropOn(const std::string& input) {
  return runProgram(TESSARIL_EAVESDROP_PATH, "tessaril-eavesdrop", {}, {input});
}

std::string runPrintout(std::int64_t s, std::int64_t p) {
  const ProgramResult run =
      runProgram(TESSARIL_PATH, "Tessaril", {"-s", std::to_string(s), "-p", std::to_string(p)});
  EXPECT_EQ(run.status, 0);
  return run.out;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t start = 0, nl; (nl = text.find('\n', start)) != std::string::npos;
       start = nl + 1)
    out.push_back(text.substr(start, nl - start));
  return out;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

TEST(TessarilEavesdrop, RecoversTheAgreedValueFromThePublicLines) {
  struct Case {
    std::int64_t s, p;
  };
  for (const Case c : {Case{4, 0}, Case{4, 4}, Case{28, 1}, Case{124, 31}, Case{256, 64},
                       Case{256, 255}, Case{4096, 1000}, Case{4096, 4096}, Case{65536, 3}}) {
    const std::string text = runPrintout(c.s, c.p);
    const ProgramResult result = eavesdropOn(text);
    EXPECT_EQ(result.status, 0) << c.s << " " << c.p << ": " << result.err;
    const printout::TextSplit split = printout::splitPrintout(text);
    ASSERT_TRUE(split.printout) << split.problem;
    EXPECT_EQ(result.out,
              "fa:" + std::string((*split.printout)[Record::aliceAgreed][Field::fa]) + "\n")
        << c.s << " " << c.p;
    EXPECT_EQ(result.err, "");
  }
}

// The parties' fa lines differ; the recovered value is printed all the same.
TEST(TessarilEavesdrop, PartiesThatDidNotAgreeGiveStatus1) {
  struct Case {
    std::int64_t s, p;
  };
  for (const Case c :
       {Case{100, 10}, Case{255, 64}, Case{256, -5}, Case{256, 300}, Case{4096, -1}}) {
    const ProgramResult result = eavesdropOn(runPrintout(c.s, c.p));
    EXPECT_EQ(result.status, 1) << c.s << " " << c.p;
    EXPECT_TRUE(result.out.starts_with("fa:") && result.out.ends_with("\n")) << result.out;
    EXPECT_EQ(result.err,
              "tessaril-eavesdrop: the parties did not agree (lines 21 and 27 differ), as happens "
              "when s is not an agreeing size or p is outside 0..s\n");
  }
}

TEST(TessarilEavesdrop, AFinalValueOtherThanTheRecoveredOneGivesStatus1) {
  std::vector<std::string> forged = lines(runPrintout(256, 64));
  forged.at(lineOf(Record::aliceAgreed, Field::fa) - 1) = "fa:123abc";
  forged.at(lineOf(Record::bobAgreed, Field::fa) - 1) = "fa:123abc";
  const ProgramResult result = eavesdropOn(joined(forged));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "tessaril-eavesdrop: the recovered value differs from the parties' final value "
            "(lines 21, 27)\n");
}

TEST(TessarilEavesdrop, InputThatIsNotAPrintoutGivesStatus2AndNamesTheLine) {
  const std::vector<std::string> good = lines(runPrintout(28, 5));
  ASSERT_EQ(good.size(), 27u);
  const auto with = [&](std::size_t line, const std::string& text) {
    auto changed = good;
    changed.at(line - 1) = text;
    return joined(changed);
  };
  const std::string full = joined(good);
  struct Case {
    std::string input, message;
  };
  const std::vector<Case> cases = {
      {"", "line 1: missing: the input ends after 0 lines, a Tessaril printout has 27"},
      {joined({good.begin(), good.begin() + 20}),
       "line 21: missing: the input ends after 20 lines, a Tessaril printout has 27"},
      {full + "extra\n", "line 28: unexpected: a Tessaril printout has 27 lines"},
      {with(1, "s=28"), "line 1: expected \"s=<s> p=<p>\" with decimal sizes, found \"s=28\""},
      {with(1, "s=28 p=x5"),
       "line 1: expected \"s=<s> p=<p>\" with decimal sizes, found \"s=28 p=x5\""},
      {with(1, "s=99999999999999999999 p=5"),
       "line 1: expected \"s=<s> p=<p>\" with decimal sizes, found \"s=99999999999999999999 "
       "p=5\""},
      {with(1, "s=67108865 p=5"),
       "line 1: s=67108865 exceeds the supported maximum of 67108864 bits"},
      {with(6, "a:12"), "line 6: expected \"d:->\" and ALICE's public value, found \"a:12\""},
      {with(13, "d:->12 34"), "line 13: BOB's public value is not hexadecimal: \"12 34\""},
      {with(13, "d:->"), "line 13: BOB's public value is not hexadecimal: \"\""},
      {with(21, "fa:<nil>"), "line 21: ALICE's final value is not hexadecimal: \"<nil>\""},
      {with(27, "fa:0x1f"), "line 27: BOB's final value is not hexadecimal: \"0x1f\""},
      {with(27, "PeerD:1f"), "line 27: expected \"fa:\" and BOB's final value, found \"PeerD:1f\""},
      // Sizes in Tessaril's own form only, the same on lines 1, 3 and 10.
      {with(1, "s=028 p=5"),
       "line 1: expected \"s=<s> p=<p>\" with decimal sizes, found \"s=028 p=5\""},
      {with(1, "s=28 p=-0"),
       "line 1: expected \"s=<s> p=<p>\" with decimal sizes, found \"s=28 p=-0\""},
      {with(1, "s=28 p=+5"),
       "line 1: expected \"s=<s> p=<p>\" with decimal sizes, found \"s=28 p=+5\""},
      {with(3, "s:256 p:5"),
       "line 3: expected \"s:28 p:5\", the sizes of line 1, found \"s:256 p:5\""},
      {with(10, "s:28 p:05"),
       "line 10: expected \"s:28 p:5\", the sizes of line 1, found \"s:28 p:05\""},
      {with(1, "s=256 p=5"),
       "line 3: expected \"s:256 p:5\", the sizes of line 1, found \"s:28 p:5\""},
      // Public values of at most s bits, leading zeros aside.
      {with(6, "d:->10000000"), "line 6: ALICE's public value has more bits than s = 28"},
      {with(13, "d:->00000000000000000000000000000000000000000000fffffff0"),
       "line 13: BOB's public value has more bits than s = 28"},
      {with(6, "d:->" + std::string(16777300, 'a')),
       "line 6: longer than 16777280 bytes, more than any Tessaril printout line"},
  };
  for (const Case& c : cases) {
    const ProgramResult result = eavesdropOn(c.input);
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_EQ(result.out, "") << c.message;
    EXPECT_EQ(result.err, "tessaril-eavesdrop: " + c.message + "\n");
  }
}

// Hexadecimal in upper case or with leading zeros stands for the same value.
TEST(TessarilEavesdrop, AcceptsAnySpellingOfAHexValue) {
  std::vector<std::string> text = lines(runPrintout(28, 5));
  for (const int line :
       {lineOf(Record::aliceCreated, Field::d), lineOf(Record::bobAgreed, Field::fa)}) {
    std::string& value = text.at(static_cast<std::size_t>(line - 1));
    const std::size_t digits = value.find_last_of(":>") + 1;
    for (std::size_t k = digits; k < value.size(); ++k)
      value[k] = static_cast<char>(std::toupper(static_cast<unsigned char>(value[k])));
    value.insert(digits, "0000000000000000000000000");
  }
  const ProgramResult result = eavesdropOn(joined(text));
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
}

// Past the memory a printout's values need, the program ends with one line
// and status 1, never an abort. The input has the size bound's longest lines
// where the reader keeps them (the public and final values) and short ones
// elsewhere, which it only counts.
TEST(TessarilEavesdrop, ShortOfMemoryEndsWithOneLine) {
  if (kSanitized) GTEST_SKIP() << "sanitizers reserve their shadow memory inside RLIMIT_AS";
  const std::string sizes = std::to_string(printout::kMaxSecretBits) + " p:64";
  const std::string value(static_cast<std::size_t>(printout::kMaxSecretBits / 4), 'f');
  std::vector<std::string> text(printout::kLines, "x");
  text[0] = "s=" + std::to_string(printout::kMaxSecretBits) + " p=64";
  text[lineOf(Record::aliceCreated, Field::sizes) - 1] = "s:" + sizes;
  text[lineOf(Record::bobCreated, Field::sizes) - 1] = "s:" + sizes;
  text[lineOf(Record::aliceCreated, Field::d) - 1] = "d:->" + value;
  text[lineOf(Record::bobCreated, Field::d) - 1] = "d:->" + value;
  text[lineOf(Record::aliceAgreed, Field::fa) - 1] = "fa:" + value;
  text[lineOf(Record::bobAgreed, Field::fa) - 1] = "fa:" + value;
  // One name per test process: suites of other builds may run this test at the same time.
  const std::string path =
      testing::TempDir() + "eavesdrop-memory-input." + std::to_string(::getpid());
  std::ofstream(path) << joined(text);
  for (const unsigned long mib : {20, 48, 72}) {
    testsupport::ChildProcess child(TESSARIL_EAVESDROP_PATH, {"tessaril-eavesdrop"},
                                    {.addressSpace = mib << 20}, {.inputPath = path});
    const std::optional<int> status = child.wait(std::chrono::seconds(60));
    ASSERT_TRUE(status) << mib << " MiB: no end within 60 s";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << mib << " MiB: " << *status;
    EXPECT_EQ(child.err(), "tessaril-eavesdrop: out of memory\n") << mib << " MiB";
    EXPECT_EQ(child.out(), "") << mib << " MiB";
  }
  std::remove(path.c_str());
}

TEST(TessarilEavesdrop, TakesNoArguments) {
  const std::string usage =
      "Usage of tessaril-eavesdrop:\n  tessaril-eavesdrop < printout\n"
      "    \tRecover the final value of a Tessaril printout from its public values\n";
  const std::string input = runPrintout(28, 5);
  for (const auto& [args, message] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"-h"}, ""},
           {{"--help"}, ""},
           {{"-s", "28"}, "unexpected argument \"-s\"\n"},
           {{"printout.txt"}, "unexpected argument \"printout.txt\"\n"}}) {
    const ProgramResult result =
        runProgram(TESSARIL_EAVESDROP_PATH, "tessaril-eavesdrop", args, {input});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, message + usage);
  }
}

}  // namespace
