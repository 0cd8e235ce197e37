// fscx and fscxRevolve: the word-parallel kernels against the literal
// reference at the same sizes, the kernels alone at sizes the reference
// cannot reach, and fscx into an existing value against the memory floor of
// its traffic (two words read and one written per word: xor3).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <tessarilkex/fscx.hpp>
#include <vector>

#include "fscx/fscx_one_pass.hpp"
#include "fscx/fscx_reference.hpp"
#include "fscx/fscx_words.hpp"

namespace {

using tessarilkex::fscx;
using tessarilkex::fscxRevolve;
namespace reference = tessarilkex::reference;

// Two random operands below 2^s.
struct Operands {
  explicit Operands(std::int64_t s) {
    std::mt19937_64 rng(static_cast<std::uint64_t>(s));
    std::vector<std::uint64_t> words((static_cast<std::size_t>(s) + 63) / 64);
    for (mpz_class* v : {&x, &y}) {
      for (auto& w : words) w = rng();
      mpz_import(v->get_mpz_t(), words.size(), -1, sizeof(std::uint64_t), 0, 0, words.data());
      mpz_fdiv_r_2exp(v->get_mpz_t(), v->get_mpz_t(), static_cast<mp_bitcnt_t>(s));
    }
  }
  mpz_class x;
  mpz_class y;
};

void BM_FscxFast(benchmark::State& state) {
  const std::int64_t s = state.range(0);
  const Operands in(s);
  for (auto _ : state) benchmark::DoNotOptimize(fscx(in.x, in.y, s));
}

// out = fscx(x, y) into the same out each time: no allocation, one pass.
void BM_FscxInto(benchmark::State& state) {
  const std::int64_t s = state.range(0);
  const Operands in(s);
  mpz_class out;
  fscx(out, in.x, in.y, s);
  for (auto _ : state) {
    fscx(out, in.x, in.y, s);
    benchmark::DoNotOptimize(out.get_mpz_t()->_mp_d);
    benchmark::ClobberMemory();
  }
}

// The floor: c = a ^ b over the operands' words into out's, word by word and
// two words at a time (the compiler may widen either further).
template <std::size_t kStep>
void xor3(benchmark::State& state) {
  const std::int64_t s = state.range(0);
  const Operands in(s);
  mpz_class out = in.x;
  const mp_limb_t* a = mpz_limbs_read(in.x.get_mpz_t());
  const mp_limb_t* b = mpz_limbs_read(in.y.get_mpz_t());
  const std::size_t n = std::min(mpz_size(in.x.get_mpz_t()), mpz_size(in.y.get_mpz_t()));
  mp_limb_t* c = mpz_limbs_modify(out.get_mpz_t(), static_cast<mp_size_t>(n));
  for (auto _ : state) {
    for (std::size_t i = 0; i + kStep <= n; i += kStep) {
      for (std::size_t j = 0; j < kStep; ++j) c[i + j] = a[i + j] ^ b[i + j];
    }
    benchmark::DoNotOptimize(c);
    benchmark::ClobberMemory();
  }
}

void BM_Xor3Scalar(benchmark::State& state) {
  xor3<1>(state);
}

void BM_Xor3Pairs(benchmark::State& state) {
  xor3<2>(state);
}

// One pass of each loop behind fscx on the same operands, into the same
// buffer: the portable loop (what the generic build runs on a CPU with
// neither SSSE3 nor AVX2; on arm64 it takes the byte tables as SSSE3 does)
// and the SSSE3 one (a CPU without AVX2) against the AVX2 one.
template <tessarilkex::words::Loop kLoop>
void onePassLoop(benchmark::State& state) {
  namespace words = tessarilkex::words;
  if (!words::hasLoop(kLoop)) {
    state.SkipWithError("this CPU or build lacks the loop");
    return;
  }
  const std::int64_t s = state.range(0);
  const Operands in(s);
  const words::Layout layout(static_cast<std::uint64_t>(s));
  std::vector<words::Word> out(layout.words);
  const std::span<const words::Word> a(mpz_limbs_read(in.x.get_mpz_t()),
                                       mpz_size(in.x.get_mpz_t()));
  const std::span<const words::Word> b(mpz_limbs_read(in.y.get_mpz_t()),
                                       mpz_size(in.y.get_mpz_t()));
  for (auto _ : state) {
    words::reverseMixXor(kLoop, layout, a, b, out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}

void BM_OnePassPortable(benchmark::State& state) {
  onePassLoop<tessarilkex::words::Loop::portable>(state);
}

void BM_OnePassSsse3(benchmark::State& state) {
  onePassLoop<tessarilkex::words::Loop::ssse3>(state);
}

void BM_OnePassAvx2(benchmark::State& state) {
  onePassLoop<tessarilkex::words::Loop::avx2>(state);
}

void BM_FscxReference(benchmark::State& state) {
  const std::int64_t s = state.range(0);
  const Operands in(s);
  for (auto _ : state) benchmark::DoNotOptimize(reference::fscx(in.x, in.y, s));
}

void BM_RevolveFast(benchmark::State& state) {
  const std::int64_t s = state.range(0);
  const auto passes = static_cast<std::uint64_t>(state.range(1));
  const Operands in(s);
  for (auto _ : state) benchmark::DoNotOptimize(fscxRevolve(in.x, in.y, passes, s));
}

void BM_RevolveReference(benchmark::State& state) {
  const std::int64_t s = state.range(0);
  const std::int64_t passes = state.range(1);
  const Operands in(s);
  for (auto _ : state) benchmark::DoNotOptimize(reference::fscxRevolve(in.x, in.y, passes, s));
}

// Plain iteration and the doubling walk meet at the kernel's crossover.
void BM_RevolveFastSmallPasses(benchmark::State& state) {
  BM_RevolveFast(state);
}

void BM_RevolveFastMaxPasses(benchmark::State& state) {
  const std::int64_t s = state.range(0);
  const Operands in(s);
  for (auto _ : state) benchmark::DoNotOptimize(fscxRevolve(in.x, in.y, UINT64_MAX, s));
}

void sizesAgainstReference(benchmark::internal::Benchmark* b) {
  for (const std::int64_t s : {64, 256, 1024, 4096}) b->Arg(s);
}

void passesAgainstReference(benchmark::internal::Benchmark* b) {
  for (const std::int64_t s : {64, 256, 1024, 4096}) {
    b->Args({s, s / 4});
    b->Args({s, 3 * s / 4});
  }
}

void floorSizes(benchmark::internal::Benchmark* b) {
  for (const std::int64_t s : {1 << 20, 1 << 24, 1 << 28}) b->Arg(s);
}

void loopSizes(benchmark::internal::Benchmark* b) {
  for (const std::int64_t s : {4096, 1 << 16, 1 << 20}) b->Arg(s);
}

void largeSizes(benchmark::internal::Benchmark* b) {
  for (const std::int64_t s : {1 << 16, 1 << 20, 1 << 24}) b->Arg(s);
}

void largePasses(benchmark::internal::Benchmark* b) {
  for (const std::int64_t s : {1 << 16, 1 << 20, 1 << 24}) b->Args({s, s / 4});
}

void smallPasses(benchmark::internal::Benchmark* b) {
  for (const std::int64_t s : {256, 4096, 1 << 16}) {
    for (const std::int64_t passes : {1, 2, 3, 4, 5, 6, 8, 12, 16, 32}) b->Args({s, passes});
  }
}

}  // namespace

BENCHMARK(BM_FscxFast)->Apply(sizesAgainstReference);
BENCHMARK(BM_FscxReference)->Apply(sizesAgainstReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RevolveFast)->Apply(passesAgainstReference);
BENCHMARK(BM_RevolveReference)->Apply(passesAgainstReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FscxFast)->Apply(largeSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FscxInto)->Apply(floorSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Xor3Scalar)->Apply(floorSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Xor3Pairs)->Apply(floorSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OnePassPortable)->Apply(loopSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OnePassSsse3)->Apply(loopSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OnePassAvx2)->Apply(loopSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RevolveFast)->Apply(largePasses)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RevolveFastMaxPasses)->Arg(4096)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RevolveFastSmallPasses)->Apply(smallPasses);
