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
#include <tessarilkex/eavesdrop.hpp>
#include <tuple>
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

// Passes the text as standard input with no arguments, the one form in which the program takes a
// printout.
ProgramResult eavesdropOn(const std::string& input) {
  return runProgram(TESSARIL_EAVESDROP_PATH, "tessaril-eavesdrop", {}, {input});
}

std::string runPrintout(std::int64_t s, std::int64_t p) {
  const ProgramResult run =
      runProgram(TESSARIL_PATH, "Tessaril", {"-s", std::to_string(s), "-p", std::to_string(p)});
  // EXPECT, not ASSERT: a fatal assertion needs a function returning void. After a failed run the
  // caller still gets whatever was printed.
  EXPECT_EQ(run.status, 0);
  return run.out;
}

// Splits at each newline and drops the newline itself. Empty lines are kept, but text after the
// last newline is lost: "a\n\nb" gives "a" and "".
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t start = 0, nl; (nl = text.find('\n', start)) != std::string::npos;
       start = nl + 1)
    out.push_back(text.substr(start, nl - start));
  return out;
}

// Undoes lines() for text that ends in a newline, since the last line gets one too; no lines give
// an empty string.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

TEST(TessarilEavesdrop, RecoversTheAgreedValueFromThePublicLines) {
  struct Case {
    std::int64_t s, p;
  };
  // Agreeing sizes with p inside 0..s, both ends included: 4 with 0 and 4, 4096 with 4096. A
  // multiple of 4 alone would not do: 100 is one and belongs to the next test.
  for (const Case c : {Case{4, 0}, Case{4, 4}, Case{28, 1}, Case{124, 31}, Case{256, 64},
                       Case{256, 255}, Case{4096, 1000}, Case{4096, 4096}, Case{65536, 3}}) {
    const std::string text = runPrintout(c.s, c.p);
    const ProgramResult result = eavesdropOn(text);
    EXPECT_EQ(result.status, 0) << c.s << " " << c.p << ": " << result.err;
    const printout::TextSplit split = printout::splitPrintout(text);
    // Stops here on a failed split, because the printout is dereferenced next.
    ASSERT_TRUE(split.printout) << split.problem;
    // Only ALICE's line is compared. BOB's is covered by the status 0 above, as differing fa lines
    // would give status 1.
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
  // The two causes apart: 100 and 255 are not agreeing sizes although p lies within 0..s, while
  // 256 and 4096 are, with p below 0 or above s.
  for (const Case c :
       {Case{100, 10}, Case{255, 64}, Case{256, -5}, Case{256, 300}, Case{4096, -1}}) {
    const ProgramResult result = eavesdropOn(runPrintout(c.s, c.p));
    EXPECT_EQ(result.status, 1) << c.s << " " << c.p;
    // Only the shape is checked, since with two different fa lines neither is the expected value.
    EXPECT_TRUE(result.out.starts_with("fa:") && result.out.ends_with("\n")) << result.out;
    EXPECT_EQ(result.err,
              "tessaril-eavesdrop: the parties did not agree (lines 21 and 27 differ), as happens "
              "when s is not an agreeing size or p is outside 0..s\n");
  }
}

TEST(TessarilEavesdrop, AFinalValueOtherThanTheRecoveredOneGivesStatus1) {
  std::vector<std::string> forged = lines(runPrintout(256, 64));
  // Both parties get the same forged value, so their lines still agree and only the comparison
  // with the recovered value can fail. lineOf counts from 1 and the vector from 0, hence the - 1.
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
  // The cases below replace lines up to 27 and take the first 20, so any other length must end the
  // test here.
  ASSERT_EQ(good.size(), 27u);
  // Takes the line number as the messages print it, from 1, and edits a copy, so each case has a
  // single altered line.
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
    // Status 2 sets unreadable input apart from status 1, which a well-formed printout gets when
    // its values do not match.
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_EQ(result.out, "") << c.message;
    EXPECT_EQ(result.err, "tessaril-eavesdrop: " + c.message + "\n");
  }
}

