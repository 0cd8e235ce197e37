#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstddef>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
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

constexpr std::string_view nil = "<nil>";

// The text form, laid out once for the three ways it is produced: counted,
// built into one string, or streamed. Each Text has literal, decimal and hex.
template <class Text>
void layOut(const TessarilKEx& h, Text& text) {
  const auto hexOrNil = [&text](const std::optional<mpz_class>& v) {
    if (v)
      text.hex(*v);
    else
      text.literal(nil);
  };
  text.literal("s:");
  text.decimal(h.S());
  text.literal(" p:");
  text.decimal(h.P());
  text.literal("\na:");
  text.hex(h.A());
  text.literal("\nb:");
  text.hex(h.B());
  text.literal("\nd:->");
  text.hex(h.D());
  text.literal("\n<-PeerD:");
  hexOrNil(h.PeerD);
  text.literal("\nfa:");
  hexOrNil(h.Final());
}

constexpr std::size_t maxDecimal = 20;  // "-9223372036854775808"

// The length of the text, before any of it is made.
class TextLength {
 public:
  void literal(std::string_view s) { length_ += s.size(); }
  void decimal(std::int64_t) { length_ += maxDecimal; }
  void hex(const mpz_class& v) { length_ += hex::length(v); }
  std::size_t length() const { return length_; }

 private:
  std::size_t length_ = 0;
};

// The whole text in one string, each value's hex formatted in place: at large
// s a value runs to megabytes, and a copy per value would double the work.
class TextBuilder {
 public:
  explicit TextBuilder(std::size_t capacity) : text_(capacity, '\0') {}

  void literal(std::string_view s) {
    text_.replace(used_, s.size(), s);
    used_ += s.size();
  }
  void decimal(std::int64_t v) {
    const auto [end, ec] = std::to_chars(text_.data() + used_, text_.data() + text_.size(), v);
    (void)ec;  // the capacity counts maxDecimal characters for each decimal
    used_ = static_cast<std::size_t>(end - text_.data());
  }
  void hex(const mpz_class& v) {
    used_ = static_cast<std::size_t>(hex::format(v, text_.data() + used_) - text_.data());
  }

  std::string take() && {
    text_.resize(used_);
    return std::move(text_);
  }

 private:
  std::string text_;
  std::size_t used_ = 0;
};

// The text written to a stream as it is made, long values through a small
// buffer: a printout never holds a whole text in memory.
class TextStreamer {
 public:
  explicit TextStreamer(std::ostream& out) : out_(out) {}

  void literal(std::string_view s) { out_.write(s.data(), static_cast<std::streamsize>(s.size())); }
  void decimal(std::int64_t v) {
    const auto [end, ec] = std::to_chars(piece_.data(), piece_.data() + piece_.size(), v);
    (void)ec;  // the piece holds far more than maxDecimal characters
    put(end);
  }
  void hex(const mpz_class& v) {
    std::size_t last = mpz_size(v.get_mpz_t());
    if (last <= kPieceLimbs) {
      put(hex::format(v, piece_.data()));
      return;
    }
    while (last > 0) {
      const std::size_t first = last > kPieceLimbs ? last - kPieceLimbs : 0;
      put(hex::formatLimbs(v, first, last, piece_.data()));
      last = first;
    }
  }

 private:
  void put(const char* end) { out_.write(piece_.data(), end - piece_.data()); }

  static constexpr std::size_t kPieceLimbs = 2048;  // 32 KiB of digits
  std::ostream& out_;
  std::array<char, 16 * kPieceLimbs + 1> piece_;  // one sign more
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
  TextLength length;
  layOut(*this, length);
  TextBuilder text(length.length());
  layOut(*this, text);
  return std::move(text).take();
}

std::ostream& operator<<(std::ostream& out, const TessarilKEx& h) {
  if (out.width() != 0) return out << h.String();  // padding needs the whole length first
  TextStreamer text(out);
  layOut(h, text);
  return out;
}

}  // namespace tessarilkex
