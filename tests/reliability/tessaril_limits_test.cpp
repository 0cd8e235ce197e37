// Tessaril at the edges of what its options accept: the largest size it
// allows, and sizes and pass counts at the ends of the 64-bit range. Each run
// must end at once with the full printout, and every value in it must be what
// the literal FSCX gives for the exact pass counts (p, and s - p computed
// without overflow).
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fscx_reference.hpp"
#include "run_program.hpp"

namespace {

using std::chrono::seconds;
using testsupport::ProgramResult;

// Tessaril with `args`, to its end or for `limit` at most.
ProgramResult runTessaril(const std::vector<std::string>& args, seconds limit) {
  return testsupport::runProgram(TESSARIL_PATH, "Tessaril", args, limit);
}

// `text` cut at line feeds; a final line feed ends the last line.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kSizeBound = std::int64_t{1} << 26;

struct Record {
  std::string sizes;
  mpz_class a, b, d;
  std::string peerD, fa;  // hexadecimal, or "<nil>"
};

std::string after(const std::string& line, std::string_view label) {
  EXPECT_TRUE(line.starts_with(label)) << "expected \"" << label << "\" at the start of a line";
  return line.size() >= label.size() ? line.substr(label.size()) : std::string();
}

mpz_class hex(const std::string& text) {
  mpz_class v;
  EXPECT_EQ(v.set_str(text, 16), 0) << "not hexadecimal: " << text.substr(0, 40);
  return v;
}

Record parseRecord(const std::vector<std::string>& lines, std::size_t first) {
  Record r;
  r.sizes = lines[first];
  r.a = hex(after(lines[first + 1], "a:"));
  r.b = hex(after(lines[first + 2], "b:"));
  r.d = hex(after(lines[first + 3], "d:->"));
  r.peerD = after(lines[first + 4], "<-PeerD:");
  r.fa = after(lines[first + 5], "fa:");
  return r;
}

// The four records of a printout: ALICE and BOB before the exchange, then after.
struct Printout {
  std::string header;
  Record alice, bob, aliceDone, bobDone;
};

Printout parsePrintout(const std::vector<std::string>& lines) {
  EXPECT_EQ(lines.size(), 27u);
  if (lines.size() != 27) return {};
  EXPECT_EQ(lines[1], "ALICE:");
  EXPECT_EQ(lines[8], "BOB:");
  return {lines[0], parseRecord(lines, 2), parseRecord(lines, 9), parseRecord(lines, 15),
          parseRecord(lines, 21)};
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
  const Printout out = parsePrintout(splitLines(run.out));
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
  const std::vector<std::string> lines = splitLines(run.out);
  ASSERT_EQ(lines.size(), 27u);
  EXPECT_EQ(lines[0], "s=67108864 p=64");
  // The records' lines, compared as text: their values are 2^26-bit numbers.
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(lines[15 + k], lines[2 + k]);  // ALICE after repeats ALICE before
    EXPECT_EQ(lines[21 + k], lines[9 + k]);  // and BOB's
  }
  EXPECT_EQ(lines[19], "<-PeerD:" + after(lines[12], "d:->"));
  EXPECT_EQ(lines[25], "<-PeerD:" + after(lines[5], "d:->"));
  // At a power of two the exchange agrees for every draw.
  EXPECT_EQ(lines[20], lines[26]);
  for (const std::size_t k : {3, 4, 5, 10, 11, 12, 20})
    EXPECT_LE(lines[k].size(), 4 + static_cast<std::size_t>(kSizeBound / 4));
}

TEST(TessarilSizeBound, OneBitBeyondIsRefusedBeforeAnyOutput) {
  const auto run = runTessaril({"-s", std::to_string(kSizeBound + 1)}, seconds(20));
  ASSERT_TRUE(!run.timedOut);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(run.err.starts_with("invalid value \"67108865\" for flag -s: ")) << run.err;
}

}  // namespace
