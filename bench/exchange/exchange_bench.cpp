// Whole exchanges: the record as shipped, the same exchange on the literal
// reference kernel, and X25519 as the yardstick; and the parts of a large
// Tessaril run (computing the values vs printing them in hex).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <tessarilkex/tessarilkex.hpp>
#include <vector>

#include "fscx_reference.hpp"

#ifdef TESSARILKEX_BENCH_X25519
#include <sodium.h>
#endif

namespace {

using tessarilkex::TessarilKEx;

constexpr std::int64_t kDefaultS = 256;
constexpr std::int64_t kDefaultP = 64;

std::int64_t clockNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Both records made, their public values swapped and both final values computed.
void exchangeOnce(std::int64_t s, std::int64_t p) {
  TessarilKEx alice = TessarilKEx::New(s, p);
  TessarilKEx bob = TessarilKEx::New(s, p);
  bob.PeerD = alice.D();
  alice.PeerD = bob.D();
  alice.FA();
  bob.FA();
  benchmark::DoNotOptimize(alice);
  benchmark::DoNotOptimize(bob);
}

void BM_Exchange(benchmark::State& state) {
  for (auto _ : state) exchangeOnce(kDefaultS, kDefaultP);
}
BENCHMARK(BM_Exchange);

// One party on the literal kernel, with the record's own seeding and draws,
// so only the kernel differs from BM_Exchange.
struct ReferenceParty {
  std::int64_t s, p;
  mpz_class a, b, d, fa;

  ReferenceParty(std::int64_t sBits, std::int64_t pPasses) : s(sBits), p(pPasses) {
    std::mt19937_64 gen(static_cast<std::uint64_t>(clockNanos()));
    a = draw(gen);
    b = draw(gen);
    d = tessarilkex::reference::fscxRevolve(a, b, p, s);
  }

  mpz_class draw(std::mt19937_64& gen) const {
    mpz_class bound;
    mpz_setbit(bound.get_mpz_t(), static_cast<mp_bitcnt_t>(s));
    bound -= 1;
    std::vector<std::uint64_t> words(static_cast<std::size_t>((s + 63) / 64));
    mpz_class v;
    do {
      for (std::uint64_t& w : words) w = gen();
      if (s % 64 != 0) words.back() &= (std::uint64_t{1} << (s % 64)) - 1;
      mpz_import(v.get_mpz_t(), words.size(), -1, sizeof(std::uint64_t), 0, 0, words.data());
    } while (v == bound);
    return v;
  }

  void agree(const mpz_class& peerD) {
    fa = tessarilkex::reference::fscxRevolve(peerD, b, s - p, s) ^ a;
  }
};

void BM_ExchangeReference(benchmark::State& state) {
  for (auto _ : state) {
    ReferenceParty alice(kDefaultS, kDefaultP);
    ReferenceParty bob(kDefaultS, kDefaultP);
    alice.agree(bob.d);
    bob.agree(alice.d);
    benchmark::DoNotOptimize(alice.fa);
    benchmark::DoNotOptimize(bob.fa);
  }
}
BENCHMARK(BM_ExchangeReference)->Unit(benchmark::kMillisecond);

#ifdef TESSARILKEX_BENCH_X25519
// Two key pairs and the two shared secrets, as a user picking a standard
// key agreement would run it.
void BM_ExchangeX25519(benchmark::State& state) {
  if (sodium_init() < 0) {
    state.SkipWithError("libsodium failed to initialise");
    return;
  }
  unsigned char skA[crypto_scalarmult_SCALARBYTES], pkA[crypto_scalarmult_BYTES];
  unsigned char skB[crypto_scalarmult_SCALARBYTES], pkB[crypto_scalarmult_BYTES];
  unsigned char sharedA[crypto_scalarmult_BYTES], sharedB[crypto_scalarmult_BYTES];
  for (auto _ : state) {
    randombytes_buf(skA, sizeof skA);
    randombytes_buf(skB, sizeof skB);
    crypto_scalarmult_base(pkA, skA);
    crypto_scalarmult_base(pkB, skB);
    benchmark::DoNotOptimize(crypto_scalarmult(sharedA, skA, pkB));
    benchmark::DoNotOptimize(crypto_scalarmult(sharedB, skB, pkA));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ExchangeX25519);
#endif

// The two halves of a Tessaril run at s = range(0), p = s / 4: the exchange
// itself, and rendering the four record texts the printout holds.
void BM_RunExchange(benchmark::State& state) {
  const std::int64_t s = state.range(0);
  for (auto _ : state) exchangeOnce(s, s / 4);
}
BENCHMARK(BM_RunExchange)->Arg(1 << 18)->Arg(1 << 22)->Arg(1 << 24)->Unit(benchmark::kMillisecond);

void BM_RunPrintout(benchmark::State& state) {
  const std::int64_t s = state.range(0);
  TessarilKEx alice = TessarilKEx::New(s, s / 4);
  TessarilKEx bob = TessarilKEx::New(s, s / 4);
  const TessarilKEx aliceBefore = alice;
  const TessarilKEx bobBefore = bob;
  bob.PeerD = alice.D();
  alice.PeerD = bob.D();
  alice.FA();
  bob.FA();
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const TessarilKEx* h :
         std::initializer_list<const TessarilKEx*>{&aliceBefore, &bobBefore, &alice, &bob}) {
      const std::string text = h->String();
      bytes += text.size();
      benchmark::DoNotOptimize(text.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_RunPrintout)->Arg(1 << 18)->Arg(1 << 22)->Arg(1 << 24)->Unit(benchmark::kMillisecond);

}  // namespace
