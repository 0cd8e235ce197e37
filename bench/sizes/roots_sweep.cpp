// The count of good roots checked and timed beyond what CTest runs.
//
//   roots_sweep compare LO HI     every odd t in LO..HI: roots::goodRoots
//                                 against the gcd of degree t; prints the
//                                 disagreements, how many t each method
//                                 decided, and the slowest t
//   roots_sweep sample N LO HI SEED  the same for N odd t drawn from LO..HI
//   roots_sweep random N BITS SEED  agreementRank on N sizes s drawn below
//                                 2^BITS (xoshiro256** from SEED): median,
//                                 slowest, refusals
//   roots_sweep range LO HI       agreementRank(s) for every s in LO..HI in
//                                 turn: total time
//   roots_sweep rates N S...      N record pairs made at each size S (p = S / 3,
//                                 fixed clock readings): the share that agrees
//                                 against agreementProbability
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <tessarilkex/agreement.hpp>
#include <tessarilkex/tessarilkex.hpp>
#include <vector>

#include "agreement/agreement_roots.hpp"
#include "record/xoshiro256.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock never steps back, so a change to the system time cannot distort a reading. The
// double keeps fractions: 1,500,000 ns comes back as 1.5.
double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The text after the switch is reached only by a value that matches no enumerator. The names are
// string literals, so the pointer stays valid for callers such as compareEach.
const char* nameOf(tessarilkex::roots::Method method) {
  switch (method) {
    case tessarilkex::roots::Method::mersenne:
      return "mersenne";
    case tessarilkex::roots::Method::minusOne:
      return "minus-one";
    case tessarilkex::roots::Method::twist:
      return "twist";
    case tessarilkex::roots::Method::frobenius:
      return "frobenius";
    case tessarilkex::roots::Method::gcd:
      return "gcd";
  }
  return "?";
}

// Shared by compare and sample. The result doubles as the exit status: 0 when both counts match
// for every t (an empty list included), 1 after any mismatch.
int compareEach(const std::vector<std::uint64_t>& ts, const char* what) {
  // byMethod is indexed by the numeric value of the Method, so the five enumerators must have the
  // values 0 to 4. Another method needs a longer array here and a higher bound in the printing
  // loop below.
  std::int64_t disagreements = 0, byMethod[5] = {};
  double slowest = 0;
  std::uint64_t slowestT = 0;
  for (const std::uint64_t t : ts) {
    const auto start = Clock::now();
    const tessarilkex::roots::GoodRoots fast = tessarilkex::roots::goodRoots(t, false);
    // Read before the gcd runs, so the slowest time covers goodRoots alone.
    const double took = millisecondsSince(start);
    if (took > slowest) {
      slowest = took;
      slowestT = t;
    }
    // Counted whether or not the gcd agrees, so the five counts add up to the number of t tested.
    ++byMethod[static_cast<int>(fast.method)];
    const std::uint64_t brute = tessarilkex::roots::goodRootsByGcd(t);
    if (fast.count != brute) {
      ++disagreements;
      std::printf("t = %llu: %llu by %s, %llu by the gcd\n", static_cast<unsigned long long>(t),
                  static_cast<unsigned long long>(fast.count), nameOf(fast.method),
                  static_cast<unsigned long long>(brute));
    }
  }
  std::printf("%s: %lld disagreements;", what, static_cast<long long>(disagreements));
  for (int m = 0; m < 5; ++m)
    std::printf(" %s %lld", nameOf(static_cast<tessarilkex::roots::Method>(m)),
                static_cast<long long>(byMethod[m]));
  std::printf("; slowest t = %llu: %.3f ms\n", static_cast<unsigned long long>(slowestT), slowest);
  return disagreements == 0 ? 0 : 1;
}

int compare(std::uint64_t lo, std::uint64_t hi) {
  std::vector<std::uint64_t> ts;
  // Setting the low bit moves an even bound up to the next odd number and leaves an odd one alone:
  // 10..15 gives 11, 13, 15.
  for (std::uint64_t t = lo | 1; t <= hi; t += 2) ts.push_back(t);
  const std::string what = "odd t in " + std::to_string(lo) + ".." + std::to_string(hi);
  return compareEach(ts, what.c_str());
}

// Draws with replacement, so a repeated t is tested and counted again. The same seed gives the
// same list. With 10..15 the remainder is taken modulo 6; a remainder of 2 gives 12, which the low
// bit turns into 13.
int sample(std::int64_t n, std::uint64_t lo, std::uint64_t hi, std::uint64_t seed) {
  tessarilkex::xoshiro::State generator = tessarilkex::xoshiro::seeded(seed);
  std::vector<std::uint64_t> ts;
  for (std::int64_t i = 0; i < n; ++i)
    ts.push_back((lo + tessarilkex::xoshiro::next(generator) % (hi - lo + 1)) | 1);
  const std::string what =
      std::to_string(n) + " odd t drawn from " + std::to_string(lo) + ".." + std::to_string(hi);
  return compareEach(ts, what.c_str());
}

