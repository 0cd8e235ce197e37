// The printout's framing byte for byte, and reading a printout text back.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <tessarilkex/tessarilkex.hpp>

#include "printout_text.hpp"
#include "printout_writer.hpp"

namespace {

using tessarilkex::TessarilKEx;
namespace printout = tessaril::printout;
using printout::Field;
using printout::Record;

// A whole run written through the writer, the records made at one clock
// reading. At s = 0 every value is 0, so the text is known in full.
std::string writtenRun(std::int64_t s, std::int64_t p) {
  std::ostringstream out;
  printout::writeSizes(out, s, p);
  // The clock readings differ, so at s = 64 the two parties draw different secrets; one reading
  // for both would make the same record twice.
  TessarilKEx alice = TessarilKEx::New(s, p, 1);
  TessarilKEx bob = TessarilKEx::New(s, p, 2);
  // Has to come before either PeerD is set, so that both records still show <nil> for PeerD and
  // fa. Each FA() below then needs its PeerD first, since without one it leaves fa absent.
  printout::writeCreated(out, alice, bob);
  bob.PeerD = alice.D();
  alice.PeerD = bob.D();
  alice.FA();
  printout::writeAgreed(out, alice);
  bob.FA();
  printout::writeAgreed(out, bob);
  return out.str();
}

// At s = 0 fa is PeerD ^ a = 0 ^ 0 = 0, so a 0 marks a value that is present and <nil> one that is
// not.
const std::string kZeroRun =
    "s=0 p=-3\n"
    "ALICE:\n"
    "s:0 p:-3\na:0\nb:0\nd:->0\n<-PeerD:<nil>\nfa:<nil>\n"
    "BOB:\n"
    "s:0 p:-3\na:0\nb:0\nd:->0\n<-PeerD:<nil>\nfa:<nil>\n"
    "s:0 p:-3\na:0\nb:0\nd:->0\n<-PeerD:0\nfa:0\n"
    "s:0 p:-3\na:0\nb:0\nd:->0\n<-PeerD:0\nfa:0\n";

// One line of sizes, two names and four records of six lines make 1 + 2 + 24 = 27.
TEST(PrintoutWriter, FramesTheRecordsInTwentySevenLines) {
  EXPECT_EQ(writtenRun(0, -3), kZeroRun);
  // The smallest 64-bit value is written as a difference because 9223372036854775808 does not fit
  // the signed type before the minus applies.
  const std::string big = writtenRun(-9223372036854775807 - 1, 9223372036854775807);
  EXPECT_TRUE(
      big.starts_with("s=-9223372036854775808 p=9223372036854775807\nALICE:\n"
                      "s:-9223372036854775808 p:9223372036854775807\n"))
      << big;
}

TEST(PrintoutText, SplitsEveryLineByTheLayout) {
  const std::string run = writtenRun(64, 16);
  const printout::TextSplit split = printout::splitPrintout(run);
  ASSERT_TRUE(split.printout) << split.problem;
  const printout::PrintoutText& text = *split.printout;
  // Only the leading "s=" or "s:" is taken off, so p stays in the field with its own separator.
  EXPECT_EQ(text.sizes, "64 p=16");
  for (const Record r :
       {Record::aliceCreated, Record::bobCreated, Record::aliceAgreed, Record::bobAgreed})
    EXPECT_EQ(text[r][Field::sizes], "64 p:16");
  EXPECT_EQ(text[Record::aliceCreated][Field::peerD], "<nil>");
  EXPECT_EQ(text[Record::bobCreated][Field::fa], "<nil>");
  EXPECT_EQ(text[Record::aliceAgreed][Field::peerD], text[Record::bobCreated][Field::d]);
  EXPECT_EQ(text[Record::bobAgreed][Field::peerD], text[Record::aliceCreated][Field::d]);
  EXPECT_NE(text[Record::aliceCreated][Field::a], text[Record::bobCreated][Field::a]);
  // At s = 64 both parties agree, and the values are the hex the record prints.
  EXPECT_EQ(text[Record::aliceAgreed][Field::fa], text[Record::bobAgreed][Field::fa]);
  EXPECT_EQ(printout::lineOf(Record::bobCreated, Field::d), 13);
  EXPECT_EQ(printout::lineOf(Record::bobAgreed, Field::fa), printout::kLines);
}

TEST(PrintoutText, RefusesTextOfAnotherShapeNamingTheLine) {
  const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
  };
  struct Case {
    std::string text, problem;
  };
  for (const Case& c : {
           Case{"", "line 1: missing"},
           Case{kZeroRun.substr(0, kZeroRun.size() - 1), "line 27: has no line feed"},
           Case{kZeroRun.substr(0, kZeroRun.find("BOB:")), "line 9: missing"},
           Case{kZeroRun + "\n", "line 28: after the last line of a printout"},
           Case{replaced(kZeroRun, "s=", "S="), "line 1: does not start with \"s=\""},
           Case{replaced(kZeroRun, "BOB:", "BOB"), "line 9: is not \"BOB:\""},
           Case{replaced(kZeroRun, "d:->", "d:"), "line 6: does not start with \"d:->\""},
           Case{replaced(kZeroRun, "<-PeerD:0", "PeerD:0"),
                "line 20: does not start with \"<-PeerD:\""},
       }) {
    const printout::TextSplit split = printout::splitPrintout(c.text);
    EXPECT_FALSE(split.printout) << c.problem;
    EXPECT_EQ(split.problem, c.problem);
  }
}

}  // namespace
