#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <tessarilkex/tessarilkex.hpp>

#include "fscx/final_pass_count.hpp"
#include "fscx/fscx_revolve.hpp"
#include "record/xoshiro256.hpp"
#include "room_for_values.hpp"

namespace tessarilkex {
namespace {

static_assert(sizeof(TessarilKEx) <= 192, "the record's own size, limbs not counted");

std::int64_t wallClockNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The wall clock, made strictly increasing within the process: threads that
// read the same nanosecond (or a clock stepped back) take the next unused one.
std::int64_t uniqueClockNanos() {
  static std::atomic<std::int64_t> lastUsed{std::numeric_limits<std::int64_t>::min()};
  static_assert(std::atomic<std::int64_t>::is_always_lock_free);
  const std::int64_t now = wallClockNanos();
  std::int64_t last = lastUsed.load(std::memory_order_relaxed);
  for (;;) {
    // Past the largest reading (the year 2262) the seeds wrap around, still distinct.
    const std::int64_t next =
        now > last ? now : static_cast<std::int64_t>(static_cast<std::uint64_t>(last) + 1);
    if (lastUsed.compare_exchange_weak(last, next, std::memory_order_relaxed)) return next;
  }
}

}  // namespace

TessarilKEx TessarilKEx::New(std::int64_t i, std::int64_t p) {
  return TessarilKEx(i, p, uniqueClockNanos());
}

TessarilKEx TessarilKEx::New(std::int64_t i, std::int64_t p, std::int64_t clockNanos) {
  return TessarilKEx(i, p, clockNanos);
}

TessarilKEx::TessarilKEx(std::int64_t i, std::int64_t p, std::int64_t clockNanos)
    : intSz(i), pubSz(p) {
  // One check for all the record's values: the two draws, then what
  // fscxRevolve makes for d beside them.
  constexpr unsigned kDraws = 2;
  // The draws are never negative.
  room::requireRoomForValues(room::bitsOfSize(intSz), kDraws + revolve::valuesWith(0));
  seed(clockNanos);
  a = rand();
  b = rand();
  d = revolve::unchecked(a, b, pubSz > 0 ? static_cast<std::uint64_t>(pubSz) : 0, intSz);
}

void TessarilKEx::seed(std::int64_t clockNanos) {
  // Conversion to unsigned is modular: every reading, negative ones too, is a distinct seed.
  randctx = xoshiro::seeded(static_cast<std::uint64_t>(clockNanos));
}

mpz_class TessarilKEx::rand() {
  mpz_class v;
  if (intSz <= 1) return v;  // only 0 lies below the bound; no generator output is used

  // s uniform bits, word by word straight into v's limbs; the one s-bit value
  // at or above the bound, 2^s - 1 (all s bits set), is redrawn, so each
  // accepted value has probability 1 / (2^s - 1).
  const auto bits = static_cast<std::uint64_t>(intSz);
  const auto limbs = static_cast<std::size_t>((bits + 63) / 64);
  const std::uint64_t topMask =
      bits % 64 == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << (bits % 64)) - 1;
  mpz_ptr z = v.get_mpz_t();
  for (;;) {
    mp_limb_t* limb = mpz_limbs_write(z, static_cast<mp_size_t>(limbs));
    for (std::size_t k = 0; k < limbs; ++k) limb[k] = xoshiro::next(randctx);
    limb[limbs - 1] &= topMask;
    // Almost always settled by the first word.
    const bool isBound = limb[limbs - 1] == topMask &&
                         std::all_of(limb, limb + limbs - 1, [](mp_limb_t w) { return ~w == 0; });
    mpz_limbs_finish(z, static_cast<mp_size_t>(limbs));
    if (!isBound) return v;
  }
}

void TessarilKEx::FA() {
  if (!PeerD) {
    fa.reset();
    return;
  }
  // What fscxRevolve makes, the XOR made in place in its result; PeerD may
  // be longer than s bits, and with no pass fscxRevolve copies it whole.
  room::requireRoomForValues(std::max(room::bitsOfSize(intSz), room::bitsOf(*PeerD)),
                             revolve::valuesFor(*PeerD, b));
  mpz_class t = revolve::unchecked(*PeerD, b, finalPassCount(intSz, pubSz), intSz);
  mpz_xor(t.get_mpz_t(), t.get_mpz_t(), a.get_mpz_t());  // t is new: no stored value changes
  fa = std::move(t);
}

}  // namespace tessarilkex
