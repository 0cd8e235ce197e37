// The record: its draws, its public and final values, and its text form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <tessarilkex/fscx.hpp>
#include <tessarilkex/tessarilkex.hpp>
#include <thread>
#include <utility>
#include <vector>

#include "fscx/fscx_reference.hpp"

namespace {

using tessarilkex::TessarilKEx;

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kClock = 1'734'000'000'123'456'789;

// The six lines of String(), labels stripped: s/p, a, b, d, PeerD, fa.
struct Lines {
  std::string sizes, a, b, d, peerD, fa;
};

Lines linesOf(const TessarilKEx& h) {
  std::istringstream in(h.String());
  Lines l;
  std::getline(in, l.sizes);
  std::getline(in, l.a);
  std::getline(in, l.b);
  std::getline(in, l.d);
  std::getline(in, l.peerD);
  std::getline(in, l.fa);
  const auto strip = [](std::string& line, std::string_view label) {
    EXPECT_EQ(line.substr(0, label.size()), label);
    line.erase(0, label.size());
  };
  strip(l.a, "a:");
  strip(l.b, "b:");
  strip(l.d, "d:->");
  strip(l.peerD, "<-PeerD:");
  strip(l.fa, "fa:");
  return l;
}

mpz_class hex(const std::string& text) {
  return mpz_class(text, 16);
}

// Both parties of one exchange, as the demonstration runs it.
struct Exchange {
  TessarilKEx alice, bob;
  Exchange(std::int64_t s, std::int64_t p, std::int64_t clock)
      : alice(TessarilKEx::New(s, p, clock)), bob(TessarilKEx::New(s, p, clock + 1)) {
    bob.PeerD = alice.D();
    alice.PeerD = bob.D();
    alice.FA();
    bob.FA();
  }
  bool agree() const { return alice.Final().has_value() && alice.Final() == bob.Final(); }
};

TEST(RecordText, EachStateShowsWhatIsPresent) {
  auto h = TessarilKEx::New(0, 0, kClock);
  EXPECT_EQ(h.String(), "s:0 p:0\na:0\nb:0\nd:->0\n<-PeerD:<nil>\nfa:<nil>");
  h.FA();  // PeerD absent: nothing happens
  EXPECT_EQ(h.String(), "s:0 p:0\na:0\nb:0\nd:->0\n<-PeerD:<nil>\nfa:<nil>");
  h.PeerD = mpz_class(0xabc);
  EXPECT_EQ(h.String(), "s:0 p:0\na:0\nb:0\nd:->0\n<-PeerD:abc\nfa:<nil>");
  h.FA();
  EXPECT_EQ(h.String(), "s:0 p:0\na:0\nb:0\nd:->0\n<-PeerD:abc\nfa:abc");

  std::ostringstream streamed;
  streamed << h;
  EXPECT_EQ(streamed.str(), h.String());
  std::ostringstream padded;
  padded << std::setw(60) << std::left << h << '|';
  EXPECT_EQ(padded.str(), h.String() + std::string(60 - h.String().size(), ' ') + '|');
}

// Streamed, a long value goes out in pieces; the text is still String()'s,
// and each value's hex is GMP's.
TEST(RecordText, StreamedLongValuesAsString) {
  auto h = TessarilKEx::New(300'000, 70'000, kClock);
  h.PeerD = -(mpz_class(1) << 200'000) + 1;  // a caller's value, negative and long
  h.FA();
  std::ostringstream streamed;
  streamed << h;
  const std::string text = h.String();
  EXPECT_EQ(streamed.str(), text);
  const Lines l = linesOf(h);
  EXPECT_EQ(l.a, h.A().get_str(16));
  EXPECT_EQ(l.d, h.D().get_str(16));
  EXPECT_EQ(l.peerD, h.PeerD->get_str(16));
  EXPECT_EQ(l.fa, h.Final()->get_str(16));
}

TEST(RecordText, SizesInSignedDecimal) {
  EXPECT_EQ(TessarilKEx::New(-5, -7, kClock).String(),
            "s:-5 p:-7\na:0\nb:0\nd:->0\n<-PeerD:<nil>\nfa:<nil>");
  EXPECT_EQ(TessarilKEx::New(kMin, kMax, kClock).String(),
            "s:-9223372036854775808 p:9223372036854775807\na:0\nb:0\nd:->0\n"
            "<-PeerD:<nil>\nfa:<nil>");
}

// The draws for fixed clock readings: the generator's words seeded with the
// reading, a first, least significant word first, the top word cut to s
// bits (its value shows word order and masking at once). At s = 65 a's top
// word of one bit is set: only the whole value 2^s - 1 is ever redrawn.
TEST(RecordDraws, KnownValuesForFixedClockReadings) {
  struct Known {
    std::int64_t s, clockOffset;
    const char* a;
    const char* b;
  };
  const Known known[] = {
      {64, 0, "fd9db0db347bad62", "aed87e0c193a500d"},
      {64, 1, "eb47ed372702fb25", "fc9ef8a0a6978b3"},
      {65, 0, "1fd9db0db347bad62", "a317f838479fe0b6"},
      {100, 0, "c193a500dfd9db0db347bad62", "5db6da7eca317f838479fe0b6"},
      {129, 0, "aed87e0c193a500dfd9db0db347bad62", "1a90ab2ff079e3f89d6517055db6da7ec"},
      {130, 2, "8ed1bb183a362f813bb2f049b7235d65", "34efcb224a18f584ecf9ffa04b0dd5d30"},
  };
  for (const Known& k : known) {
    const auto h = TessarilKEx::New(k.s, 0, kClock + k.clockOffset);
    EXPECT_EQ(h.A(), hex(k.a)) << "s=" << k.s << " clock +" << k.clockOffset;
    EXPECT_EQ(h.B(), hex(k.b)) << "s=" << k.s << " clock +" << k.clockOffset;
    EXPECT_EQ(h.D(), h.A());
  }
}

TEST(RecordDraws, SameClockReadingSameRecord) {
  const auto x = TessarilKEx::New(256, 64, kClock);
  const auto y = TessarilKEx::New(256, 64, kClock);
  const auto z = TessarilKEx::New(256, 64, kClock + 1);
  EXPECT_EQ(x.String(), y.String());
  EXPECT_EQ(x.D(), y.D());
  EXPECT_NE(x.A(), z.A());
  EXPECT_NE(x.A(), x.B());
}

// Records made at once on many threads: every one has its own clock reading,
// so no two share their secrets.
TEST(RecordDraws, ConcurrentRecordsNeverShareSecrets) {
  constexpr int kThreads = 12;
  constexpr int kPerThread = 50'000;
  std::vector<std::vector<std::pair<std::uint64_t, std::uint64_t>>> secrets(kThreads);
  {
    std::vector<std::jthread> threads;
    for (auto& mine : secrets) {
      threads.emplace_back([&mine] {
        mine.reserve(kPerThread);
        for (int k = 0; k < kPerThread; ++k) {
          const auto h = TessarilKEx::New(128, 8);
          mine.emplace_back(mpz_getlimbn(h.A().get_mpz_t(), 0), mpz_getlimbn(h.A().get_mpz_t(), 1));
        }
      });
    }
  }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> all;
  for (const auto& mine : secrets) all.insert(all.end(), mine.begin(), mine.end());
  std::sort(all.begin(), all.end());
  const auto repeats =
      all.size() - static_cast<std::size_t>(std::unique(all.begin(), all.end()) - all.begin());
  EXPECT_EQ(repeats, 0U);
}

TEST(RecordDraws, TinyAndEmptySizesGiveZero) {
  for (const std::int64_t s : {std::int64_t{1}, std::int64_t{0}, std::int64_t{-1}, kMin}) {
    for (std::int64_t clock = 0; clock < 50; ++clock) {
      const auto h = TessarilKEx::New(s, 3, kClock + clock);
      EXPECT_EQ(h.A(), 0) << "s=" << s;
      EXPECT_EQ(h.B(), 0) << "s=" << s;
      EXPECT_EQ(h.D(), 0) << "s=" << s;
    }
  }
}

// The bound is 2^s - 1: at s = 2 the draws cover 0, 1 and 2, never 3.
TEST(RecordDraws, TwoBitsNeverAllOnes) {
  std::set<mpz_class> seen;
  for (std::int64_t clock = 0; clock < 300; ++clock) {
    const auto h = TessarilKEx::New(2, 0, kClock + clock);
    seen.insert(h.A());
    seen.insert(h.B());
  }
  EXPECT_EQ(seen, (std::set<mpz_class>{0, 1, 2}));
}

TEST(RecordPublicValue, NoPassesLeaveA) {
  for (const std::int64_t p : {std::int64_t{0}, std::int64_t{-1}, kMin}) {
    const auto h = TessarilKEx::New(256, p, kClock);
    EXPECT_EQ(h.D(), h.A()) << "p=" << p;
  }
}

TEST(RecordPublicValue, PassesOfFscxWithB) {
  const auto h = TessarilKEx::New(40, 7, kClock);
  EXPECT_EQ(h.D(), tessarilkex::reference::fscxRevolve(h.A(), h.B(), 7, 40));
}

// p >= s: no pass, fa = PeerD ^ a; the record's own d and PeerD keep their values.
TEST(RecordFinalValue, NoPassesWhenPublicCoversSecret) {
  for (const std::int64_t p : {std::int64_t{100}, std::int64_t{200}, kMax}) {
    auto h = TessarilKEx::New(100, p, kClock);
    const mpz_class d = h.D();
    const mpz_class peer = (mpz_class(1) << 99) + 12345;
    h.PeerD = peer;
    h.FA();
    EXPECT_EQ(h.Final(), peer ^ h.A()) << "p=" << p;
    EXPECT_EQ(h.PeerD, peer);
    EXPECT_EQ(h.D(), d);
  }
}

// s - p above 2^63 - 1: the count must stay exact, not wrap to a negative
// (no pass) or a small number. At s = 5 the pass map r -> fscx(r, b) on
// 5-bit values has a short cycle, which gives an independent answer.
TEST(RecordFinalValue, PassCountBeyondSignedRange) {
  constexpr std::int64_t s = 5;
  const std::uint64_t passes = static_cast<std::uint64_t>(s) - static_cast<std::uint64_t>(kMin);
  ASSERT_GT(passes, static_cast<std::uint64_t>(kMax));
  int differsFromNoPass = 0;
  for (std::int64_t clock = 0; clock < 20; ++clock) {
    auto h = TessarilKEx::New(s, kMin, kClock + clock);
    const mpz_class a = h.D();  // p <= 0
    const mpz_class b = h.B();
    const mpz_class peer = 0b10110;
    h.PeerD = peer;
    h.FA();

    // The orbit of peer under the pass map: it enters a cycle within 2^5 passes.
    std::vector<mpz_class> orbit{peer};
    std::size_t cycleStart = 0;
    for (bool closed = false; !closed;) {
      const mpz_class next = tessarilkex::reference::fscx(orbit.back(), b, s);
      for (std::size_t k = 0; k < orbit.size() && !closed; ++k) {
        if (orbit[k] == next) {
          cycleStart = k;
          closed = true;
        }
      }
      if (!closed) orbit.push_back(next);
    }
    const std::uint64_t cycle = orbit.size() - cycleStart;
    const mpz_class expected = orbit[cycleStart + (passes - cycleStart) % cycle] ^ a;

    EXPECT_EQ(h.Final(), expected) << "clock offset " << clock;
    EXPECT_EQ(h.Final(), tessarilkex::fscxRevolve(peer, b, passes, s) ^ a);
    if (expected != (peer ^ a)) ++differsFromNoPass;
  }
  EXPECT_GT(differsFromNoPass, 0) << "the case does not tell an exact count from none";
}

TEST(RecordFinalValue, RepeatableAndFollowsPeerD) {
  auto h = TessarilKEx::New(64, 16, kClock);
  h.PeerD = mpz_class(7);
  h.FA();
  ASSERT_TRUE(h.Final().has_value());
  const mpz_class first = *h.Final();
  h.FA();
  EXPECT_EQ(h.Final(), first);
  h.PeerD = mpz_class(8);
  h.FA();
  EXPECT_EQ(h.Final(), tessarilkex::reference::fscxRevolve(8, h.B(), 48, 64) ^ h.A());
  // With PeerD reset, fa goes too: no final value of a former peer is left.
  h.PeerD.reset();
  h.FA();
  EXPECT_FALSE(h.Final().has_value());
  EXPECT_EQ(linesOf(h).fa, "<nil>");
}

struct AgreementCase {
  std::int64_t s, p;
};

void PrintTo(const AgreementCase& c, std::ostream* os) {
  *os << "s=" << c.s << " p=" << c.p;
}

class RecordAgreement : public testing::TestWithParam<AgreementCase> {};

TEST_P(RecordAgreement, BothPartiesReachTheSameValue) {
  for (std::int64_t clock = 0; clock < 10; ++clock) {
    EXPECT_TRUE(Exchange(GetParam().s, GetParam().p, kClock + 2 * clock).agree())
        << "clock offset " << clock;
  }
}

INSTANTIATE_TEST_SUITE_P(AgreeingSizes, RecordAgreement,
                         testing::Values(AgreementCase{256, 64}, AgreementCase{256, 0},
                                         AgreementCase{256, 256}, AgreementCase{28, 5},
                                         AgreementCase{124, 100}, AgreementCase{8, 3},
                                         AgreementCase{1, 1}, AgreementCase{0, 0},
                                         AgreementCase{-3, 2}));

// The accessors give what the text form shows, and Final follows FA.
TEST(RecordAccess, AccessorsMatchTheTextForm) {
  auto h = TessarilKEx::New(200, 37, kClock);
  EXPECT_EQ(h.S(), 200);
  EXPECT_EQ(h.P(), 37);
  const Lines before = linesOf(h);
  EXPECT_EQ(h.A(), hex(before.a));
  EXPECT_EQ(h.B(), hex(before.b));
  EXPECT_EQ(h.D(), hex(before.d));
  EXPECT_FALSE(h.Final().has_value());
  h.PeerD = mpz_class(12345);
  h.FA();
  ASSERT_TRUE(h.Final().has_value());
  EXPECT_EQ(*h.Final(), hex(linesOf(h).fa));
}

TEST(RecordDisagreement, MostDrawsDifferAtNonAgreeingSizes) {
  for (const std::int64_t s : {24, 100}) {
    int agreements = 0;
    for (std::int64_t clock = 0; clock < 20; ++clock) {
      if (Exchange(s, s / 4, kClock + 2 * clock).agree()) ++agreements;
    }
    EXPECT_LE(agreements, 2) << "s=" << s;
  }
}

TEST(RecordFromSecrets, HoldsWhatNewMadeFromTheSameSecrets) {
  for (const auto& [s, p] : {std::pair<std::int64_t, std::int64_t>{256, 64},
                             {100, 0},
                             {65, -3},
                             {1, 1},
                             {0, 5},
                             {-4, 2}}) {
    const TessarilKEx made = TessarilKEx::New(s, p, kClock);
    const auto restored = TessarilKEx::FromSecrets(s, p, made.A(), made.B());
    ASSERT_TRUE(restored.has_value()) << "s=" << s;
    EXPECT_EQ(restored->String(), made.String()) << "s=" << s;
  }
}

TEST(RecordFromSecrets, RefusesWhatNoDrawGives) {
  const mpz_class allOnes = (mpz_class(1) << 8) - 1;
  struct Case {
    std::int64_t s;
    mpz_class a;
    mpz_class b;
    bool made;
  };
  for (const Case& c :
       {Case{8, allOnes - 1, 0, true}, Case{8, allOnes, 0, false}, Case{8, 0, allOnes, false},
        Case{8, allOnes + 1, 0, false}, Case{8, -1, 0, false}, Case{1, 1, 0, false},
        Case{0, 0, 0, true}, Case{64, (mpz_class(1) << 64) - 2, 1, true}}) {
    EXPECT_EQ(TessarilKEx::FromSecrets(c.s, 3, c.a, c.b).has_value(), c.made)
        << "s=" << c.s << " a=" << c.a << " b=" << c.b;
  }
}

}  // namespace
