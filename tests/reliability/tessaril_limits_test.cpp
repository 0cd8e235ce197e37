// Tessaril at the edges of what its options accept: the largest size it
// allows, and sizes and pass counts at the ends of the 64-bit range. Each run
// must end at once with the full printout, and every value in it must be what
// the literal FSCX gives for the exact pass counts (p, and s - p computed
// without overflow).
#include <gmpxx.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.hpp"
#include "fscx/fscx_reference.hpp"
#include "printout_text.hpp"
#include "run_program.hpp"
#include "sanitizers.hpp"

namespace {

using std::chrono::seconds;
using testsupport::ProgramResult;

// Tessaril with `args`, to its end or for `limit` at most.
ProgramResult runTessaril(const std::vector<std::string>& args, seconds limit) {
  return testsupport::runProgram(TESSARIL_PATH, "Tessaril", args, limit);
}

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kSizeBound = tessaril::printout::kMaxSecretBits;

namespace printout = tessaril::printout;
using printout::Field;

struct Record {
  std::string sizes;
  mpz_class a, b, d;
  std::string peerD, fa;  // hexadecimal, or "<nil>"
};

mpz_class hex(std::string_view text) {
  mpz_class v;
  EXPECT_EQ(v.set_str(std::string(text), 16), 0) << "not hexadecimal: " << text.substr(0, 40);
  return v;
}

Record parseRecord(const printout::RecordText& text) {
  return {"s:" + std::string(text[Field::sizes]),
          hex(text[Field::a]),
          hex(text[Field::b]),
          hex(text[Field::d]),
          std::string(text[Field::peerD]),
          std::string(text[Field::fa])};
}

// The four records of a printout: ALICE and BOB before the exchange, then after.
struct Printout {
  std::string header;
  Record alice, bob, aliceDone, bobDone;
};

Printout parsePrintout(const std::string& text) {
  const printout::TextSplit split = printout::splitPrintout(text);
  EXPECT_TRUE(split.printout) << split.problem;
  if (!split.printout) return {};
  const auto& records = split.printout->records;
  return {"s=" + std::string(split.printout->sizes), parseRecord(records[0]),
          parseRecord(records[1]), parseRecord(records[2]), parseRecord(records[3])};
}

// x after `passes` iterations of r -> fscx(r, y), by the literal FSCX: a small
// count is walked; a large one needs the walk to reach a repeated value, which
// proves the orbit's cycle, and is then reduced along it. At s <= 12 every
// orbit closes within 2^s + 2 steps, at s = 256 within s + 2.
mpz_class revolveByOrbit(const mpz_class& x, const mpz_class& y, std::uint64_t passes,
                         std::int64_t s) {
  struct Less {
    bool operator()(const mpz_class& l, const mpz_class& r) const { return cmp(l, r) < 0; }
  };
  std::map<mpz_class, std::size_t, Less> seen;
  std::vector<mpz_class> walk;
  mpz_class r = x;
  for (std::size_t i = 0; i < 5000; ++i) {
    if (passes < walk.size()) return walk[passes];
    const auto [it, fresh] = seen.emplace(r, i);
    if (!fresh) {
      const std::size_t tail = it->second;
      if (passes < walk.size()) return walk[passes];
      return walk[tail + (passes - tail) % (walk.size() - tail)];
    }
    walk.push_back(r);
    r = tessarilkex::reference::fscx(r, y, s);
  }
  ADD_FAILURE() << "no cycle within 5000 steps at s = " << s;
  return 0;
}

std::uint64_t publicPasses(std::int64_t p) {
  return p > 0 ? static_cast<std::uint64_t>(p) : 0;
}

// s - p, exactly, for every pair of 64-bit sizes (0 when s <= p).
std::uint64_t finalPasses(std::int64_t s, std::int64_t p) {
  return s > p ? static_cast<std::uint64_t>(s) - static_cast<std::uint64_t>(p) : 0;
}

struct Extreme {
  std::int64_t s;
  std::int64_t p;
};

class TessarilExtremes : public ::testing::TestWithParam<Extreme> {};

TEST_P(TessarilExtremes, CompletesAtOnceWithExactPassCounts) {
  const auto [s, p] = GetParam();
  const auto run = runTessaril({"-s", std::to_string(s), "-p", std::to_string(p)}, seconds(20));
  ASSERT_TRUE(!run.timedOut) << "no end within 20 s";
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const Printout out = parsePrintout(run.out);
  ASSERT_FALSE(::testing::Test::HasFailure());

  EXPECT_EQ(out.header, "s=" + std::to_string(s) + " p=" + std::to_string(p));
  for (const Record* r : {&out.alice, &out.bob, &out.aliceDone, &out.bobDone})
    EXPECT_EQ(r->sizes, "s:" + std::to_string(s) + " p:" + std::to_string(p));

  const mpz_class bound = s > 0 ? (mpz_class(1) << static_cast<mp_bitcnt_t>(s)) - 1 : mpz_class(0);
  for (const auto& [before, done, peer] : {std::tuple{&out.alice, &out.aliceDone, &out.bob},
                                           std::tuple{&out.bob, &out.bobDone, &out.alice}}) {
    if (s <= 0) {
      EXPECT_EQ(before->a, 0);
      EXPECT_EQ(before->b, 0);
    } else {
      EXPECT_LT(before->a, bound);
      EXPECT_LT(before->b, bound);
    }
    EXPECT_EQ(before->peerD, "<nil>");
    EXPECT_EQ(before->fa, "<nil>");
    EXPECT_EQ(before->d, revolveByOrbit(before->a, before->b, publicPasses(p), s));
    EXPECT_EQ(done->a, before->a);
    EXPECT_EQ(done->b, before->b);
    EXPECT_EQ(done->d, before->d);
    EXPECT_EQ(done->peerD, peer->d.get_str(16));
    const mpz_class fa = revolveByOrbit(peer->d, before->b, finalPasses(s, p), s) ^ before->a;
    EXPECT_EQ(done->fa, fa.get_str(16));
  }
}

// Huge counts only where the orbit closes quickly (s = 12, 256, and s <= 0);
// s = 24 with small counts.
INSTANTIATE_TEST_SUITE_P(Limits, TessarilExtremes,
                         ::testing::Values(Extreme{256, kMin}, Extreme{12, kMin},
                                           Extreme{256, kMax}, Extreme{12, kMax}, Extreme{0, kMin},
                                           Extreme{0, kMax}, Extreme{0, 0}, Extreme{-5, 64},
                                           Extreme{-1, kMin}, Extreme{kMin, kMin},
                                           Extreme{kMin, kMax}, Extreme{kMin, 0}, Extreme{24, 0},
                                           Extreme{24, 24}));

TEST(TessarilSizeBound, RunAtTheBoundCompletesAndBothPartiesAgree) {
  const auto run = runTessaril({"-s", std::to_string(kSizeBound)}, seconds(240));
  ASSERT_TRUE(!run.timedOut) << "no end within 240 s";
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const printout::TextSplit split = printout::splitPrintout(run.out);
  ASSERT_TRUE(split.printout) << split.problem;
  const printout::PrintoutText& text = *split.printout;
  EXPECT_EQ(text.sizes, "67108864 p=64");
  // The records' lines, compared as text: their values are 2^26-bit numbers.
  using printout::Record;
  for (const Field f : {Field::sizes, Field::a, Field::b, Field::d}) {
    EXPECT_EQ(text[Record::aliceAgreed][f], text[Record::aliceCreated][f]);
    EXPECT_EQ(text[Record::bobAgreed][f], text[Record::bobCreated][f]);
  }
  EXPECT_EQ(text[Record::aliceAgreed][Field::peerD], text[Record::bobCreated][Field::d]);
  EXPECT_EQ(text[Record::bobAgreed][Field::peerD], text[Record::aliceCreated][Field::d]);
  // At a power of two the exchange agrees for every draw.
  EXPECT_EQ(text[Record::aliceAgreed][Field::fa], text[Record::bobAgreed][Field::fa]);
  for (const auto& record : text.records)
    for (const Field f : {Field::a, Field::b, Field::d, Field::fa})
      EXPECT_LE(record[f].size(), static_cast<std::size_t>(kSizeBound / 4));
}

constexpr bool kSanitized = testsupport::kShadowMemory;

// A run at the bound under an address-space limit too low for its values
// ends with one line and status 1, never an abort. The lower limits stop it
// before any output, the highest after it has printed part of the printout
// (whose end never comes: status 1 says the run failed).
TEST(TessarilSizeBound, ShortOfMemoryEndsWithOneLine) {
  if (kSanitized) GTEST_SKIP() << "sanitizers reserve their shadow memory inside RLIMIT_AS";
  for (const unsigned long mib : {20, 60, 120}) {
    testsupport::ChildProcess child(TESSARIL_PATH, {"Tessaril", "-s", std::to_string(kSizeBound)},
                                    {.addressSpace = mib << 20});
    const std::optional<int> status = child.wait(seconds(60));
    ASSERT_TRUE(status) << mib << " MiB: no end within 60 s";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << mib << " MiB: " << *status;
    EXPECT_EQ(child.err(), "Tessaril: out of memory\n") << mib << " MiB";
    EXPECT_FALSE(printout::splitPrintout(child.out()).printout) << mib << " MiB";
  }
}

TEST(TessarilSizeBound, OneBitBeyondIsRefusedBeforeAnyOutput) {
  const auto run = runTessaril({"-s", std::to_string(kSizeBound + 1)}, seconds(20));
  ASSERT_TRUE(!run.timedOut);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(run.err.starts_with("invalid value \"67108865\" for flag -s: ")) << run.err;
}

}  // namespace
