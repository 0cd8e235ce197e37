// Deciding every size from 2 to N: the closed form and the ring computation
// against the direct check on every unit vector, which is the baseline.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <tessarilkex/agreement.hpp>

#include "agreement/agreement_reference.hpp"
#include "agreement/agreement_ring.hpp"

namespace {

template <bool (*decide)(std::int64_t)>
void decideUpTo(benchmark::State& state) {
  const std::int64_t limit = state.range(0);
  for (auto _ : state) {
    std::int64_t agreeing = 0;
    for (std::int64_t s = 2; s <= limit; ++s) agreeing += decide(s) ? 1 : 0;
    benchmark::DoNotOptimize(agreeing);
  }
}

void BM_DirectCheck(benchmark::State& state) {
  decideUpTo<tessarilkex::reference::isAgreeingSize>(state);
}
void BM_RingComputation(benchmark::State& state) {
  decideUpTo<tessarilkex::ring::isAgreeingSize>(state);
}
void BM_ClosedForm(benchmark::State& state) {
  decideUpTo<tessarilkex::isAgreeingSize>(state);
}

BENCHMARK(BM_DirectCheck)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RingComputation)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClosedForm)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
// One pass is a second or so; more would only slow the run down.
BENCHMARK(BM_RingComputation)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
