#include <atomic>
#include <charconv>
#include <chrono>
#include <cstddef>
#include <limits>
#include <ostream>
#include <tessarilkex/fscx.hpp>
#include <tessarilkex/tessarilkex.hpp>

#include "hex_format.hpp"
#include "xoshiro256.hpp"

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

// The text of every value is built straight into one buffer: at large s a
// value's hex runs to megabytes, and a copy per value would double the work.
class TextBuilder {
 public:
  explicit TextBuilder(std::size_t capacity) : text_(capacity, '\0') {}

  void literal(std::string_view s) {
    text_.replace(used_, s.size(), s);
    used_ += s.size();
  }

  void decimal(std::int64_t v) {
    const auto [end, ec] = std::to_chars(text_.data() + used_, text_.data() + text_.size(), v);
    (void)ec;  // capacity counts maxDecimal characters for each decimal
    used_ = static_cast<std::size_t>(end - text_.data());
  }

  void hex(const mpz_class& v) {
    used_ = static_cast<std::size_t>(hex::format(v, text_.data() + used_) - text_.data());
  }

  void hexOrNil(const std::optional<mpz_class>& v) {
    if (v)
      hex(*v);
    else
      literal(nil);
  }

  std::string take() && {
    text_.resize(used_);
    return std::move(text_);
  }

  static constexpr std::string_view nil = "<nil>";
  static constexpr std::size_t maxDecimal = 20;  // "-9223372036854775808"

  static std::size_t capacity(const mpz_class& v) { return hex::length(v); }
  static std::size_t capacity(const std::optional<mpz_class>& v) {
    return v ? hex::length(*v) : nil.size();
  }

 private:
  std::string text_;
  std::size_t used_ = 0;
};

}  // namespace

TessarilKEx TessarilKEx::New(std::int64_t i, std::int64_t p) {
  return TessarilKEx(i, p, uniqueClockNanos());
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
  const auto limbs = static_cast<mp_size_t>((bits + 63) / 64);
  const std::uint64_t topMask =
      bits % 64 == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << (bits % 64)) - 1;
  mpz_ptr z = v.get_mpz_t();
  do {
    mp_limb_t* limb = mpz_limbs_write(z, limbs);
    for (mp_size_t k = 0; k < limbs; ++k) limb[k] = xoshiro::next(randctx);
    limb[limbs - 1] &= topMask;
    mpz_limbs_finish(z, limbs);
  } while (mpz_popcount(z) == bits);
  return v;
}

void TessarilKEx::FA() {
  if (!PeerD) {
    fa.reset();
    return;
  }
  // s - p in unsigned arithmetic: exact for every pair of 64-bit sizes with
  // s > p, up to 2^64 - 1 when p is very negative, where the signed
  // difference would overflow.
  const std::uint64_t passes =
      intSz > pubSz ? static_cast<std::uint64_t>(intSz) - static_cast<std::uint64_t>(pubSz) : 0;
  mpz_class t = fscxRevolve(*PeerD, b, passes, intSz);
  mpz_xor(t.get_mpz_t(), t.get_mpz_t(), a.get_mpz_t());  // t is new: no stored value changes
  fa = std::move(t);
}

std::string TessarilKEx::String() const {
  using B = TextBuilder;
  constexpr std::string_view labels = "s: p:\na:\nb:\nd:->\n<-PeerD:\nfa:";
  TextBuilder text(labels.size() + 2 * B::maxDecimal + B::capacity(a) + B::capacity(b) +
                   B::capacity(d) + B::capacity(PeerD) + B::capacity(fa));
  text.literal("s:");
  text.decimal(intSz);
  text.literal(" p:");
  text.decimal(pubSz);
  text.literal("\na:");
  text.hex(a);
  text.literal("\nb:");
  text.hex(b);
  text.literal("\nd:->");
  text.hex(d);
  text.literal("\n<-PeerD:");
  text.hexOrNil(PeerD);
  text.literal("\nfa:");
  text.hexOrNil(fa);
  return std::move(text).take();
}

std::ostream& operator<<(std::ostream& out, const TessarilKEx& h) {
  return out << h.String();
}

}  // namespace tessarilkex
