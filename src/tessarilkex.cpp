#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstddef>
#include <ostream>
#include <tessarilkex/fscx.hpp>
#include <tessarilkex/tessarilkex.hpp>
#include <vector>

#include "room_for_values.hpp"

namespace tessarilkex {
namespace {

std::int64_t wallClockNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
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

  // Lower-case hex, no prefix, "0" for zero. mpz_get_str writes a NUL after
  // the digits, which the capacity allows for (see hexCapacity).
  void hex(const mpz_class& v) {
    mpz_get_str(text_.data() + used_, 16, v.get_mpz_t());
    used_ += std::char_traits<char>::length(text_.data() + used_);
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

  // mpz_sizeinbase may exceed the digit count by one (exact for base 16, but
  // not promised for every base); one more for mpz_get_str's NUL.
  static std::size_t hexCapacity(const mpz_class& v) {
    return mpz_sizeinbase(v.get_mpz_t(), 16) + 1;
  }
  static std::size_t hexOrNilCapacity(const std::optional<mpz_class>& v) {
    return v ? hexCapacity(*v) : nil.size();
  }

 private:
  std::string text_;
  std::size_t used_ = 0;
};

}  // namespace

TessarilKEx TessarilKEx::New(std::int64_t i, std::int64_t p) {
  return TessarilKEx(i, p, wallClockNanos());
}

TessarilKEx TessarilKEx::New(std::int64_t i, std::int64_t p, std::int64_t clockNanos) {
  return TessarilKEx(i, p, clockNanos);
}

TessarilKEx::TessarilKEx(std::int64_t i, std::int64_t p, std::int64_t clockNanos)
    : intSz(i), pubSz(p) {
  // At most seven values at once (a and b beside the five fscxRevolve makes
  // for d; a draw makes fewer), and one to spare.
  room::requireRoomForValues(room::bitsOfSize(intSz), 8);
  seed(clockNanos);
  a = rand();
  b = rand();
  d = fscxRevolve(a, b, pubSz > 0 ? static_cast<std::uint64_t>(pubSz) : 0, intSz);
}

void TessarilKEx::seed(std::int64_t clockNanos) {
  // Conversion to unsigned is modular: every reading, negative ones too, is a distinct seed.
  randctx.seed(static_cast<std::uint64_t>(clockNanos));
}

mpz_class TessarilKEx::getMax() const {
  mpz_class v;
  if (intSz <= 0) return v;
  mpz_setbit(v.get_mpz_t(), static_cast<mp_bitcnt_t>(intSz));
  return v - 1;
}

mpz_class TessarilKEx::rand() {
  const mpz_class bound = getMax();
  mpz_class v;
  if (bound <= 1) return v;  // only 0 lies below the bound; no generator output is used

  // s uniform bits, word by word; the one s-bit value at or above the bound,
  // 2^s - 1, is redrawn, so each accepted value has probability 1 / (2^s - 1).
  const auto bits = static_cast<std::uint64_t>(intSz);
  std::vector<std::uint64_t> words((bits + 63) / 64);
  const std::uint64_t topMask =
      bits % 64 == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << (bits % 64)) - 1;
  do {
    for (std::uint64_t& w : words) w = randctx();
    words.back() &= topMask;
    mpz_import(v.get_mpz_t(), words.size(), -1, sizeof(std::uint64_t), 0, 0, words.data());
  } while (v == bound);
  return v;
}

void TessarilKEx::FA() {
  if (!PeerD) return;
  // fscxRevolve's five values and the XOR, and one to spare; PeerD may be
  // longer than s bits, and with no pass fscxRevolve copies it whole.
  room::requireRoomForValues(std::max(room::bitsOfSize(intSz), room::bitsOf(*PeerD)), 7);
  // s - p in unsigned arithmetic: exact for every pair of 64-bit sizes with
  // s > p, up to 2^64 - 1 when p is very negative, where the signed
  // difference would overflow.
  const std::uint64_t passes =
      intSz > pubSz ? static_cast<std::uint64_t>(intSz) - static_cast<std::uint64_t>(pubSz) : 0;
  fa = fscxRevolve(*PeerD, b, passes, intSz) ^ a;
}

std::string TessarilKEx::String() const {
  using B = TextBuilder;
  constexpr std::string_view labels = "s: p:\na:\nb:\nd:->\n<-PeerD:\nfa:";
  TextBuilder text(labels.size() + 2 * B::maxDecimal + B::hexCapacity(a) + B::hexCapacity(b) +
                   B::hexCapacity(d) + B::hexOrNilCapacity(PeerD) + B::hexOrNilCapacity(fa));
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
