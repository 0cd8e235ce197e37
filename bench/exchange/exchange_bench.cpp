// Whole exchanges: the record as shipped, its four FSCX calls alone, the same
// exchange on the literal reference kernel, and X25519 as the yardstick; the
// parts of a large Tessaril run (computing the values vs printing them in
// hex); and the hex formatter beside mpz_get_str.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <tessarilkex/fscx.hpp>
#include <tessarilkex/tessarilkex.hpp>

#include "fscx/fscx_reference.hpp"
#include "record/hex_format.hpp"

namespace {

using tessarilkex::TessarilKEx;

constexpr std::int64_t kDefaultS = 256;
constexpr std::int64_t kDefaultP = 64;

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

// The four fscxRevolve calls of one default exchange, alone, on the operands
// of two records made once: what BM_Exchange costs beyond this is the
// records' own work (clock, seeding, draws, copies).
void BM_ExchangeRevolvesAlone(benchmark::State& state) {
  using tessarilkex::fscxRevolve;
  const TessarilKEx alice = TessarilKEx::New(kDefaultS, kDefaultP);
  const TessarilKEx bob = TessarilKEx::New(kDefaultS, kDefaultP);
  constexpr std::uint64_t p = kDefaultP;
  constexpr std::uint64_t rest = kDefaultS - kDefaultP;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fscxRevolve(alice.A(), alice.B(), p, kDefaultS));
    benchmark::DoNotOptimize(fscxRevolve(bob.A(), bob.B(), p, kDefaultS));
    benchmark::DoNotOptimize(fscxRevolve(bob.D(), alice.B(), rest, kDefaultS));
    benchmark::DoNotOptimize(fscxRevolve(alice.D(), bob.B(), rest, kDefaultS));
  }
}
BENCHMARK(BM_ExchangeRevolvesAlone);

// One party on the literal kernel, with the record's own seeding and draws
// (a and b taken from a record), so only the kernel differs from BM_Exchange.
struct ReferenceParty {
  std::int64_t s, p;
  mpz_class a, b, d, fa;

  ReferenceParty(std::int64_t sBits, std::int64_t pPasses) : s(sBits), p(pPasses) {
    const TessarilKEx drawn = TessarilKEx::New(s, p);
    a = drawn.A();
    b = drawn.B();
    d = tessarilkex::reference::fscxRevolve(a, b, p, s);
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

// Hex of one s-bit value (range(0) bits, all set), into a buffer made once:
// the formatter the text form uses, and mpz_get_str for comparison.
mpz_class allOnes(std::int64_t bits) {
  mpz_class v;
  mpz_setbit(v.get_mpz_t(), static_cast<mp_bitcnt_t>(bits));
  return v - 1;
}

void BM_HexFormat(benchmark::State& state) {
  const mpz_class v = allOnes(state.range(0));
  std::string out(tessarilkex::hex::length(v), '\0');
  for (auto _ : state) {
    benchmark::DoNotOptimize(tessarilkex::hex::format(v, out.data()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_HexFormat)->Arg(1 << 12)->Arg(1 << 18)->Arg(1 << 24);

void BM_HexMpzGetStr(benchmark::State& state) {
  const mpz_class v = allOnes(state.range(0));
  std::string out(mpz_sizeinbase(v.get_mpz_t(), 16) + 2, '\0');
  for (auto _ : state) {
    benchmark::DoNotOptimize(mpz_get_str(out.data(), 16, v.get_mpz_t()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (out.size() - 2)));
}
BENCHMARK(BM_HexMpzGetStr)->Arg(1 << 12)->Arg(1 << 18)->Arg(1 << 24);

}  // namespace
