// The analysis calls at the sizes their speed is promised for: agreementRank
// on odd parts up to 2^62 against the gcd of degree t, keyCandidates at s
// about 4096 (within two seconds), at s = 4194300 and 20000, and outside
// 0..s.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <tessarilkex/agreement.hpp>
#include <tessarilkex/eavesdrop.hpp>

#include "agreement/agreement_roots.hpp"

namespace {

// Odd parts: primes just below the bounds (every root but 1 is bad, the
// longest gcd), 2^12 - 1 and 2^18 - 1 (multiples of 3), and 4097 = 17 * 241.
void BM_AgreementRank(benchmark::State& state) {
  const std::int64_t s = state.range(0);
  for (auto _ : state) benchmark::DoNotOptimize(tessarilkex::agreementRank(s));
  state.counters["r"] = static_cast<double>(tessarilkex::agreementRank(s));
}
BENCHMARK(BM_AgreementRank)
    ->Arg(4093)
    ->Arg(4095)
    ->Arg(4 * 4093)
    ->Arg(262139)
    ->Arg(262143)
    ->Arg(4 * 262139)
    ->Arg(1048573)
    ->Arg(16777213)
    ->Arg(std::int64_t{5} * ((std::int64_t{1} << 31) - 1))
    ->Arg(4611686018427387847)  // a prime below 2^62
    ->Unit(benchmark::kMillisecond);

// The baseline: n0(t) by the gcd of degree t alone (NTL's half-gcd), at the
// odd parts above that it can reach.
void BM_GoodRootsByGcd(benchmark::State& state) {
  const auto t = static_cast<std::uint64_t>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(tessarilkex::roots::goodRootsByGcd(t));
}
BENCHMARK(BM_GoodRootsByGcd)
    ->Arg(4093)
    ->Arg(4095)
    ->Arg(262139)
    ->Arg(262143)
    ->Arg(1048573)
    ->Arg(16777213)
    ->Unit(benchmark::kMillisecond);

// Public values of no record in particular: the cost does not depend on them.
void BM_KeyCandidates(benchmark::State& state) {
  const std::int64_t s = state.range(0), p = state.range(1);
  const mpz_class dOwn(0x1234567), dPeer(0x7654321);
  for (auto _ : state) benchmark::DoNotOptimize(tessarilkex::keyCandidates(dOwn, dPeer, s, p));
  state.counters["dim"] =
      static_cast<double>(tessarilkex::keyCandidates(dOwn, dPeer, s, p).basis.size());
}
BENCHMARK(BM_KeyCandidates)
    ->Args({4095, 1024})
    ->Args({4097, 1024})
    ->Args({4097, 0})
    ->Args({4097, -1})
    ->Args({4097, 5000})
    ->Args({4100, 1024})
    ->Args({4096, 1024})
    ->Args({16383, 4096})
    ->Unit(benchmark::kMillisecond);

// The targets: s = 4(2^20 - 1) (r = 8) within 10 s, s = 20000 (r = 19968)
// within 30 s, and p outside 0..s (the dense elimination) beside p inside
// at the same s.
BENCHMARK(BM_KeyCandidates)
    ->Args({4194300, 1000})
    ->Args({20000, 7000})
    ->Args({20000, -1})
    ->Args({20000, 20001})
    ->Args({16381, 1})
    ->Args({16381, 16382})
    ->Args({16381, -1})
    ->Args({16382, 1})
    ->Args({16382, 49146})
    ->Args({16384, 16385})
    ->Args({16384, 16386})
    ->Args({16384, 24576})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
