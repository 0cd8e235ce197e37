// The record's text form: laid out once, then counted, built into one
// string, or streamed.
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tessarilkex/tessarilkex.hpp>

#include "record/hex_format.hpp"

namespace tessarilkex {
namespace {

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
