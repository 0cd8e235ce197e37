// Placeholder record: straightforward versions of every operation, to be
// replaced by the fast ones.
#include <tessarilkex/fscx.hpp>
#include <tessarilkex/tessarilkex.hpp>

#include <chrono>
#include <ostream>

namespace tessarilkex {
namespace {

std::int64_t wallClockNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string hexOrNil(const std::optional<mpz_class>& v) { return v ? v->get_str(16) : "<nil>"; }

}  // namespace

TessarilKEx TessarilKEx::New(std::int64_t i, std::int64_t p) {
  return TessarilKEx(i, p, wallClockNanos());
}

TessarilKEx TessarilKEx::New(std::int64_t i, std::int64_t p, std::int64_t clockNanos) {
  return TessarilKEx(i, p, clockNanos);
}

TessarilKEx::TessarilKEx(std::int64_t i, std::int64_t p, std::int64_t clockNanos)
    : intSz(i), pubSz(p) {
  seed(clockNanos);
  a = rand();
  b = rand();
  d = fscxRevolve(a, b, pubSz > 0 ? static_cast<std::uint64_t>(pubSz) : 0, intSz);
}

void TessarilKEx::seed(std::int64_t clockNanos) {
  randctx.seed(static_cast<std::uint64_t>(clockNanos));
}

mpz_class TessarilKEx::getMax() const {
  if (intSz <= 0) return 0;
  mpz_class v;
  mpz_ui_pow_ui(v.get_mpz_t(), 2, static_cast<unsigned long>(intSz));
  return v - 1;
}

mpz_class TessarilKEx::rand() {
  const mpz_class bound = getMax();
  if (bound <= 1) return 0;
  mpz_class v;
  do {
    v = 0;
    for (std::int64_t k = 0; k < intSz; k += 64) {
      v <<= 64;
      v += mpz_class(std::to_string(randctx()));
    }
    v &= bound;
  } while (v == bound);
  return v;
}

void TessarilKEx::FA() {
  if (!PeerD) return;
  // s - p in unsigned arithmetic: exact for every pair of 64-bit sizes with s > p.
  const std::uint64_t passes =
      intSz > pubSz ? static_cast<std::uint64_t>(intSz) - static_cast<std::uint64_t>(pubSz) : 0;
  fa = fscxRevolve(*PeerD, b, passes, intSz) ^ a;
}

std::string TessarilKEx::String() const {
  return "s:" + std::to_string(intSz) + " p:" + std::to_string(pubSz) + "\na:" + a.get_str(16) +
         "\nb:" + b.get_str(16) + "\nd:->" + d.get_str(16) + "\n<-PeerD:" + hexOrNil(PeerD) +
         "\nfa:" + hexOrNil(fa);
}

std::ostream& operator<<(std::ostream& out, const TessarilKEx& h) { return out << h.String(); }

}  // namespace tessarilkex