int random(std::int64_t n, int bits, std::uint64_t seed) {
  tessarilkex::xoshiro::State generator = tessarilkex::xoshiro::seeded(seed);
  std::vector<double> times;
  std::int64_t refused = 0;
  double slowest = 0;
  std::uint64_t slowestS = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    // Keeps the top bits of the draw: 20 bits means a shift by 44 and a value below 2^20. From 1
    // to 63 bits the shift is valid and the value fits the signed argument below.
    const std::uint64_t s = tessarilkex::xoshiro::next(generator) >> (64 - bits);
    const auto start = Clock::now();
    try {
      tessarilkex::agreementRank(static_cast<std::int64_t>(s));
    } catch (const std::length_error& error) {
      ++refused;
      std::printf("refused: %s\n", error.what());
    }
    const double took = millisecondsSince(start);
    if (took > 100) {
      std::printf("slow: s = %llu: %.1f ms\n", static_cast<unsigned long long>(s), took);
      // Flushed at once, so a slow size shows up during a long run even when the output is
      // buffered.
      std::fflush(stdout);
    }
    times.push_back(took);
    if (took > slowest) {
      slowest = took;
      slowestS = s;
    }
  }
  // The median and percentile are read by position, which needs sorted times: with 1000 of them,
  // entries 500 and 990.
  std::sort(times.begin(), times.end());
  std::printf(
      "%lld sizes s < 2^%d: median %.4f ms, 99th percentile %.3f ms, slowest s = %llu: %.3f ms; "
      "%lld refused\n",
      static_cast<long long>(n), bits, times[times.size() / 2], times[times.size() * 99 / 100],
      static_cast<unsigned long long>(slowestS), slowest, static_cast<long long>(refused));
  return 0;
}

int range(std::int64_t lo, std::int64_t hi) {
  const auto start = Clock::now();
  // Adding up the ranks gives each result a use and prints a figure that can be compared between
  // runs.
  std::int64_t sum = 0;
  for (std::int64_t s = lo; s <= hi; ++s) sum += tessarilkex::agreementRank(s);
  std::printf("agreementRank(s) for s = %lld..%lld: %.3f s (sum of ranks %lld)\n",
              static_cast<long long>(lo), static_cast<long long>(hi),
              millisecondsSince(start) / 1000, static_cast<long long>(sum));
  return 0;
}

int rates(std::int64_t n, const std::vector<std::int64_t>& sizes) {
  for (const std::int64_t s : sizes) {
    std::int64_t agreeing = 0;
    for (std::int64_t i = 0; i < n; ++i) {
      // The third arguments never repeat within a size: the first party gets odd values up to 2n -
      // 1, the second even ones from 4n + 2. With n = 3 these are 1, 3, 5 and 14, 16, 18.
      auto alice = tessarilkex::TessarilKEx::New(s, s / 3, 2 * i + 1);
      auto bob = tessarilkex::TessarilKEx::New(s, s / 3, 2 * i + 2 + n * 4);
      // Both parties hold the other's D before either FA runs, and Final is read only after both.
      bob.PeerD = alice.D();
      alice.PeerD = bob.D();
      alice.FA();
      bob.FA();
      agreeing += alice.Final() == bob.Final() ? 1 : 0;
    }
    std::printf("s = %lld: %lld of %lld pairs agree (%.2f%%), probability %.4f%%\n",
                static_cast<long long>(s), static_cast<long long>(agreeing),
                static_cast<long long>(n),
                100.0 * static_cast<double>(agreeing) / static_cast<double>(n),
                100 * tessarilkex::agreementProbability(s));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Without arguments the mode is empty, matches nothing and falls through to the usage text and
  // status 2, as does a known mode with the wrong number of arguments.
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "compare" && argc == 4)
    return compare(std::strtoull(argv[2], nullptr, 10), std::strtoull(argv[3], nullptr, 10));
  if (mode == "sample" && argc == 6)
    return sample(std::atoll(argv[2]), std::strtoull(argv[3], nullptr, 10),
                  std::strtoull(argv[4], nullptr, 10), std::strtoull(argv[5], nullptr, 10));
  if (mode == "random" && argc == 5)
    return random(std::atoll(argv[2]), std::atoi(argv[3]), std::strtoull(argv[4], nullptr, 10));
  if (mode == "range" && argc == 4) return range(std::atoll(argv[2]), std::atoll(argv[3]));
  if (mode == "rates" && argc >= 4) {
    std::vector<std::int64_t> sizes;
    for (int i = 3; i < argc; ++i) sizes.push_back(std::atoll(argv[i]));
    return rates(std::atoll(argv[2]), sizes);
  }
  std::fputs(
      "usage: roots_sweep compare LO HI | sample N LO HI SEED | random N BITS SEED | range LO HI |"
      " rates N S...\n",
      stderr);
  return 2;
}