// Hexadecimal in upper case or with leading zeros stands for the same value.
TEST(TessarilEavesdrop, AcceptsAnySpellingOfAHexValue) {
  std::vector<std::string> text = lines(runPrintout(28, 5));
  // One public value and BOB's fa are respelled while ALICE's fa stays as printed, so status 0
  // also shows that the two fa lines are compared as numbers, not as text.
  for (const int line :
       {lineOf(Record::aliceCreated, Field::d), lineOf(Record::bobAgreed, Field::fa)}) {
    std::string& value = text.at(static_cast<std::size_t>(line - 1));
    // The digits start after the last ':' or '>', at index 4 in "d:->1f" and 3 in "fa:1f"; the
    // label before them must keep its lower case.
    const std::size_t digits = value.find_last_of(":>") + 1;
    for (std::size_t k = digits; k < value.size(); ++k)
      value[k] = static_cast<char>(std::toupper(static_cast<unsigned char>(value[k])));
    // The zeros push the digit count well past the 7 that 28 bits need, which is allowed because
    // the size check ignores leading zeros.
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

const std::string kUsage =
    "Usage of tessaril-eavesdrop:\n"
    "  tessaril-eavesdrop < printout\n"
    "    \tRecover the final value of a Tessaril printout from its public values\n"
    "  tessaril-eavesdrop [-s bits] [-p bits] DA DB\n"
    "    \tRecover it from the sizes and the public values DA and DB, in hexadecimal\n"
    "  tessaril-eavesdrop -candidates [-s bits] [-p bits] DA DB [VALUE]\n"
    "    \tDescribe the space that holds the final value of DA's party, or say whether VALUE "
    "lies in it\n"
    "  tessaril-eavesdrop -candidates < printout\n"
    "    \tDescribe the space that holds ALICE's final value, from the printout's public "
    "values\n"
    "  -candidates\n"
    "    \tList the key bits the public values leave unknown and the space of candidates\n"
    "  -p int\n"
    "    \tSize in bits of shared public portion (b,b2) (default 64)\n"
    "  -s int\n"
    "    \tSize in bits of secret (fa,fa2) (default 256)\n";

ProgramResult eavesdropWith(const std::vector<std::string>& args) {
  return runProgram(TESSARIL_EAVESDROP_PATH, "tessaril-eavesdrop", args);
}

// The public values and final values of one real run.
struct Exchange {
  std::int64_t s, p;
  std::string printout, dA, dB, faA, faB;
};

Exchange exchange(std::int64_t s, std::int64_t p) {
  Exchange run{s, p, runPrintout(s, p), {}, {}, {}, {}};
  const printout::TextSplit split = printout::splitPrintout(run.printout);
  EXPECT_TRUE(split.printout) << split.problem;
  if (!split.printout) return run;
  const printout::PrintoutText& text = *split.printout;
  run.dA = text[Record::aliceCreated][Field::d];
  run.dB = text[Record::bobCreated][Field::d];
  run.faA = text[Record::aliceAgreed][Field::fa];
  run.faB = text[Record::bobAgreed][Field::fa];
  return run;
}

std::vector<std::string> sizeArgs(const Exchange& run, std::vector<std::string> operands) {
  std::vector<std::string> args{"-s", std::to_string(run.s), "-p", std::to_string(run.p)};
  args.insert(args.end(), operands.begin(), operands.end());
  return args;
}

// The two public values alone give what the whole printout gives; where
// the size does not make them decide the final value, the program says so.
TEST(TessarilEavesdrop, PublicValuesAloneGiveWhatThePrintoutGives) {
  struct Case {
    std::int64_t s, p;
    std::string uncertain;  // the reason, for sizes that do not agree
  };
  for (const Case& c : std::vector<Case>{{4, 0, ""},
                                         {28, 28, ""},
                                         {256, 64, ""},
                                         {4096, 1000, ""},
                                         {100, 10, "s = 100 is not an agreeing size"},
                                         {255, 64, "s = 255 is not an agreeing size"},
                                         {256, 300, "p = 300 is outside 0..s (s = 256)"},
                                         {256, -5, "p = -5 is outside 0..s (s = 256)"}}) {
    const Exchange run = exchange(c.s, c.p);
    const ProgramResult fromPrintout = eavesdropOn(run.printout);
    const ProgramResult fromValues = eavesdropWith(sizeArgs(run, {run.dA, run.dB}));
    EXPECT_EQ(fromValues.out, fromPrintout.out) << c.s << " " << c.p;
    if (c.uncertain.empty()) {
      EXPECT_EQ(fromValues.status, 0) << c.s << " " << c.p;
      EXPECT_EQ(fromValues.out, "fa:" + run.faA + "\n");
      EXPECT_EQ(fromValues.err, "");
    } else {
      EXPECT_EQ(fromValues.status, 1) << c.s << " " << c.p;
      EXPECT_EQ(fromValues.err, "tessaril-eavesdrop: " + c.uncertain +
                                    ": the parties' final values need not be this one "
                                    "(-candidates gives the space that holds them)\n");
    }
  }
  // The defaults are Tessaril's.
  const Exchange run = exchange(256, 64);
  EXPECT_EQ(eavesdropWith({run.dA, run.dB}).out, "fa:" + run.faA + "\n");
}

// Each party's final value lies in the space of its own public value, at
// every kind of size; the listing has as many vectors as bits are unknown,
// or one generator.
TEST(TessarilEavesdrop, CandidatesHoldEachPartysFinalValue) {
  for (const auto& [s, p] : std::vector<std::pair<std::int64_t, std::int64_t>>{
           {28, 5}, {30, 5}, {12, 0}, {33, 33}, {20, 1}, {16, 20}, {16, -3}}) {
    const Exchange run = exchange(s, p);
    for (const auto& [own, peer, fa] :
         {std::tuple{run.dA, run.dB, run.faA}, std::tuple{run.dB, run.dA, run.faB}}) {
      const ProgramResult check = eavesdropWith(sizeArgs(run, {"-candidates", own, peer, fa}));
      EXPECT_EQ(check.status, 0) << s << " " << p;
      EXPECT_EQ(check.out, "candidate: yes\n");
    }
    const ProgramResult listing = eavesdropWith(
        {"-candidates", "-s", std::to_string(s), "-p", std::to_string(p), run.dA, run.dB});
    EXPECT_EQ(listing.status, 0) << s << " " << p;
    const std::vector<std::string> listed = lines(listing.out);
    ASSERT_GE(listed.size(), 2u);
    const std::int64_t unknown = tessarilkex::unknownKeyBits(s, p);
    EXPECT_EQ(listed[0], "unknown key bits: " + std::to_string(unknown));
    EXPECT_TRUE(listed[1].starts_with("offset: "));
    if (listed.size() == 3 && listed[2].starts_with("generator: ")) continue;
    EXPECT_EQ(listed.size(), static_cast<std::size_t>(2 + unknown)) << s << " " << p;
    for (std::size_t k = 2; k < listed.size(); ++k) EXPECT_TRUE(listed[k].starts_with("basis: "));
  }
  // A printout's public values give the same listing as the operands.
  const Exchange printed = exchange(30, 7);
  const ProgramResult fromPrintout = runProgram(TESSARIL_EAVESDROP_PATH, "tessaril-eavesdrop",
                                                {"-candidates"}, {printed.printout});
  EXPECT_EQ(fromPrintout.status, 0);
  EXPECT_EQ(fromPrintout.out,
            eavesdropWith(sizeArgs(printed, {"-candidates", printed.dA, printed.dB})).out);
  const ProgramResult notAPrintout =
      runProgram(TESSARIL_EAVESDROP_PATH, "tessaril-eavesdrop", {"-candidates"}, {"s=30 p=7\n"});
  EXPECT_EQ(notAPrintout.status, 2);
  EXPECT_EQ(notAPrintout.err,
            "tessaril-eavesdrop: line 2: missing: the input ends after 1 lines, a Tessaril "
            "printout has 27\n");

  // At an agreeing size the space is the one final value.
  const Exchange run = exchange(28, 5);
  EXPECT_EQ(eavesdropWith(sizeArgs(run, {"-candidates", run.dA, run.dB})).out,
            "unknown key bits: 0\noffset: " + run.faA + "\n");
  std::string other = run.faA;
  other.back() = other.back() == '0' ? '1' : '0';
  const ProgramResult no = eavesdropWith(sizeArgs(run, {"-candidates", run.dA, run.dB, other}));
  EXPECT_EQ(no.status, 1);
  EXPECT_EQ(no.out, "candidate: no\n");
}

TEST(TessarilEavesdrop, RefusesBadOptionsAndOperandsWithTheirReasonAndStatus2) {
  const std::string input = runPrintout(28, 5);
  struct Case {
    std::vector<std::string> args;
    std::string message;  // before the usage; none for a help request
  };
  for (const Case& c : std::vector<Case>{
           {{"-h"}, ""},
           {{"--help"}, ""},
           {{"printout.txt"}, "invalid value \"printout.txt\" for DA: not hexadecimal"},
           {{"-s", "8", "1f", "12 34"}, "invalid value \"12 34\" for DB: not hexadecimal"},
           {{"-s", "8", "1f", ""}, "invalid value \"\" for DB: not hexadecimal"},
           {{"-s", "8", "0x1f", "1"}, "invalid value \"0x1f\" for DA: not hexadecimal"},
           {{"-s", "8", "1ff", "1"}, "invalid value \"1ff\" for DA: more bits than s = 8"},
           {{"-s", "-1", "0", "1"}, "invalid value \"1\" for DB: more bits than s = -1"},
           {{"-candidates", "-s", "8", "1", "2", "100"},
            "invalid value \"100\" for VALUE: more bits than s = 8"},
           {{"-s", "28"}, "missing public value DA"},
           {{"-candidates", "-p", "3"}, "missing public value DA"},
           {{"-s", "8", "ff"}, "missing public value DB"},
           {{"-s", "8", "1", "2", "3"}, "unexpected argument \"3\""},
           {{"-candidates", "1", "2", "3", "-s"}, "unexpected argument \"-s\""},
           {{"-s", "0x4000001", "1", "2"},
            "invalid value \"0x4000001\" for flag -s: exceeds the supported maximum of "
            "67108864 bits"},
           {{"-p", "x", "1", "2"},
            "invalid value \"x\" for flag -p: parse int64: parsing \"x\": invalid syntax"},
           {{"-x"}, "flag provided but not defined: -x"}}) {
    const ProgramResult result =
        runProgram(TESSARIL_EAVESDROP_PATH, "tessaril-eavesdrop", c.args, {input});
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_EQ(result.out, "") << c.message;
    EXPECT_EQ(result.err, (c.message.empty() ? "" : c.message + "\n") + kUsage);
  }
}

}  // namespace
